// TASPresets.cpp - preset names and the loading of a preset into the settings block.
#include "align/TASPresets.h"

// Listed in preset order. GetTASPresetName searches the table linearly, so a lookup does not
// depend on that order.
const TASPresetName TASPresetNames[5] = {
    {kTASPresetMaxCompression, "Maximum Compression"},
    {kTASPresetLowFlexibility, "Low Flexibility"},
    {kTASPresetNormalFlexibility, "Normal Flexibility"},
    {kTASPresetHighFlexibility, "High Flexibility"},
    {kTASPresetMaxExpansion, "Maximum Expansion"},
};

const char* GetTASPresetName(TASPreset nPreset)
{
    for (const TASPresetName& name : TASPresetNames)
        if (name.nValue == nPreset)
            return name.pName;
    return nullptr;
}

namespace {

// Indexed by the tuning item numbers. For example, item 1 holds the hold cost of 110, item 3 the
// skip cost of 80, and item 14 the beam of 800.
const int32_t kDefaultTuning[kTasTuningItems] = {30, 110, 30, 80,  0,   75, 45, 25, 30, 2,
                                                 15, 40,  5,  100, 800, 5,  3,  6,  6};

// Hold cost, skip cost and beam of presets 1..5.
struct PresetCosts {
    int32_t nHold;
    int32_t nSkip;
    int32_t nBeam;
};

// Preset n uses element n - 1. Preset 4 gives hold 80, skip 50 and beam 800.
const PresetCosts kPresetCosts[5] = {
    {150, 0, 1000}, {180, 150, 800}, {150, 100, 1000}, {80, 50, 800}, {0, 150, 1000}};

} // namespace

int LoadTasPreset(TASPreset nPreset, TAS_parameter_block* pBlock)
{
    // Every setting is rewritten before the preset is applied, so nothing from an earlier load
    // survives.
    pBlock->m_nActiveBands = 0;
    for (int i = 0; i < kTasTuningItems; ++i)
        pBlock->m_nTuning[i] = kDefaultTuning[i];
    pBlock->m_bFixedThresholds = 1;
    const int32_t fixdsets[kTasMaxBands] = {9, 1, 1, 1};
    const int32_t spchinc[kTasMaxBands] = {5, 0, 0, 0};
    for (int b = 0; b < kTasMaxBands; ++b) {
        pBlock->m_nDefaultFixdsets[b] = fixdsets[b];
        pBlock->m_nDefaultSpchinc[b] = spchinc[b];
    }
    pBlock->m_bDistanceVariant = 0;
    pBlock->m_bUseTransients = 0;
    pBlock->m_bUseOrvo = 0;
    // The alternative aligner's settings are reset here too. The handle fields are not touched.
    SetOrvoDefaults(&pBlock->m_Orvo);

    // Only the three cost items change. Every other tuning item keeps its default whichever preset
    // is chosen.
    if (nPreset >= 1 && nPreset <= kTASPresetCount) {
        const PresetCosts& costs = kPresetCosts[nPreset - 1];
        pBlock->m_nTuning[kTasHoldCost] = costs.nHold;
        pBlock->m_nTuning[kTasSkipCost] = costs.nSkip;
        pBlock->m_nTuning[kTasBeam] = costs.nBeam;
    }
    return 0;
}
