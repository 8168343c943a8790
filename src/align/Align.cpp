// Align.cpp - the aligner's entry and its one settings block. Used by one thread.
#include "align/Align.h"

#include "align/Tas.h"
#include "align/orvo/OrvoWaypoints.h"
#include "foundation/DebugLog.h"
#include "foundation/FrameRate.h"

namespace {

TAS_parameter_block s_TasBlock = [] {
    TAS_parameter_block block{};
    LoadTasPreset(kTASPresetNormalFlexibility, &block);
    block.m_fTransientSensitivity = 60.0f;
    return block;
}();

// Written only by set_host_overrides.
TAS_host_overrides s_HostOverrides;

} // namespace

void set_host_overrides(const TAS_host_overrides* pOverrides)
{
    s_HostOverrides = pOverrides ? *pOverrides : TAS_host_overrides();
}

const TAS_host_overrides& GetHostOverrides()
{
    return s_HostOverrides;
}

TAS_parameter_block* GetTasParameterBlock()
{
    return &s_TasBlock;
}

int InitAlign(const CFilterFile* pGuide, const CFilterFile* pDub, CPitchFile* pGuidePitch,
              CPitchFile* pDubPitch, CTransientFile* pTransients, CPathFile* pPath,
              CFileName* pName1, CFileName* pName2, COrvoWaypoints* pWaypoints,
              COrvoAlignedRegions* pRegions, const GuideMap* pMap)
{
    // Only the handles are stored, so the caller keeps each object alive until Align returns. The
    // sensitivity is set back to 60 here, so a value changed through GetTasParameterBlock does not
    // outlast the next InitAlign.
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
    // If the preset does not load, Align returns its nonzero code at once and the run never
    // starts; m_nStatus then stays 0 from this line, not that code.
    block.m_nStatus = 0;
    block.m_bFlag1 = 0;
    block.m_bFlag2 = 0;
    int nStatus = LoadTasPreset(nPreset, &block);
    if (nStatus != 0)
        return nStatus;

    // The host's settings go over the preset's; the stored lists are extended, never changed,
    // so the caller's lists stay as they were handed over.
    const TAS_host_overrides& host = s_HostOverrides;
    // These pointers start as the stored lists. They are redirected to the local copies below only
    // when the host adds entries. The copies live until tas returns, which is as long as the run
    // uses them.
    COrvoWaypoints* pWaypoints = block.m_pWaypoints;
    COrvoAlignedRegions* pRegions = block.m_pAlignedRegions;
    COrvoWaypoints waypoints;
    COrvoAlignedRegions regions;
    if (host.IsSet()) {
        // Each host field counts only when set (not negative), and any positive flag becomes 1.
        // For example, m_nUseOrvo 5 gives 1, 0 gives 0, and -1 leaves the preset's value.
        if (host.m_nUseOrvo >= 0)
            block.m_bUseOrvo = host.m_nUseOrvo > 0 ? 1 : 0;
        if (host.m_fOrvoBeam >= 0.0f)
            block.m_Orvo.m_fBeam = host.m_fOrvoBeam;
        if (host.m_nHardConstraints >= 0)
            block.m_Orvo.m_nHardConstraints = host.m_nHardConstraints > 0 ? 1 : 0;
        if (!host.m_vWaypoints.empty()) {
            // The merged list holds the stored waypoints first, then the host's. A null stored
            // list copies nothing, and the merged list is then the host's points alone. Waypoint
            // use is switched on whenever the host gives any.
            for (unsigned i = 0; pWaypoints && i < pWaypoints->GetCount(); ++i) {
                int nDub = -1, nGuide = -1;
                pWaypoints->GetRawWaypoint(i, &nDub, &nGuide);
                waypoints.AddWaypoint(nDub, nGuide);
            }
            for (const COrvoWaypoint& waypoint : host.m_vWaypoints)
                waypoints.AddWaypoint(waypoint.m_nDub, waypoint.m_nGuide);
            pWaypoints = &waypoints;
            block.m_Orvo.m_nWaypoints = 1;
        }
        if (!host.m_vProtected.empty()) {
            for (unsigned i = 0; pRegions && i < pRegions->GetCount(); ++i) {
                int nDubStart, nDubEnd, nGuideStart, nGuideEnd;
                pRegions->GetRawRegion(i, &nDubStart, &nDubEnd, &nGuideStart, &nGuideEnd);
                // A stored region whose two Guide ends are both negative is copied as protected.
                // Any other stored region is copied as aligned, with all four ends. The host's
                // protected spans are added after the stored regions.
                if (nGuideStart < 0 && nGuideEnd < 0)
                    regions.AddProtectedRegion(nDubStart, nDubEnd);
                else
                    regions.AddAlignedRegion(nDubStart, nDubEnd, nGuideStart, nGuideEnd);
            }
            for (const auto& span : host.m_vProtected)
                regions.AddProtectedRegion(span.first, span.second);
            pRegions = &regions;
        }
    }

    unsigned nAux = 0;
    unsigned nRunStatus = 0;
    // The frame length in samples comes from FrameSamples. The files and the sensitivity come from
    // the block set up by InitAlign, while the two lists passed are the stored ones or the merged
    // copies.
    tas(&block, FrameSamples(nSampleRate), nSampleRate, nGuideLead, nGuideEnd, nDubLead, nDubEnd,
        block.m_pGuideFilter, block.m_pDubFilter, block.m_pGuidePitch, block.m_pDubPitch,
        block.m_pTransients, block.m_fTransientSensitivity, block.m_pPath, &nAux, pWaypoints,
        pRegions, &nRunStatus);
    // The run's status is kept in the block and also returned.
    block.m_nStatus = nRunStatus;
    DebugLog("Align Exit");
    return static_cast<int>(nRunStatus);
}
