/*
 * Turns an attached source into columns of plot values. Attach picks the source (a filter trace,
 * an Aligned trace read through a warp path, an audio file or a generated test tone), and SetZoom
 * chooses between points mode and envelope mode. SetYScale fixes the mapping from data values to
 * pixels, and Read dispatches on the source type. Each successful reading fills new locked
 * int2Vectors whose raw pointers pass to the caller, who then owns them. ReadFilter builds one
 * peak per column, with per-column flags for the Aligned trace.
 */
#include "ui/PlotRead.h"

#include "align/Tas.h"
#include "datafiles/FiltFile.h"
#include "datafiles/PathFile.h"
#include "foundation/Vectors.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Phase step of the placeholder trace: a 1 kHz tone at 44100 samples per second.
constexpr double kTestPhaseStep = 0.14247585730566895;

// A new locked vector of n ints, or null when it cannot be made or locked.
std::unique_ptr<int2Vector> MakeLocked(int n)
{
    // At least one element is allocated, so n of 0 still gives a usable vector.
    auto pVector = std::make_unique<int2Vector>(0, std::max(n, 1) - 1);
    if (!pVector->Lock())
        return nullptr;
    return pVector;
}

} // namespace

// The initial y factor equals the initial scaled height over the initial range, so ScaleValue
// gives sensible values before the first SetYScale.
CPlotRead::CPlotRead()
    : m_nSourceType(stTest), m_pAudio(nullptr), m_pFilter(nullptr), m_pPath(nullptr),
      m_pMarkers(nullptr), m_nChannel(0), m_dZoom(1.0), m_nScaledHeight(20), m_nYOffset(0),
      m_nDataRange(32767), m_dYFactor(20.0 / 32767.0), m_nWindowStart(0), m_nWindowEnd(-1),
      m_nDataMode(pdmPoints)
{}

void CPlotRead::Attach(const CFilterFile* pFilter, int nChannel)
{
    Detach();
    m_nSourceType = stFilter;
    m_pFilter = pFilter;
    m_nChannel = nChannel;
    // Filter frames are always drawn as an envelope, whatever the zoom.
    m_nDataMode = pdmEnvelope;
}

void CPlotRead::Attach(const CPathFile* pPath, const CFilterFile* pFilter, int nChannel,
                       const CProtectedAreaMarkers* pMarkers, long nWindowStart, long nWindowEnd)
{
    Detach();
    m_nSourceType = stAligned;
    m_pPath = pPath;
    m_pFilter = pFilter;
    m_pMarkers = pMarkers;
    m_nChannel = nChannel;
    m_nWindowStart = nWindowStart;
    m_nWindowEnd = nWindowEnd;
    m_nDataMode = pdmEnvelope;
}

void CPlotRead::Attach(const CAudioFile* pAudio, int nChannel)
{
    Detach();
    m_nSourceType = stAudio;
    m_pAudio = pAudio;
    m_nChannel = nChannel;
    m_nDataMode = m_dZoom <= kPointsZoom ? pdmPoints : pdmEnvelope;
}

void CPlotRead::Test()
{
    Detach();
    m_nSourceType = stTest;
}

void CPlotRead::Detach()
{
    m_nSourceType = stDetached;
    m_pAudio = nullptr;
    m_pFilter = nullptr;
    m_pPath = nullptr;
    m_pMarkers = nullptr;
    m_nWindowStart = 0;
    // This is the same 0, -1 pair that ReadFilter passes to SetAccessMask to lift the window.
    m_nWindowEnd = -1;
}

void CPlotRead::SetZoom(double dZoom)
{
    m_dZoom = dZoom;
    const bool bFrames = m_nSourceType == stFilter || m_nSourceType == stAligned;
    // Filter and Aligned sources stay in envelope mode at every zoom; other sources switch to
    // points at or below kPointsZoom.
    m_nDataMode = (dZoom <= kPointsZoom && !bFrames) ? pdmPoints : pdmEnvelope;
}

bool CPlotRead::SetYScale(short nPlotHeight, short nScaledHeight, long nRange)
{
    // Returns false when scale, range and offset are all unchanged.
    if (nScaledHeight == m_nScaledHeight && nRange == m_nDataRange &&
        nPlotHeight - nScaledHeight == m_nYOffset)
        return false;
    m_nScaledHeight = nScaledHeight;
    m_nDataRange = nRange;
    // A source without a range (an empty filter file) draws flat rather than dividing by 0.
    m_dYFactor =
        nRange > 0 ? static_cast<double>(nScaledHeight) / static_cast<double>(nRange) : 0.0;
    // The offset is the plot height minus the scaled height; for example, a height of 60 with a
    // scaled height of 20 gives an offset of 40.
    m_nYOffset = static_cast<short>(nPlotHeight - nScaledHeight);
    return true;
}

