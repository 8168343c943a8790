#include "ui/GraphZone.h"

#include "platform/UpdateContext.h"

#include <algorithm>
#include <cmath>

const TimeRange TimeRanges[kTimeRangeCount] = {
    {0.05, 0.01, "+%.2f"}, {0.1, 0.02, "+%.2f"},  {0.2, 0.04, "+%.2f"},  {0.5, 0.1, "+%.1f"},
    {1.0, 0.2, "+%.1f"},   {2.0, 0.4, "+%.1f"},   {5.0, 1.0, "+%.1f"},   {10.0, 2.0, "+%.1f"},
    {20.0, 4.0, "+%.1f"},  {50.0, 10.0, "+%.1f"}, {100.0, 20.0, "+%.1f"}};

CGraphZone::CGraphZone()
    : m_bGuideSelected(true), m_pGuideFile(nullptr), m_pDubFile(nullptr), m_bGuideAttached(false),
      m_bDubAttached(false), m_bGuideChanged(true), m_bDubChanged(true), m_bAlignedAttached(false),
      m_pAlignedPath(nullptr), m_pAlignedDub(nullptr), m_pAlignedMarkers(nullptr),
      m_nAlignedFirst(0), m_nAlignedCount(0), m_nDataRate(1), m_dSecondRate(1.0), m_nBand(1),
      m_dExtentStart(0.0), m_dExtentEnd(0.0), m_dTraceStart(0.0), m_nTimeRange(kDefaultTimeRange)
{}

void CGraphZone::SetSelectedPanel(CUpdateContext* pContext, bool bGuide)
{
    if (m_bGuideSelected == bGuide)
        return;
    m_bGuideSelected = bGuide;
    if (pContext)
        pContext->Invalidate(nullptr);
}

MAudioRegion* CGraphZone::RegionOf(GraphTrace nTrace)
{
    switch (nTrace) {
    case gtGuide:
        return &m_GuideRegion;
    case gtAligned:
        return &m_AlignedRegion;
    default:
        return &m_DubRegion;
    }
}

const MAudioRegion* CGraphZone::RegionOf(GraphTrace nTrace) const
{
    return const_cast<CGraphZone*>(this)->RegionOf(nTrace);
}

void CGraphZone::AddWaveform(CUpdateContext* pContext, GraphTrace nTrace,
                             const MAudioRegion* pRegion, const CFilterFile* pFile, int nBand,
                             bool bChanged, bool bReposition)
{
    // Any trace other than the Guide is shown in the Dub panel.
    if (nTrace == gtGuide) {
        m_GuideRegion = *pRegion;
        m_pGuideFile = pFile;
        m_bGuideAttached = true;
        m_bGuideChanged = bChanged;
    } else {
        m_DubRegion = *pRegion;
        m_pDubFile = pFile;
        m_bDubAttached = true;
        m_bDubChanged = bChanged;
    }
    m_nBand = nBand;
    ComputeExtent();

    if (bReposition) {
        double dEarliest = m_GuideRegion.m_dStart + m_GuideRegion.m_dSelectionStart;
        if (!m_bGuideAttached)
            dEarliest = m_DubRegion.m_dStart + m_DubRegion.m_dSelectionStart;
        else if (m_bDubAttached)
            dEarliest = std::min(dEarliest, m_DubRegion.m_dStart + m_DubRegion.m_dSelectionStart);
        SetTraceStart(dEarliest - GetVisibleSpan() / 100.0);
    }
    if (pContext)
        pContext->Invalidate(nullptr);
}

void CGraphZone::AddWaveform(CUpdateContext* pContext, const CPathFile* pPath,
                             const CFilterFile* pDub, const MAudioRegion* pRegion, int nBand,
                             const CProtectedAreaMarkers* pMarkers, long nFirst, long nCount)
{
    m_bAlignedAttached = true;
    m_pAlignedPath = pPath;
    m_pAlignedDub = pDub;
    m_pAlignedMarkers = pMarkers;
    m_AlignedRegion = *pRegion;
    m_nAlignedFirst = nFirst;
    m_nAlignedCount = nCount;
    m_nBand = nBand;
    if (pContext)
        pContext->Invalidate(nullptr);
}

void CGraphZone::DetachAligned(CUpdateContext* pContext)
{
    const bool bWasAttached = m_bAlignedAttached;
    m_bAlignedAttached = false;
    m_pAlignedPath = nullptr;
    m_pAlignedDub = nullptr;
    m_pAlignedMarkers = nullptr;
    m_AlignedRegion = MAudioRegion();
    m_nAlignedFirst = 0;
    m_nAlignedCount = 0;
    if (bWasAttached && pContext)
        pContext->Invalidate(nullptr);
}

