/*
 * Draws two waveform panels and handles their mouse editing: the upper panel holds the Guide trace
 * and, drawn over it, an optional Aligned trace; the lower panel holds the Dub trace. Each trace
 * keeps an MAudioRegion (start, length and selection in data frames) and a CPrePlotArray reader
 * that hands back per-pixel low/high pairs at the current zoom. Zoom is frames per pixel: the
 * visible span (data rate times the chosen time range's seconds) over the plot width.
 * m_dTraceStart is the frame at the plot's left edge, and the scroll bar maps its positions onto
 * the extent, which is the union of the Guide and Dub regions padded by one second. State changes
 * run ComputeExtent, ApplyZoom, ApplyYScales, AdjustScroll and LayoutAxes in that order, since
 * each uses what the earlier ones set, and then invalidate.
 */
#include "ui/GraphZone.h"

#include "datafiles/FiltFile.h"
#include "datafiles/PathFile.h"
#include "platform/Graphics.h"
#include "platform/UpdateContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Each entry gives the visible span in seconds, the tick spacing and the label format; every tick
// is one fifth of its span (0.5 s gives 0.1 s), and index 0 is the narrowest view, so zooming in
// steps the index down.
const TimeRange TimeRanges[kTimeRangeCount] = {
    {0.05, 0.01, "+%.2f"}, {0.1, 0.02, "+%.2f"},  {0.2, 0.04, "+%.2f"},  {0.5, 0.1, "+%.1f"},
    {1.0, 0.2, "+%.1f"},   {2.0, 0.4, "+%.1f"},   {5.0, 1.0, "+%.1f"},   {10.0, 2.0, "+%.1f"},
    {20.0, 4.0, "+%.1f"},  {50.0, 10.0, "+%.1f"}, {100.0, 20.0, "+%.1f"}};

// The data rate starts at 1 so that spans and the origin time divide by a nonzero value; a play
// cursor of -1 keeps it hidden, and the Guide panel starts selected with both changed flags set.
CGraphZone::CGraphZone()
    : m_bGuideSelected(true), m_pGuideFile(nullptr), m_pDubFile(nullptr), m_bGuideAttached(false),
      m_bDubAttached(false), m_bGuideChanged(true), m_bDubChanged(true), m_bAlignedAttached(false),
      m_pAlignedPath(nullptr), m_pAlignedDub(nullptr), m_pAlignedMarkers(nullptr),
      m_nAlignedFirst(0), m_nAlignedCount(0), m_nDataRate(1), m_dSecondRate(1.0), m_nBand(1),
      m_dExtentStart(0.0), m_dExtentEnd(0.0), m_dTraceStart(0.0),
      m_nTimeRange(kDefaultTimeRange), m_dMargins{0, 0, 0, 0}, m_dScrollPositions(1.0),
      m_dScrollPage(0.0), m_dScrollPosition(0.0), m_nUpperPercent(150), m_nLowerPercent(150),
      m_dFramesPerSecond(25.0), m_bDropFrame(false), m_pGuideReader(new CPrePlotArray()),
      m_pAlignedReader(new CPrePlotArray()), m_pDubReader(new CPrePlotArray()), m_nDragMode(gdNone),
      m_dDragStartX(0.0), m_dDragLastX(0.0),
      m_bEditingLocked(false), m_dFullScale{32767.0, 32767.0}, m_nPlayTrace(-1), m_dPlayStart(0.0),
      m_dPlayCursor(-1.0)
{
    m_GuideButton.Set("guideNORMAL", "guideSUNK", "guideMask", 26, 41, 93, 79, "Guide");
    m_DubButton.Set("dubNORMAL", "dubSUNK", "dubMask", 96, 41, 163, 79, "Dub");
    m_ZoomPlus.Set("ZoomPlusUp", "ZoomPlusDown", "ZoomPlusMask", 169, 569, 183, 583, "+");
    m_ZoomMinus.Set("ZoomMinusUp", "ZoomMinusDown", "ZoomMinusMask", 169, 582, 183, 596, "-");
    // Resize takes the scroll bar's top, height and right end from this button's rect, so moving
    // the button moves the bar.
    m_ScrollLeft.Set("ScrollLeftUp", "ScrollLeftDown", "ScrollLeftMask", 169, 540, 183, 559, "<");
    m_ScrollRight.Set("ScrollRightUp", "ScrollRightDown", "ScrollRightMask", 169, 558, 183, 572,
                      ">");
    // The Guide button starts sunk to match m_bGuideSelected; there is no context yet to
    // invalidate.
    m_GuideButton.SetState(nullptr, 1);
    m_TopAxis.SetColor(ccTopAxis);
    m_TopAxis.SetTextColor(ccTopAxis);
    m_TopAxis.SetFont("Tahoma", 9);
    for (XYAxis* pAxis : {&m_UpperAxis, &m_LowerAxis}) {
        pAxis->SetColor(ccRightAxis);
        pAxis->SetTextColor(ccRightAxis);
        pAxis->SetFont("Tahoma", 9);
    }
}

// The three readers are owned through smart pointers and released with their members.
CGraphZone::~CGraphZone() = default;

