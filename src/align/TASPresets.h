// TASPresets.h - the five alignment presets and the one alignment settings block.
//
// The block holds the tuning table of the frame-level search (costs of holding and skipping
// Dub frames, the start search, the beam, the weights), the activity thresholds, the flags
// that select the distance variant, the transient class and the alternative aligner, and the
// handles of the alignment in progress. One block exists for the whole program and it is used
// by one thread; every alignment reloads its preset, so nothing carries over between runs.
#pragma once

#include "align/orvo/OrvoSettings.h"

#include <cstdint>

class CFilterFile;
class CPathFile;
class CPitchFile;
class CTransientFile;
class CFileName;
class COrvoWaypoints;
class COrvoAlignedRegions;
struct GuideMap;

// Preset number, 1..5. Any other value aligns with the default costs.
typedef int TASPreset;

enum {
    kTASPresetMaxCompression = 1,
    kTASPresetLowFlexibility = 2,
    kTASPresetNormalFlexibility = 3,
    kTASPresetHighFlexibility = 4,
    kTASPresetMaxExpansion = 5
};

struct TASPresetName {
    TASPreset nValue;
    const char* pName;
};

// The display names, in preset order ("Maximum Compression" .. "Maximum Expansion").
extern const TASPresetName TASPresetNames[5];
const int kTASPresetCount = 5;

// The display name of a preset, or null when the value is not a preset.
const char* GetTASPresetName(TASPreset nPreset);

// Numbers of the tuning-table items (see LoadTasPreset for the defaults).
enum {
    kTasHoldCostQuiet = 0,    // hold cost while the Dub is quiet
    kTasHoldCost = 1,         // hold cost otherwise
    kTasSkipCostQuiet = 2,    // skip cost while the Dub is quiet
    kTasSkipCost = 3,         // skip cost otherwise
    kTasDubClassOption = 4,   // Dub-class option; its low byte is the silence option
    kTasStartStepBack = 5,    // start search: frames stepped back from the detection point
    kTasStartLevel = 6,       // start search: level above which a band is signal
    kTasStartRange = 7,       // start search: level range within a window that is signal
    kTasStartWindow = 8,      // start search: window length in frames
    kTasStartBands = 9,       // start search: signal bands needed
    kTasStartAdvance = 10,    // start search: window advance in frames
    kTasStartSpare = 11,      // stored by the start search, not used
    kTasSilenceRun = 12,      // silence commitment run length / pending-frame trigger
    kTasBeamSpare = 13,       // stored by the beam module, not used
    kTasBeam = 14,            // beam width
    kTasStartSlots = 15,      // Dub frames from the start at which the path may begin
    kTasWeightSteps = 16,     // number of weight steps
    kTasDubFloorOffset = 17,  // Dub noise-floor offset for a low histogram peak
    kTasGuideFloorOffset = 18 // Guide noise-floor offset for a low histogram peak
};

const int kTasTuningItems = 19;
const int kTasMaxBands = 4;

struct TAS_parameter_block {
    // Settings of the frame-level search, in their stored order.
    uint8_t m_nActiveBands;             // bands above threshold for an active Dub frame
    int32_t m_nTuning[kTasTuningItems]; // the tuning table
    uint8_t m_bFixedThresholds;         // use default_fixdsets as activity thresholds
    int32_t m_nDefaultFixdsets[kTasMaxBands];
    int32_t m_nDefaultSpchinc[kTasMaxBands];
    uint8_t m_bDistanceVariant; // squared-difference distance instead of weighted
    uint8_t m_bUseTransients;   // class transient Dub frames from the transient file
    uint8_t m_bUseOrvo;         // run the alternative aligner

    // Settings of the alternative aligner and of waypoint generation.
    TAS_orvo_settings m_Orvo;

    // Handles of one alignment, stored by InitAlign; none is owned by the block.
    const CFilterFile* m_pGuideFilter;
    const CFilterFile* m_pDubFilter;
    CPitchFile* m_pGuidePitch;
    CPitchFile* m_pDubPitch;
    CTransientFile* m_pTransients;
    CPathFile* m_pPath;
    CFileName* m_pName1;
    CFileName* m_pName2;
    const GuideMap* m_pGuideMap;
    COrvoWaypoints* m_pWaypoints;
    COrvoAlignedRegions* m_pAlignedRegions;
    float m_fTransientSensitivity; // 60.0; read only by the alternative aligner

    // Result of the last run.
    unsigned m_nStatus;
    uint8_t m_bFlag1;
    uint8_t m_bFlag2;
};

// Writes every default, then the preset's hold cost, skip cost and beam. A value outside 1..5
// keeps the defaults (hold 110, skip 80, beam 800). Handles are left as they are. Returns 0.
int LoadTasPreset(TASPreset nPreset, TAS_parameter_block* pBlock);