long CPlotRead::GetDataRange() const
{
    if ((m_nSourceType == stFilter || m_nSourceType == stAligned) && m_pFilter)
        return m_pFilter->GetdBScaled();
    return 32767;
}

long CPlotRead::GetOriginalDataRange() const
{
    if ((m_nSourceType == stFilter || m_nSourceType == stAligned) && m_pFilter)
        return m_pFilter->GetdBOriginal();
    return 32767;
}

double CPlotRead::ScaleValue(double dValue) const
{
    // The offset is added before clamping, and values beyond the scaled height are pushed 2 pixels
    // further out. With scaled height 20, offset 0 and factor 0.02, a value of 1500 maps to 30 and
    // is clamped to 22.
    double y = m_nYOffset + dValue * m_dYFactor;
    if (y > m_nScaledHeight)
        y = m_nScaledHeight + 2;
    else if (y < -m_nScaledHeight)
        y = -m_nScaledHeight - 2;
    return y;
}

long CPlotRead::Read(double dX, double dWidth, int2Vector** ppValues, int2Vector** ppXs,
                     int2Vector** ppFlags, double* pExtent, int* pCount)
{
    *ppValues = nullptr;
    if (ppXs)
        *ppXs = nullptr;
    if (ppFlags)
        *ppFlags = nullptr;
    *pExtent = 0.0;
    *pCount = 0;
    // Column counts divide by the zoom, so a zoom of zero or less reads nothing.
    if (m_dZoom <= 0.0)
        return 0;
    switch (m_nSourceType) {
    case stTest:
        return GenerateTest(dX, dWidth, ppValues, ppXs, pExtent, pCount);
    case stFilter:
        return ReadFilter(dX, dWidth, ppValues, nullptr, pExtent, pCount, false);
    case stAligned:
        return ReadFilter(dX, dWidth, ppValues, ppFlags, pExtent, pCount, true);
    default:
        // Audio traces are not drawn by any view; the reader offers the attachment only.
        return 0;
    }
}

long CPlotRead::ReadFilter(double dX, double dWidth, int2Vector** ppValues, int2Vector** ppFlags,
                           double* pExtent, int* pCount, bool bAligned)
{
    if (!m_pFilter || (bAligned && !m_pPath))
        return 0;
    const double z = m_dZoom;
    // The column count is truncated; for example, a width of 1000 at zoom 4 gives 250 columns and
    // 254 wanted.
    const int nColumns = static_cast<int>(dWidth / z);
    const int nWanted = nColumns + 4;
    long nFirst = static_cast<long>(std::floor(dX));
    // A start before frame 0 reads nothing.
    if (nFirst < 0)
        return 0;

    // One scratch buffer for the whole reading: a column's frames for a filter trace (at
    // least 1000), the block's frames for the Aligned trace, which are looked up through
    // the path in one pass rather than one per column.
    const long nLastFrame = static_cast<long>(std::floor(dX + nWanted * z));
    // With dX 100, zoom 4 and 254 wanted, the last frame is 1116, so an Aligned scratch holds 1017
    // frames. A filter scratch at zoom 4 holds 1000.
    const long nScratch = bAligned ? std::max(1L, nLastFrame - nFirst + 1)
                                   : std::max(1000L, static_cast<long>(std::ceil(z)) + 1);
    if (nScratch > 0x7FFFFFF)
        return 0;
    std::unique_ptr<int2Vector> pValues = MakeLocked(2 * nWanted);
    int2Vector scratch(0, static_cast<int>(nScratch) - 1);
    std::unique_ptr<int2Vector> pFlags;
    // Without Aligned data the flags vector keeps a single unused element.
    int2Vector frameFlags(0, bAligned ? static_cast<int>(nScratch) - 1 : 0);
    if (!pValues)
        return 0;
    if (bAligned && ppFlags) {
        pFlags = MakeLocked(nWanted);
        if (!pFlags)
            return 0;
    }

    int nAlignedFrames = 0;
    if (bAligned) {
        // The path's Dub frames count from the start of the Dub window; the window is
        // lifted again at once, as the controller leaves its files between operations.
        CFilterFile* pFilter = const_cast<CFilterFile*>(m_pFilter);
        pFilter->SetAccessMask(static_cast<int>(m_nWindowStart), static_cast<int>(m_nWindowEnd));
        LoadWarpPath(m_pPath, m_pFilter, m_nChannel, m_pMarkers, static_cast<int>(m_nWindowStart),
                     nFirst, nScratch, &scratch, &frameFlags, &nAlignedFrames);
        pFilter->SetAccessMask(0, -1);
        // No frames came back through the path, so no trace is produced.
        if (nAlignedFrames <= 0)
            return 0;
    }
    if (!scratch.Lock())
        return 0;
    // Flags are read only when their vector locks; otherwise every column's flag stays 0.
    const bool bFrameFlags = bAligned && frameFlags.Lock();
    const int32_t* pFrames = scratch.GetPtr();

    int32_t* pOut = pValues->GetPtr();
    int nProduced = 0;
    double x = dX;
    long s = nFirst;
    for (int c = 0; c < nWanted; ++c) {
        x += z;
        // Column c covers s up to floor(dX + (c+1)·zoom), with at least one frame. At zoom 2.5
        // from 100, the columns take 2, then 3 frames. Below zoom 1, neighbouring columns can
        // reread the same frame.
        const long e = static_cast<long>(std::floor(x));
        const long n = std::max(e - s, 1L);
        int nRead = 0;
        const int32_t* pColumn = nullptr;
        int nFlag = 0;
        if (bAligned) {
            const long nOffset = s - nFirst;
            // The read is clipped to the frames the path produced, so a column past their end gets
            // 0 and ends the loop.
            nRead = static_cast<int>(std::max(0L, std::min<long>(n, nAlignedFrames - nOffset)));
            pColumn = pFrames + nOffset;
            if (bFrameFlags)
                for (int k = 0; k < nRead; ++k)
                    nFlag = std::max<int>(nFlag, frameFlags.GetPtr()[nOffset + k]);
        } else {
            nRead = m_pFilter->ReadSamples(static_cast<int>(s), m_nChannel,
                                           static_cast<int>(std::min(n, nScratch)), &scratch);
            pColumn = pFrames;
        }
        if (nRead <= 0)
            break;
        int nPeak = 0;
        for (int k = 0; k < nRead; ++k)
            nPeak = std::max(nPeak, std::abs(pColumn[k]));
        pOut[2 * c] = 0;
        // Each column is a pair: 0, and the scaled absolute peak plus 1. A peak of 500 at factor
        // 0.02 and offset 0 gives 11.
        pOut[2 * c + 1] = static_cast<int32_t>(std::floor(ScaleValue(nPeak))) + 1;
        if (pFlags)
            pFlags->GetPtr()[c] = nFlag;
        ++nProduced;
        s = e;
    }
    scratch.Unlock();
    if (bFrameFlags)
        frameFlags.Unlock();
    if (nProduced == 0)
        return 0;
    *pCount = 2 * nProduced;
    *pExtent = *pCount >= 3 ? (*pCount - 2) * z / 2.0 : 0.0;
    *ppValues = pValues.release();
    if (pFlags && ppFlags)
        *ppFlags = pFlags.release();
    // The returned figure depends only on nColumns, not on how many columns were produced.
    return 8L * nColumns + 144;
}