namespace {

// The reader's channel of a band: bands count from 1, the filter file's from 0.
int BandChannel(const CFilterFile* pFile, int nBand)
{
    // Without a file four bands are assumed; the band is clamped to 1..nBands and shifted to zero
    // base, so band 6 on a four-band file reads channel 3 and band 0 reads channel 0.
    const int nBands = pFile ? std::max(pFile->GetBands(), 1) : 4;
    return std::min(std::max(nBand - 1, 0), nBands - 1);
}

// The level axis labels every major but the half of full scale.
void FormatDB(void* pContext, const char* pFormat, double dValue, char* pOut, size_t nBytes)
{
    // The context is the axis's own m_dFullScale entry; a value within 0.001 of half full scale,
    // either sign, gets an empty label, so with a full scale of 32767 the major at 16383.5 is left
    // unlabelled.
    const double dFullScale = *static_cast<const double*>(pContext);
    if (std::fabs(std::fabs(dValue) - dFullScale / 2.0) < 0.001) {
        pOut[0] = '\0';
        return;
    }
    std::snprintf(pOut, nBytes, pFormat, dValue);
}

void FormatTimeLabel(void* pContext, const char* /*pFormat*/, double dValue, char* pOut,
                     size_t nBytes)
{
    // The axis's own format is ignored; FormatTime picks the time range's format, or the timecode
    // at the origin.
    const std::string strText = static_cast<const CGraphZone*>(pContext)->FormatTime(dValue);
    std::snprintf(pOut, nBytes, "%s", strText.c_str());
}

} // namespace

void CGraphZone::SetSelectedPanel(CUpdateContext* pContext, bool bGuide)
{
    // Returns before touching the buttons when nothing changes; otherwise exactly one of the two
    // buttons is left sunk.
    if (m_bGuideSelected == bGuide)
        return;
    m_bGuideSelected = bGuide;
    m_GuideButton.SetState(pContext, bGuide ? 1 : 0);
    m_DubButton.SetState(pContext, bGuide ? 0 : 1);
    if (pContext)
        pContext->Invalidate(nullptr);
}

MAudioRegion* CGraphZone::RegionOf(GraphTrace nTrace)
{
    // Any value other than Guide or Aligned, gtDub included, maps to the Dub region.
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
    // Only reuses the non-const lookup; nothing is modified through the result here.
    return const_cast<CGraphZone*>(this)->RegionOf(nTrace);
}