void CGraphZone::DetachWaveform(GraphTrace nTrace)
{
    switch (nTrace) {
    case gtGuide:
        m_bGuideAttached = false;
        m_pGuideFile = nullptr;
        break;
    case gtAligned:
        DetachAligned(nullptr);
        return;
    default:
        m_bDubAttached = false;
        m_pDubFile = nullptr;
        break;
    }
    ComputeExtent();
}

bool CGraphZone::HasTrace(GraphTrace nTrace) const
{
    switch (nTrace) {
    case gtGuide:
        return m_bGuideAttached;
    case gtAligned:
        return m_bAlignedAttached;
    default:
        return m_bDubAttached;
    }
}

bool CGraphZone::GetWaveform(GraphTrace nTrace, MAudioRegion* pRegion) const
{
    if (!HasTrace(nTrace))
        return false;
    *pRegion = *RegionOf(nTrace);
    return true;
}

const CFilterFile* CGraphZone::GetTraceFile(GraphTrace nTrace) const
{
    switch (nTrace) {
    case gtGuide:
        return m_pGuideFile;
    case gtAligned:
        return m_pAlignedDub;
    default:
        return m_pDubFile;
    }
}

void CGraphZone::SetChange(GraphTrace nTrace, bool bChanged)
{
    if (nTrace == gtGuide)
        m_bGuideChanged = bChanged;
    else if (nTrace == gtDub)
        m_bDubChanged = bChanged;
}

bool CGraphZone::GetChange(GraphTrace nTrace) const
{
    if (nTrace == gtGuide)
        return m_bGuideChanged;
    if (nTrace == gtDub)
        return m_bDubChanged;
    return false;
}

void CGraphZone::MoveSelectionEdge(GraphTrace nTrace, bool bStartEdge, double dFrames)
{
    if (nTrace == gtAligned || !HasTrace(nTrace))
        return;
    MAudioRegion* pRegion = RegionOf(nTrace);
    double& dEdge = bStartEdge ? pRegion->m_dSelectionStart : pRegion->m_dSelectionEnd;
    dEdge = std::max(0.0, dEdge + dFrames);
    SetChange(nTrace, true);
}

void CGraphZone::MoveTrace(GraphTrace nTrace, double dFrames)
{
    if (nTrace == gtAligned || !HasTrace(nTrace))
        return;
    MAudioRegion* pRegion = RegionOf(nTrace);
    double dStart = pRegion->m_dStart + dFrames;
    dStart = std::min(dStart, m_dExtentEnd);
    dStart = std::max(dStart, m_dExtentStart);
    pRegion->m_dStart = dStart;
    SetChange(nTrace, true);
}

void CGraphZone::SetSampleRate(long nDataRate, double dRate)
{
    m_nDataRate = nDataRate > 0 ? nDataRate : 1;
    m_dSecondRate = dRate;
    ComputeExtent();
}

void CGraphZone::SetBand(CUpdateContext* pContext, FrequencyBand nBand)
{
    if (m_nBand == nBand)
        return;
    m_nBand = nBand;
    if (pContext)
        pContext->Invalidate(nullptr);
}

void CGraphZone::SetTimeRange(CUpdateContext* pContext, int nIndex)
{
    m_nTimeRange = std::min(std::max(nIndex, 0), kTimeRangeCount - 1);
    if (pContext)
        pContext->Invalidate(nullptr);
}

void CGraphZone::StepTimeRange(CUpdateContext* pContext, int nDelta)
{
    SetTimeRange(pContext, m_nTimeRange + nDelta);
}

double CGraphZone::GetVisibleSpan() const
{
    return static_cast<double>(m_nDataRate) * TimeRanges[m_nTimeRange].m_dSeconds;
}

void CGraphZone::ComputeExtent()
{
    bool bAny = false;
    double dStart = 0.0;
    double dEnd = 0.0;
    const MAudioRegion* regions[2] = {m_bGuideAttached ? &m_GuideRegion : nullptr,
                                      m_bDubAttached ? &m_DubRegion : nullptr};
    for (const MAudioRegion* pRegion : regions) {
        if (!pRegion)
            continue;
        const double dRegionEnd = pRegion->m_dStart + pRegion->m_dLength;
        dStart = bAny ? std::min(dStart, pRegion->m_dStart) : pRegion->m_dStart;
        dEnd = bAny ? std::max(dEnd, dRegionEnd) : dRegionEnd;
        bAny = true;
    }
    if (!bAny) {
        m_dExtentStart = 0.0;
        m_dExtentEnd = 0.0;
        return;
    }
    m_dExtentStart = std::max(0.0, dStart - static_cast<double>(m_nDataRate));
    m_dExtentEnd = dEnd + static_cast<double>(m_nDataRate);
}