long CPlotRead::GenerateTest(double dX, double dWidth, int2Vector** ppValues, int2Vector** ppXs,
                             double* pExtent, int* pCount)
{
    const double z = m_dZoom;
    const int nColumns = static_cast<int>(dWidth / z);
    // A width smaller than one column produces nothing.
    if (nColumns <= 0)
        return 0;
    const double H = m_nScaledHeight;
    // Points are generated only in points mode and only when the caller asked for x positions;
    // otherwise the envelope branch runs.
    if (m_nDataMode == pdmPoints && ppXs) {
        // Width 100 at zoom 0.5 gives 200 columns and min(100, 100) + 3 = 103 samples, with sample
        // i at x = i / zoom, e.g. sample 1 at x 2.
        const int nUnits = static_cast<int>(std::min<double>(dWidth, nColumns * z)) + 3;
        std::unique_ptr<int2Vector> pValues = MakeLocked(nUnits);
        std::unique_ptr<int2Vector> pXs = MakeLocked(nUnits);
        if (!pValues || !pXs)
            return 0;
        for (int i = 0; i < nUnits; ++i) {
            pValues->GetPtr()[i] = static_cast<int32_t>(std::sin(kTestPhaseStep * (dX + i)) * H);
            pXs->GetPtr()[i] = static_cast<int32_t>(i / z);
        }
        *pCount = nUnits;
        *pExtent = nColumns * z;
        *ppValues = pValues.release();
        *ppXs = pXs.release();
        return 8L * nColumns + 112;
    }
    std::unique_ptr<int2Vector> pValues = MakeLocked(2 * nColumns);
    if (!pValues)
        return 0;
    double dPhase = kTestPhaseStep * dX;
    // Each column stores a sine value and its negation, making a symmetric envelope. The phase
    // advances by zoom steps per column.
    for (int c = 0; c < nColumns; ++c) {
        const int32_t v = static_cast<int32_t>(std::sin(dPhase) * H);
        pValues->GetPtr()[2 * c] = v;
        pValues->GetPtr()[2 * c + 1] = -v;
        dPhase += kTestPhaseStep * z;
    }
    *pCount = 2 * nColumns;
    *pExtent = nColumns * z;
    *ppValues = pValues.release();
    return 8L * nColumns + 112;
}