void CGraphZone::AddWaveform(CUpdateContext* pContext, GraphTrace nTrace,
                             const MAudioRegion* pRegion, const CFilterFile* pFile, int nBand,
                             bool bChanged, bool bReposition)
{
    // Any trace other than the Guide is shown in the Dub panel.
    if (nTrace == gtGuide) {
        // Any trace other than the Guide is stored in the Dub slots; the region is copied, so the
        // caller's region may go away afterwards.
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
    CPrePlotArray* pReader = nTrace == gtGuide ? m_pGuideReader.get() : m_pDubReader.get();
    // With no filter file the reader is put in test mode for the region's length instead of
    // reading data.
    if (pFile)
        pReader->Attach(pFile, BandChannel(pFile, nBand));
    else
        pReader->TestMode(pRegion->m_dLength);
    m_nBand = nBand;
    ComputeExtent();
    ApplyZoom();
    // Y scales come after Attach because they pass each reader's data range, which depends on what
    // it just attached.
    ApplyYScales();

    if (bReposition) {
        // The view is placed just before the earliest selection start of the attached Guide and
        // Dub traces: with a span of 1000 frames and an earliest start of 5000, the trace start
        // becomes 4990, one percent of the span earlier.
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
    // The Aligned trace is built from a path file over the Dub filter file and limited to the
    // nFirst..nFirst + nCount range; it is not part of the extent, so ComputeExtent is not run.
    m_bAlignedAttached = true;
    m_pAlignedPath = pPath;
    m_pAlignedDub = pDub;
    m_pAlignedMarkers = pMarkers;
    m_AlignedRegion = *pRegion;
    m_nAlignedFirst = nFirst;
    m_nAlignedCount = nCount;
    m_nBand = nBand;
    // Both the path and the Dub file are needed for real data; otherwise the reader falls back to
    // test mode.
    if (pPath && pDub)
        m_pAlignedReader->Attach(pPath, pDub, BandChannel(pDub, nBand), pMarkers, nFirst,
                                 nFirst + nCount);
    else
        m_pAlignedReader->TestMode(pRegion->m_dLength);
    ApplyZoom();
    ApplyYScales();
    if (pContext)
        pContext->Invalidate(nullptr);
}

void CGraphZone::DetachAligned(CUpdateContext* pContext)
{
    // The view is invalidated only when an Aligned trace was actually shown.
    const bool bWasAttached = m_bAlignedAttached;
    m_bAlignedAttached = false;
    m_pAlignedPath = nullptr;
    m_pAlignedDub = nullptr;
    m_pAlignedMarkers = nullptr;
    m_AlignedRegion = MAudioRegion();
    m_nAlignedFirst = 0;
    m_nAlignedCount = 0;
    m_pAlignedReader->Detach();
    if (bWasAttached && pContext)
        pContext->Invalidate(nullptr);
}

void CGraphZone::DetachWaveform(GraphTrace nTrace)
{
    switch (nTrace) {
    case gtGuide:
        m_bGuideAttached = false;
        m_pGuideFile = nullptr;
        m_pGuideReader->Detach();
        break;
    case gtAligned:
        // The Aligned trace has no part in the extent, so it returns before ComputeExtent.
        DetachAligned(nullptr);
        return;
    default:
        m_bDubAttached = false;
        m_pDubFile = nullptr;
        m_pDubReader->Detach();
        break;
    }
    // Nothing is invalidated here; the caller has to redraw after detaching.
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
    // Leaves *pRegion untouched when the trace is not attached.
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
    // Only the Guide and Dub traces carry a changed flag; for the Aligned trace this does nothing
    // and GetChange returns false.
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
    // The Aligned trace and unattached traces are never edited.
    if (nTrace == gtAligned || !HasTrace(nTrace))
        return;
    MAudioRegion* pRegion = RegionOf(nTrace);
    double& dEdge = bStartEdge ? pRegion->m_dSelectionStart : pRegion->m_dSelectionEnd;
    // The edge is only kept at zero or above and is not compared with the other edge: a start of
    // 100 moved by -250 frames becomes 0.
    dEdge = std::max(0.0, dEdge + dFrames);
    SetChange(nTrace, true);
}

void CGraphZone::MoveTrace(GraphTrace nTrace, double dFrames)
{
    if (nTrace == gtAligned || !HasTrace(nTrace))
        return;
    MAudioRegion* pRegion = RegionOf(nTrace);
    double dStart = pRegion->m_dStart + dFrames;
    // The start is clamped to the current extent, which is not recomputed here: with an extent of
    // 0..50000, a start of 1000 moved by -3000 becomes 0.
    dStart = std::min(dStart, m_dExtentEnd);
    dStart = std::max(dStart, m_dExtentStart);
    pRegion->m_dStart = dStart;
    SetChange(nTrace, true);
}

void CGraphZone::SetSampleRate(long nDataRate, double dRate)
{
    // A rate of zero or below becomes 1, so that spans and the origin time keep dividing by a
    // nonzero value.
    m_nDataRate = nDataRate > 0 ? nDataRate : 1;
    m_dSecondRate = dRate;
    ComputeExtent();
    ApplyZoom();
    LayoutAxes();
}

void CGraphZone::SetBand(CUpdateContext* pContext, FrequencyBand nBand)
{
    // Only the y scaling follows the band; the readers keep the channel they were attached with
    // until the next AddWaveform.
    if (m_nBand == nBand)
        return;
    m_nBand = nBand;
    ApplyYScales();
    if (pContext)
        pContext->Invalidate(nullptr);
}

void CGraphZone::SetTimeRange(CUpdateContext* pContext, int nIndex)
{
    // The index is clamped to 0..kTimeRangeCount - 1, and AdjustScroll runs after ApplyZoom
    // because it divides by the new zoom.
    m_nTimeRange = std::min(std::max(nIndex, 0), kTimeRangeCount - 1);
    ApplyZoom();
    AdjustScroll(pContext);
    LayoutAxes();
    if (pContext)
        pContext->Invalidate(nullptr);
}

void CGraphZone::StepTimeRange(CUpdateContext* pContext, int nDelta)
{
    SetTimeRange(pContext, m_nTimeRange + nDelta);
}

double CGraphZone::GetVisibleSpan() const
{
    // In data frames: at 48000 frames per second and a 1 s range this gives 48000.
    return static_cast<double>(m_nDataRate) * TimeRanges[m_nTimeRange].m_dSeconds;
}

void CGraphZone::ComputeExtent()
{
    // Only the Guide and Dub regions count; with neither attached the extent collapses to 0..0.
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
    // Padded by one second of data on each side and floored at zero: Guide 1000..5000 and Dub
    // 3000..9000 at rate 1000 give an extent of 0..10000.
    m_dExtentStart = std::max(0.0, dStart - static_cast<double>(m_nDataRate));
    m_dExtentEnd = dEnd + static_cast<double>(m_nDataRate);
}

void CGraphZone::SetMargins(double dTop, double dLeft, double dBottom, double dRight)
{
    // The order is top, left, bottom, right, which Resize relies on when it indexes m_dMargins.
    m_dMargins[0] = dTop;
    m_dMargins[1] = dLeft;
    m_dMargins[2] = dBottom;
    m_dMargins[3] = dRight;
}

void CGraphZone::Resize(CUpdateContext* pContext, const CViewRect& rect)
{
    m_Rect = rect;
    m_PlotRect = CViewRect{rect.m_dLeft + m_dMargins[1], rect.m_dTop + m_dMargins[0],
                           std::max(0.0, rect.m_dWidth - m_dMargins[1] - m_dMargins[3]),
                           std::max(0.0, rect.m_dHeight - m_dMargins[0] - m_dMargins[2])};
    // Two panels of equal height with a 4-pixel gap, lined up with the Guide and Dub
    // buttons.
    const double dGap = 4.0;
    // The panel height is floored, so a plot 301 pixels high gives panels of 148 with the lower
    // one starting 152 below the plot top.
    const double dPanel = std::floor((m_PlotRect.m_dHeight - dGap) / 2.0);
    m_UpperPanel = CViewRect{m_PlotRect.m_dLeft, m_PlotRect.m_dTop, m_PlotRect.m_dWidth, dPanel};
    m_LowerPanel = CViewRect{m_PlotRect.m_dLeft, m_PlotRect.m_dTop + dPanel + dGap,
                             m_PlotRect.m_dWidth, dPanel};
    // The scroll bar runs under the plot up to the scroll buttons.
    const CViewRect left = m_ScrollLeft.GetRect();
    // The bar runs from the plot's left edge to two pixels before the scroll-left button, at that
    // button's top and height.
    m_ScrollRect =
        CViewRect{m_PlotRect.m_dLeft, left.m_dTop,
                  std::max(0.0, left.m_dLeft - 2.0 - m_PlotRect.m_dLeft), left.m_dHeight};
    // Zoom needs the new width, y scales the new panel heights, the scroll the new zoom, and the
    // axes all of them.
    ApplyZoom();
    ApplyYScales();
    AdjustScroll(nullptr);
    LayoutAxes();
    if (pContext)
        pContext->Invalidate(&m_Rect);
}

double CGraphZone::GetZoom() const
{
    // The width is floored at one so an empty plot still gives a finite zoom: 48000 frames over
    // 800 pixels is 60 frames per pixel.
    return GetVisibleSpan() / std::max(1.0, m_PlotRect.m_dWidth);
}

void CGraphZone::ApplyZoom()
{
    const double z = GetZoom();
    m_pGuideReader->SetZoom(z);
    m_pAlignedReader->SetZoom(z);
    m_pDubReader->SetZoom(z);
}

void CGraphZone::ApplyYScales()
{
    // Band 4 halves the height used for scaling.
    const double dDivisor = m_nBand == 4 ? 2.0 : 1.0;
    // The height is truncated to a short and the percent applied in integer arithmetic: a
    // 148-pixel panel at 150 percent gives 222.
    const short nUpper = static_cast<short>(m_UpperPanel.m_dHeight / dDivisor);
    const short nLower = static_cast<short>(m_LowerPanel.m_dHeight / dDivisor);
    const short nUpperScaled = static_cast<short>(nUpper * m_nUpperPercent / 100);
    const short nLowerScaled = static_cast<short>(nLower * m_nLowerPercent / 100);
    m_pGuideReader->SetYScale(nUpper, nUpperScaled, m_pGuideReader->GetDataRange());
    m_pAlignedReader->SetYScale(nUpper, nUpperScaled, m_pAlignedReader->GetDataRange());
    m_pDubReader->SetYScale(nLower, nLowerScaled, m_pDubReader->GetDataRange());
    LayoutAxes();
}

void CGraphZone::SetYScale(CUpdateContext* pContext, long nUpperPercent, long nLowerPercent)
{
    // Percents are held at one or more because LayoutAxes divides the full scale by them.
    m_nUpperPercent = std::max(1L, nUpperPercent);
    m_nLowerPercent = std::max(1L, nLowerPercent);
    ApplyYScales();
    InvalidatePlot(pContext);
}

int CGraphZone::StepYScale(int nIndex, int nDirection)
{
    // Pure helper: moves the index one step by the sign of nDirection and clamps it to 0..5, so 5
    // with +3 stays 5.
    return std::min(std::max(nIndex + (nDirection < 0 ? -1 : (nDirection > 0 ? 1 : 0)), 0), 5);
}

void CGraphZone::SetFrameRate(CUpdateContext* pContext, double dFramesPerSecond, bool bDropFrame)
{
    // A rate of zero or below falls back to 25 frames per second.
    m_dFramesPerSecond = dFramesPerSecond > 0 ? dFramesPerSecond : 25.0;
    m_bDropFrame = bDropFrame;
    if (pContext)
        pContext->Invalidate(&m_Rect);
}

std::string CGraphZone::FormatTime(double dSeconds) const
{
    char buffer[64];
    // Away from the origin the range's format is used, so 0.04 in the 0.2 s range prints "+0.04".
    if (std::fabs(dSeconds) >= 1e-5) {
        std::snprintf(buffer, sizeof buffer, TimeRanges[m_nTimeRange].m_pFormat, dSeconds);
        return buffer;
    }
    // The origin shows where the view stands: hours, minutes, seconds and frames.
    const double dStart = m_dTraceStart / static_cast<double>(m_nDataRate);
    // The floor has a small epsilon so an exact frame boundary does not drop a frame; with a trace
    // start of 90000 at rate 1000 and 25 fps this gives 2250 frames, 90 seconds, and "0:01:30:00".
    const long nFrames = static_cast<long>(std::floor(dStart * m_dFramesPerSecond + 1e-9));
    // The rate is rounded to a whole count of at least one for the seconds and frames split;
    // m_bDropFrame is not read here.
    const long nFps = std::max(1L, std::lround(m_dFramesPerSecond));
    const long nSeconds = nFrames / nFps;
    std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld:%02ld", nSeconds / 3600,
                  (nSeconds / 60) % 60, nSeconds % 60, nFrames % nFps);
    return buffer;
}

void CGraphZone::LayoutAxes()
{
    const TimeRange& range = TimeRanges[m_nTimeRange];
    // The top axis spans the plot width for the range's seconds, with majors at the range's tick
    // spacing.
    m_TopAxis.SetRange(true, false, true, static_cast<int>(m_PlotRect.m_dWidth), 0.0,
                       range.m_dSeconds, 0.0, range.m_dTick, range.m_pFormat,
                       XYAxis::kMajorTicks | XYAxis::kMajorLabels, 3, 0);
    m_TopAxis.SetPosition(static_cast<int>(m_PlotRect.m_dLeft),
                          static_cast<int>(m_PlotRect.m_dTop));
    m_TopAxis.SetLabelFormat(const_cast<CGraphZone*>(this), FormatTimeLabel);

    const CPrePlotArray* readers[2] = {m_pGuideReader.get(), m_pDubReader.get()};
    const long percents[2] = {m_nUpperPercent, m_nLowerPercent};
    XYAxis* axes[2] = {&m_UpperAxis, &m_LowerAxis};
    const CViewRect* panels[2] = {&m_UpperPanel, &m_LowerPanel};
    for (int i = 0; i < 2; ++i) {
        const long nRange = readers[i]->IsAttached() ? readers[i]->GetDataRange() : 0;
        // Full scale is the reader's data range divided by the scale percent, so a range of 30000
        // at 150 percent gives 20000; an unattached reader leaves 32767.
        m_dFullScale[i] = nRange > 0 ? static_cast<double>(nRange) * 100.0 / percents[i] : 32767;
        // The side axis is given -full scale and twice full scale with majors every full scale,
        // and is placed at the panel's right edge on its bottom row.
        axes[i]->SetRange(false, false, true, static_cast<int>(panels[i]->m_dHeight),
                          -m_dFullScale[i], 2.0 * m_dFullScale[i], 0.0, m_dFullScale[i], "%.0f",
                          XYAxis::kMajorLabels, 3, 3);
        axes[i]->SetPosition(static_cast<int>(panels[i]->Right()),
                             static_cast<int>(panels[i]->Bottom() - 1));
        // FormatDB reads its full scale through this pointer at paint time, so it sees the value
        // set by the latest layout.
        axes[i]->SetLabelFormat(&m_dFullScale[i], FormatDB);
    }
}

double CGraphZone::ScrollToTrace(double dPosition) const
{
    // Travel is how far the left edge can move: with an extent of 0..10000 and a 1000-frame span
    // it is 9000, so position 3 of 9 gives frame 3000.
    const double dTravel = m_dExtentEnd - m_dExtentStart - GetVisibleSpan();
    if (dTravel <= 0.0)
        return m_dExtentStart;
    const double dFrame = m_dExtentStart + dPosition * dTravel / m_dScrollPositions;
    return std::min(std::max(dFrame, m_dExtentStart), m_dExtentEnd - GetVisibleSpan());
}

double CGraphZone::TraceToScroll(double dFrame) const
{
    const double dTravel = m_dExtentEnd - m_dExtentStart - GetVisibleSpan();
    if (dTravel <= 0.0)
        return 0.0;
    // Inverse of ScrollToTrace, clamped to 0..m_dScrollPositions.
    const double dPosition = (dFrame - m_dExtentStart) / dTravel * m_dScrollPositions;
    const double dLimited = std::min(std::max(dPosition, 0.0), m_dScrollPositions);
    // The nearer integer, the lower one on a tie.
    return std::ceil(dLimited - 0.5);
}

// One scroll position per pixel of travel, between 1 and 2^30 - 1; the page is the visible span in
// positions, so a travel of 9000 at zoom 10 gives 900 positions and a page of 100.
void CGraphZone::AdjustScroll(CUpdateContext* pContext)
{
    const double dTravel = m_dExtentEnd - m_dExtentStart - GetVisibleSpan();
    const double z = GetZoom();
    m_dScrollPositions = std::min(std::max(dTravel / z, 1.0), 1073741823.0);
    m_dScrollPage = dTravel > 0.0 ? GetVisibleSpan() * m_dScrollPositions / dTravel : 0.0;
    if (m_bGuideAttached || m_bDubAttached) {
        // The trace start is round-tripped through the scroll position so it stays within the
        // extent, then snapped to a multiple of the zoom.
        m_dScrollPosition = TraceToScroll(m_dTraceStart);
        double dStart = ScrollToTrace(m_dScrollPosition);
        // The left edge stays on a whole pixel.
        dStart = std::floor(dStart / z + 1e-9) * z;
        m_dTraceStart = std::max(0.0, dStart);
    }
    if (pContext)
        pContext->Invalidate(&m_ScrollRect);
}

void CGraphZone::Scroll(CUpdateContext* pContext, double dPosition)
{
    // Positions outside 0..m_dScrollPositions are clamped before they are turned into a frame.
    m_dScrollPosition = std::min(std::max(dPosition, 0.0), m_dScrollPositions);
    TraceStart(pContext, ScrollToTrace(m_dScrollPosition));
}

void CGraphZone::ChangePosition(CUpdateContext* pContext, double dPages)
{
    // A page is never less than one position, so the scroll buttons always move the view when
    // travel allows.
    Scroll(pContext, m_dScrollPosition + dPages * std::max(m_dScrollPage, 1.0));
}

void CGraphZone::TraceStart(CUpdateContext* pContext, double dFrame)
{
    // An unchanged start returns early and causes no redraw.
    if (dFrame == m_dTraceStart)
        return;
    const double z = GetZoom();
    // The start moves by whole pixels from where it is: from 1000 at zoom 10, a target of 1037
    // gives k = 3 and a start of 1030.
    const double k = std::floor((dFrame - m_dTraceStart) / z + 1e-9);
    m_dTraceStart = std::max(0.0, m_dTraceStart + k * z);
    InvalidatePlot(pContext);
}

int CGraphZone::GetThumbPixel() const
{
    const double dWidth = std::max(0.0, m_ScrollRect.m_dWidth - kScrollThumbPixels);
    // The thumb travels over the bar's width less its own width, in proportion to the position.
    return static_cast<int>(m_ScrollRect.m_dLeft + dWidth * m_dScrollPosition / m_dScrollPositions);
}

void CGraphZone::InvalidatePlot(CUpdateContext* pContext)
{
    if (pContext)
        pContext->Invalidate(&m_Rect);
}

CPrePlotArray* CGraphZone::GetReader(GraphTrace nTrace)
{
    switch (nTrace) {
    case gtGuide:
        return m_pGuideReader.get();
    case gtAligned:
        return m_pAlignedReader.get();
    default:
        return m_pDubReader.get();
    }
}

const CViewRect& CGraphZone::PanelOf(GraphTrace nTrace) const
{
    // The Guide and Aligned traces share the upper panel; only gtDub maps to the lower one.
    return nTrace == gtDub ? m_LowerPanel : m_UpperPanel;
}

double CGraphZone::FrameToPixel(GraphTrace nTrace, double dFrame) const
{
    const MAudioRegion* pRegion = RegionOf(nTrace);
    // dFrame counts from the region's start: region start 2000, frame 500, trace start 1500, zoom
    // 10 and plot left 40 give pixel 140.
    return m_PlotRect.m_dLeft + (pRegion->m_dStart + dFrame - m_dTraceStart) / GetZoom();
}

double CGraphZone::GetSelectionEdgePixel(GraphTrace nTrace, bool bStartEdge) const
{
    const MAudioRegion* pRegion = RegionOf(nTrace);
    return std::floor(
        FrameToPixel(nTrace, bStartEdge ? pRegion->m_dSelectionStart : pRegion->m_dSelectionEnd));
}

void CGraphZone::DrawPanel(CUpdateContext* pContext, const CViewRect& panel, bool bSelected)
{
    KRL::FillRect(pContext, ccGraphArea, ccNoBackground, panel);
    // The panel the next analysis goes to is outlined.
    if (bSelected) {
        const CComponentCode frame = ccSelectedTextBackground;
        // Only the top and bottom rows are drawn, as two lines stroked as one path.
        KRL::AddLine(pContext, panel.m_dLeft, panel.m_dTop, panel.Right() - 1, panel.m_dTop);
        KRL::AddLine(pContext, panel.m_dLeft, panel.Bottom() - 1, panel.Right() - 1,
                     panel.Bottom() - 1);
        KRL::StrokePath(pContext, frame);
    }
}

void CGraphZone::FilterPlot(CUpdateContext* pContext, GraphTrace nTrace, const CViewRect& panel,
                            CComponentCode selected)
{
    CPrePlotArray* pReader = GetReader(nTrace);
    const MAudioRegion* pRegion = RegionOf(nTrace);
    const double z = GetZoom();
    const double dBottom = panel.Bottom() - 1;
    const double dRight = panel.Right();
    KRL::PushClip(pContext, panel);

    // Data x (frames from the region's start) at the first visible column.
    double x = std::max(0.0, m_dTraceStart - pRegion->m_dStart);
    CComponentCode current = ccNull;
    bool bPath = false;
    // The guard and the checks on the reader's result and on progress stop the loop even when a
    // reader returns nothing or does not advance.
    for (int nGuard = 0; nGuard < 10000; ++nGuard) {
        const double dPixel = FrameToPixel(nTrace, x);
        if (dPixel >= dRight)
            break;
        int* pValues = nullptr;
        int* pFlags = nullptr;
        CPrePlotBlock* pBlock = nullptr;
        const int nPixels = static_cast<int>(std::ceil(dRight - dPixel)) + 1;
        const int n = pReader->ReadCoordinates(x, nPixels, &pValues, nullptr,
                                               nTrace == gtAligned ? &pFlags : nullptr, &pBlock);
        if (n <= 0 || !pBlock)
            break;
        // Each block has its own start frame; p0 is the column of x within the block, and pair i
        // belongs to column p0 + i.
        const int p0 = std::max(static_cast<int>((x - pBlock->m_dStart) / z), 0);
        const int nColumns = n / 2;
        for (int i = 0; i < nColumns; ++i) {
            const double dColumn = pBlock->m_dStart + (p0 + i) * z;
            const double cx = std::floor(FrameToPixel(nTrace, dColumn));
            if (cx >= dRight)
                break;
            CComponentCode colour = ccUnselected;
            if (pFlags && pFlags[i])
                colour = ccProtectedArea;
            else if (dColumn >= pRegion->m_dSelectionStart && dColumn < pRegion->m_dSelectionEnd)
                colour = selected;
            // Lines of one colour collect into one path, which is stroked only when the colour
            // changes or the loop ends.
            if (colour != current) {
                if (bPath)
                    KRL::StrokePath(pContext, current);
                current = colour;
            }
            // Values count up from the panel's bottom row; pValues[2 * i] is the low end and
            // pValues[2 * i + 1] the high end of column i.
            const double dHigh = dBottom + 1 - pValues[2 * i + 1];
            // The Aligned trace shares its panel with the Guide: drawn as the line of its
            // peaks, it leaves the Guide's envelope visible beneath it.
            if (nTrace == gtAligned)
                KRL::AddLine(pContext, cx, dHigh, cx, dHigh + 1);
            else
                KRL::AddLine(pContext, cx, dBottom + 1 - pValues[2 * i], cx, dHigh);
            bPath = true;
        }
        // Every block taken from ReadCoordinates is handed back before the next read.
        pReader->Unlock(pBlock);
        const double dNext = pBlock->m_dStart + (p0 + nColumns) * z;
        if (dNext <= x)
            break;
        x = dNext;
    }
    if (bPath)
        KRL::StrokePath(pContext, current);
    KRL::PopClip(pContext);
}

void CGraphZone::DrawSelectEdge(CUpdateContext* pContext, GraphTrace nTrace, const CViewRect& panel)
{
    // The right-edge mode is the left mode plus one, for both the Guide and Dub pairs.
    const int nLeftMode = nTrace == gtGuide ? gdGuideLeft : gdDubLeft;
    for (bool bStart : {true, false}) {
        double x = GetSelectionEdgePixel(nTrace, bStart);
        CComponentCode colour = ccSelectedEdge;
        if (m_nDragMode == (bStart ? nLeftMode : nLeftMode + 1)) {
            // While an edge is dragged it is drawn offset by the whole-pixel drag distance; the
            // region changes only on button up.
            x += std::floor(m_dDragLastX - m_dDragStartX);
            colour = ccSelectedEdgeEditing;
        }
        if (x >= panel.m_dLeft && x < panel.Right())
            KRL::StrokeLine(pContext, colour, x, panel.m_dTop, x, panel.Bottom() - 1);
    }
}

void CGraphZone::DrawScrollBar(CUpdateContext* pContext)
{
    KRL::FillRect(pContext, ccSelectedEdge, ccNoBackground, m_ScrollRect);
    const CViewRect thumb{static_cast<double>(GetThumbPixel()), m_ScrollRect.m_dTop + 2,
                          static_cast<double>(kScrollThumbPixels), m_ScrollRect.m_dHeight - 4};
    KRL::FillRoundRect(pContext, ccLabelText, ccNoBackground, thumb, 0, false, 3.0);
}

void CGraphZone::Update(CUpdateContext* pContext)
{
    if (!pContext || !pContext->CanDraw())
        return;
    // Draw order: panels, traces (the Aligned after the Guide so its peaks lie on top), selection
    // edges, axes, play cursor, scroll bar, then buttons.
    DrawPanel(pContext, m_UpperPanel, m_bGuideSelected);
    DrawPanel(pContext, m_LowerPanel, !m_bGuideSelected);
    if (m_bGuideAttached)
        FilterPlot(pContext, gtGuide, m_UpperPanel, ccGuideSelected);
    if (m_bAlignedAttached)
        FilterPlot(pContext, gtAligned, m_UpperPanel, ccDubSelected);
    if (m_bDubAttached)
        FilterPlot(pContext, gtDub, m_LowerPanel, ccDubSelected);
    if (m_bGuideAttached)
        DrawSelectEdge(pContext, gtGuide, m_UpperPanel);
    if (m_bDubAttached)
        DrawSelectEdge(pContext, gtDub, m_LowerPanel);
    // Axes are laid out again at each paint so they follow the readers' current data ranges.
    LayoutAxes();
    m_TopAxis.OnPaint(pContext);
    // A panel without a trace has no levels to label.
    if (m_nBand != 4) {
        if (m_bGuideAttached || m_bAlignedAttached)
            m_UpperAxis.OnPaint(pContext);
        if (m_bDubAttached)
            m_LowerAxis.OnPaint(pContext);
    }
    // The play cursor spans both panels and is placed by trace start alone, not by any region's
    // start.
    if (m_dPlayCursor >= 0.0) {
        const double x =
            std::floor(m_PlotRect.m_dLeft + (m_dPlayCursor - m_dTraceStart) / GetZoom());
        if (x >= m_PlotRect.m_dLeft && x < m_PlotRect.Right())
            KRL::StrokeLine(pContext, ccPlayIndicator, x, m_UpperPanel.m_dTop, x,
                            m_LowerPanel.Bottom() - 1);
    }
    DrawScrollBar(pContext);
    for (CImageCtrl* pCtrl :
         {&m_GuideButton, &m_DubButton, &m_ScrollLeft, &m_ScrollRight, &m_ZoomPlus, &m_ZoomMinus})
        pCtrl->Draw(pContext);
}

bool CGraphZone::LeftButtonDown(CUpdateContext* pContext, int nFlags, double dX, double dY,
                                const char** ppHelpTip)
{
    if (ppHelpTip)
        *ppHelpTip = nullptr;
    // Any earlier drag is dropped; the buttons take the press before the panels.
    m_nDragMode = gdNone;
    for (CImageCtrl* pCtrl :
         {&m_GuideButton, &m_DubButton, &m_ZoomPlus, &m_ZoomMinus, &m_ScrollLeft, &m_ScrollRight}) {
        if (pCtrl->Press(pContext, dX, dY))
            return true;
    }
    // The press also chooses what the space bar plays, and from where.
    const bool bShift = (nFlags & KRL::CEvent::kShift) != 0;
    if (m_UpperPanel.Contains(dX, dY) && (m_bGuideAttached || m_bAlignedAttached)) {
        // In the upper panel the Aligned trace is played unless Shift is held with a Guide
        // attached; the start frame is the pressed pixel's offset times the zoom added to the
        // trace start.
        m_nPlayTrace = (m_bAlignedAttached && (!bShift || !m_bGuideAttached)) ? gtAligned : gtGuide;
        m_dPlayStart = m_dTraceStart + (dX - m_PlotRect.m_dLeft) * GetZoom();
    } else if (m_LowerPanel.Contains(dX, dY) && m_bDubAttached) {
        m_nPlayTrace = gtDub;
        m_dPlayStart = m_dTraceStart + (dX - m_PlotRect.m_dLeft) * GetZoom();
    }
    auto nearEdge = [&](GraphTrace nTrace, bool bStart) {
        return std::fabs(dX - GetSelectionEdgePixel(nTrace, bStart)) <= kEdgeGrabPixels;
    };
    // When both edges are within reach the later one wins, since the end edge is tested after the
    // start; a press elsewhere in the Guide panel starts no drag.
    if (m_bGuideAttached && m_UpperPanel.Contains(dX, dY)) {
        for (bool bStart : {true, false}) {
            if (!nearEdge(gtGuide, bStart))
                continue;
            // With editing locked an edge press is taken and only sets a help tip.
            if (m_bEditingLocked) {
                if (ppHelpTip)
                    *ppHelpTip = "HelpTip412";
                return true;
            }
            m_nDragMode = bStart ? gdGuideLeft : gdGuideRight;
        }
    } else if (m_bDubAttached && m_LowerPanel.Contains(dX, dY)) {
        // A press anywhere else in the Dub panel drags the whole trace.
        m_nDragMode = gdDubBody;
        for (bool bStart : {true, false})
            if (nearEdge(gtDub, bStart))
                m_nDragMode = bStart ? gdDubLeft : gdDubRight;
    } else if (m_ScrollRect.Contains(dX, dY)) {
        m_nDragMode = gdScrollBar;
    }
    if (m_nDragMode == gdNone)
        return false;
    m_dDragStartX = dX;
    m_dDragLastX = dX;
    // A scroll-bar press jumps the thumb at once; MouseMove lets a scroll drag through even when
    // the pointer has not moved.
    if (m_nDragMode == gdScrollBar)
        MouseMove(pContext, 0, dX, dY);
    return true;
}

void CGraphZone::MouseMove(CUpdateContext* pContext, int /*nFlags*/, double dX, double /*dY*/)
{
    // Without a drag or movement there is nothing to do, except for a scroll-bar drag.
    if (m_nDragMode == gdNone || dX == m_dDragLastX) {
        if (m_nDragMode != gdScrollBar)
            return;
    }
    const double dPixels = std::floor(dX - m_dDragLastX);
    switch (m_nDragMode) {
    case gdDubBody:
        // The trace moves by whole pixels only and the last x advances by those pixels, so the
        // fraction left over carries into the next move.
        if (dPixels != 0.0) {
            MoveTrace(gtDub, dPixels * GetZoom());
            m_dDragLastX += dPixels;
            InvalidatePlot(pContext);
        }
        return;
    case gdScrollBar: {
        const double dWidth = std::max(1.0, m_ScrollRect.m_dWidth - kScrollThumbPixels);
        // The thumb is centred under the pointer and the position truncated toward zero.
        const double dPixel = dX - kScrollThumbPixels / 2.0;
        Scroll(pContext, std::trunc((dPixel - m_ScrollRect.m_dLeft) * m_dScrollPositions / dWidth));
        m_dDragLastX = dX;
        return;
    }
    default:
        // Edge drags only record the pointer and redraw; DrawSelectEdge shows the offset.
        m_dDragLastX = dX;
        InvalidatePlot(pContext);
        return;
    }
}

void CGraphZone::LeftButtonUp(CUpdateContext* pContext, int /*nFlags*/, double dX, double dY)
{
    const int nMode = m_nDragMode;
    m_nDragMode = gdNone;
    // The drag is committed as whole pixels times the zoom; a Dub body drag was already applied in
    // MouseMove.
    const double dFrames = std::floor(dX - m_dDragStartX) * GetZoom();
    switch (nMode) {
    case gdGuideLeft:
    case gdGuideRight:
        if (dFrames != 0.0)
            MoveSelectionEdge(gtGuide, nMode == gdGuideLeft, dFrames);
        InvalidatePlot(pContext);
        return;
    case gdDubLeft:
    case gdDubRight:
        if (dFrames != 0.0)
            MoveSelectionEdge(gtDub, nMode == gdDubLeft, dFrames);
        InvalidatePlot(pContext);
        return;
    case gdDubBody:
    case gdScrollBar:
        InvalidatePlot(pContext);
        return;
    default:
        break;
    }
    // Zoom plus narrows the view (index down) and zoom minus widens it.
    if (m_ZoomPlus.Release(pContext, dX, dY))
        StepTimeRange(pContext, -1);
    if (m_ZoomMinus.Release(pContext, dX, dY))
        StepTimeRange(pContext, +1);
    if (m_ScrollLeft.Release(pContext, dX, dY))
        ChangePosition(pContext, -1.0);
    if (m_ScrollRight.Release(pContext, dX, dY))
        ChangePosition(pContext, +1.0);
    const bool bGuide = m_GuideButton.Release(pContext, dX, dY, true);
    const bool bDub = m_DubButton.Release(pContext, dX, dY, true);
    // If both buttons report a release the Guide takes it.
    if (bGuide)
        SetSelectedPanel(pContext, true);
    else if (bDub)
        SetSelectedPanel(pContext, false);
    // A press that did not end over its button leaves the panel as it was.
    m_GuideButton.SetState(pContext, m_bGuideSelected ? 1 : 0);
    m_DubButton.SetState(pContext, m_bGuideSelected ? 0 : 1);
}

KRL::CCursor::Shape CGraphZone::AdjustCursor(double dX, double dY) const
{
    // During a drag the cursor follows the drag mode and not the pointer's position.
    if (m_nDragMode == gdGuideLeft || m_nDragMode == gdGuideRight || m_nDragMode == gdDubLeft ||
        m_nDragMode == gdDubRight)
        return KRL::CCursor::csResizeLeftRight;
    if (m_nDragMode == gdDubBody)
        return KRL::CCursor::csMoveHorizontal;
    auto nearEdge = [&](GraphTrace nTrace) {
        return std::fabs(dX - GetSelectionEdgePixel(nTrace, true)) <= kEdgeGrabPixels ||
               std::fabs(dX - GetSelectionEdgePixel(nTrace, false)) <= kEdgeGrabPixels;
    };
    // Locked editing shows no resize cursor on Guide edges; Dub edges are still offered.
    if (m_bGuideAttached && m_UpperPanel.Contains(dX, dY) && nearEdge(gtGuide) && !m_bEditingLocked)
        return KRL::CCursor::csResizeLeftRight;
    if (m_bDubAttached && m_LowerPanel.Contains(dX, dY))
        return nearEdge(gtDub) ? KRL::CCursor::csResizeLeftRight : KRL::CCursor::csMoveHorizontal;
    return KRL::CCursor::csArrow;
}

void CGraphZone::SetPlayCursor(CUpdateContext* pContext, double dFrame)
{
    // A negative frame hides the cursor, since Update draws it only at zero or above.
    if (dFrame == m_dPlayCursor)
        return;
    m_dPlayCursor = dFrame;
    InvalidatePlot(pContext);
}
