// Align.cpp - the aligner's entry and its one settings block. Used by one thread.
#include "align/Align.h"

#include "align/Tas.h"
#include "foundation/DebugLog.h"

namespace {

TAS_parameter_block s_TasBlock = [] {
    TAS_parameter_block block{};
    LoadTasPreset(kTASPresetNormalFlexibility, &block);
    block.m_fTransientSensitivity = 60.0f;
    return block;
}();

} // namespace

TAS_parameter_block* GetTasParameterBlock()
{
    return &s_TasBlock;
}

int InitAlign(const CFilterFile* pGuide, const CFilterFile* pDub, CPitchFile* pGuidePitch,
              CPitchFile* pDubPitch, CTransientFile* pTransients, CPathFile* pPath,
              CFileName* pName1, CFileName* pName2, COrvoWaypoints* pWaypoints,
              COrvoAlignedRegions* pRegions, const GuideMap* pMap)
{
    TAS_parameter_block& block = s_TasBlock;
    block.m_pGuideFilter = pGuide;
    block.m_pDubFilter = pDub;
    block.m_pGuidePitch = pGuidePitch;
    block.m_pDubPitch = pDubPitch;
    block.m_pTransients = pTransients;
    block.m_pPath = pPath;
    block.m_pName1 = pName1;
    block.m_pName2 = pName2;
    block.m_pWaypoints = pWaypoints;
    block.m_pAlignedRegions = pRegions;
    block.m_pGuideMap = pMap;
    block.m_fTransientSensitivity = 60.0f;
    return 0;
}

int Align(TASPreset nPreset, unsigned nSampleRate, int nGuideLead, int nGuideEnd, int nDubLead,
          int nDubEnd)
{
    DebugLog("Align Entry");
    TAS_parameter_block& block = s_TasBlock;
    block.m_nStatus = 0;
    block.m_bFlag1 = 0;
    block.m_bFlag2 = 0;
    int nStatus = LoadTasPreset(nPreset, &block);
    if (nStatus != 0)
        return nStatus;
    unsigned nAux = 0;
    unsigned nRunStatus = 0;
    tas(&block, nSampleRate / 100, nSampleRate, nGuideLead, nGuideEnd, nDubLead, nDubEnd,
        block.m_pGuideFilter, block.m_pDubFilter, block.m_pGuidePitch, block.m_pDubPitch,
        block.m_pTransients, block.m_fTransientSensitivity, block.m_pPath, &nAux,
        block.m_pWaypoints, block.m_pAlignedRegions, &nRunStatus);
    block.m_nStatus = nRunStatus;
    DebugLog("Align Exit");
    return static_cast<int>(nRunStatus);
}
