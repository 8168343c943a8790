// Align.h - entry to the aligner: store the files of one alignment, then align with a preset.
//
// One settings block exists for the whole program; InitAlign stores the handles of one
// alignment in it and Align reloads the preset and runs it. Nothing is owned here: the caller
// keeps the filter files (restricted to their selections by their access windows), the open,
// empty path file and the waypoint list alive across Align. Used by one thread.
#pragma once

#include "align/TASPresets.h"
#include "align/orvo/OrvoWaypoints.h"

#include <utility>
#include <vector>

// Settings a host imposes on the alignments it asks for, applied over the preset's each time
// Align loads it. Fields left "not set" keep what the preset gives, so with the cleared block
// (the default) every alignment is exactly the preset's. Frames are filter frames counted from 0
// at the start of each analysed selection.
struct TAS_host_overrides {
    int m_nUseOrvo = -1;         // -1 not set; 0 frame-level search; 1 the alternative aligner
    float m_fOrvoBeam = -1.0f;   // the alternative aligner's beam width; negative: not set
    int m_nHardConstraints = -1; // -1 not set; 0 waypoints pull the path; 1 they pin it
    // Sync points {Guide frame, Dub frame} for the alternative aligner, increasing on both axes.
    std::vector<COrvoWaypoint> m_vWaypoints;
    // Dub stretches [first frame, end frame) the alternative aligner keeps at normal speed.
    std::vector<std::pair<int, int>> m_vProtected;

    bool IsSet() const
    {
        return m_nUseOrvo >= 0 || m_fOrvoBeam >= 0.0f || m_nHardConstraints >= 0 ||
               !m_vWaypoints.empty() || !m_vProtected.empty();
    }
};

// Replaces the host's settings (nullptr clears them); they hold for every later Align.
void set_host_overrides(const TAS_host_overrides* pOverrides);
// The host's settings now in force.
const TAS_host_overrides& GetHostOverrides();

// Stores the handles in the settings block and sets the transient sensitivity to 60.0.
// Returns 0.
int InitAlign(const CFilterFile* pGuide, const CFilterFile* pDub, CPitchFile* pGuidePitch,
              CPitchFile* pDubPitch, CTransientFile* pTransients, CPathFile* pPath,
              CFileName* pName1, CFileName* pName2, COrvoWaypoints* pWaypoints,
              COrvoAlignedRegions* pRegions, const GuideMap* pMap);

// Loads the preset, applies the host's settings over it (see TAS_host_overrides) and aligns
// the stored files: the path file receives one Dub frame per Guide frame from the second,
// then the rest of the Dub, then -1. The four frame positions are passed through to the run
// and not used by the frame-level search. Returns the run's status.
int Align(TASPreset nPreset, unsigned nSampleRate, int nGuideLead, int nGuideEnd, int nDubLead,
          int nDubEnd);

// The settings block of the program.
TAS_parameter_block* GetTasParameterBlock();
