/*
 * Keeps a waypoint list ordered on both tracks. AddWaypoint clips the new sample to its track's
 * limits, finds the insertion index on that track and holds the other track's sample between the
 * neighbours there. Each waypoint also caches its pixels, computed through CWaypointScales. Tracks
 * 0 and 1 (Guide, Dub) index every two-element array, and the accessors assert that range.
 * Conversion to and from COrvoWaypoints is offset by each track's low limit.
 */
#include "ui/Waypoints.h"

#include "align/ProtectedAreas.h"
#include "align/orvo/OrvoWaypoints.h"
#include "foundation/Assert.h"

#include <algorithm>
#include <climits>

namespace {

int Other(int nTrack)
{
    return nTrack == Guide ? Dub : Guide;
}

int ToInt(int64_t nValue)
{
    // Saturates at INT_MAX instead of wrapping.
    return static_cast<int>(std::min<int64_t>(nValue, INT_MAX));
}

} // namespace

void CWaypointScales::SetTrack(int nTrack, const CWaypointScale* pScale)
{
    MIRRIN_ASSERT(nTrack == Guide || nTrack == Dub);
    // The scale is copied; a null pointer restores a default-constructed scale.
    m_Scales[nTrack] = pScale ? *pScale : CWaypointScale();
}

const CWaypointScale& CWaypointScales::GetTrack(int nTrack) const
{
    MIRRIN_ASSERT(nTrack == Guide || nTrack == Dub);
    return m_Scales[nTrack];
}

int CWaypointScales::ToPixel(int nTrack, uint64_t nSample) const
{
    return GetTrack(nTrack).ToPixel(nSample);
}

uint64_t CWaypointScales::ToSample(int nTrack, int nPixel) const
{
    return GetTrack(nTrack).ToSample(nPixel);
}

void CWaypoint::SetSample(int nTrack, uint64_t nSample, const CWaypointScales* pScales)
{
    MIRRIN_ASSERT(nTrack == Guide || nTrack == Dub);
    m_nSample[nTrack] = nSample;
    // Without scales the pixel is 0.
    m_nPixel[nTrack] = pScales ? pScales->ToPixel(nTrack, nSample) : 0;
}

void CWaypoint::SetPixel(int nTrack, int nPixel, const CWaypointScales* pScales)
{
    MIRRIN_ASSERT(nTrack == Guide || nTrack == Dub);
    m_nPixel[nTrack] = nPixel;
    // Without scales the sample is left unchanged.
    if (pScales)
        m_nSample[nTrack] = pScales->ToSample(nTrack, nPixel);
}

void CWaypoint::Swap()
{
    std::swap(m_nSample[Guide], m_nSample[Dub]);
    std::swap(m_nPixel[Guide], m_nPixel[Dub]);
}

uint64_t CWaypoint::GetSample(int nTrack) const
{
    MIRRIN_ASSERT(nTrack == Guide || nTrack == Dub);
    return m_nSample[nTrack];
}

int CWaypoint::GetPixel(int nTrack) const
{
    MIRRIN_ASSERT(nTrack == Guide || nTrack == Dub);
    return m_nPixel[nTrack];
}

CWaypoints::CWaypoints()
{
    m_nLow[Guide] = m_nLow[Dub] = 0;
    // Initially the limits cover the whole uint64_t range.
    m_nHigh[Guide] = m_nHigh[Dub] = UINT64_MAX;
}

void CWaypoints::SetLimits(int nTrack, uint64_t nLow, uint64_t nHigh)
{
    MIRRIN_ASSERT(nTrack == Guide || nTrack == Dub);
    m_nLow[nTrack] = nLow;
    m_nHigh[nTrack] = nHigh;
}

uint64_t CWaypoints::GetLow(int nTrack) const
{
    MIRRIN_ASSERT(nTrack == Guide || nTrack == Dub);
    return m_nLow[nTrack];
}

uint64_t CWaypoints::GetHigh(int nTrack) const
{
    MIRRIN_ASSERT(nTrack == Guide || nTrack == Dub);
    return m_nHigh[nTrack];
}

uint64_t CWaypoints::Clip(int nTrack, uint64_t nSample) const
{
    MIRRIN_ASSERT(nTrack == Guide || nTrack == Dub);
    // High is applied before low, so if low exceeds high the result is low.
    if (nSample > m_nHigh[nTrack])
        nSample = m_nHigh[nTrack];
    if (nSample < m_nLow[nTrack])
        nSample = m_nLow[nTrack];
    return nSample;
}

int CWaypoints::AddWaypoint(int nTrack, uint64_t nSample, const CWaypointScales* pScales)
{
    MIRRIN_ASSERT(nTrack == Guide || nTrack == Dub);
    int nOther = Other(nTrack);
    uint64_t nValue = Clip(nTrack, nSample);
    std::size_t nIndex = 0;
    // The index lands after every waypoint whose sample is <= the value, so a new waypoint with an
    // equal sample goes after the existing ones.
    while (nIndex < m_vWaypoints.size() && m_vWaypoints[nIndex].m_nSample[nTrack] <= nValue)
        ++nIndex;
    uint64_t nOtherLow = nIndex > 0 ? m_vWaypoints[nIndex - 1].m_nSample[nOther] : m_nLow[nOther];
    uint64_t nOtherHigh =
        nIndex < m_vWaypoints.size() ? m_vWaypoints[nIndex].m_nSample[nOther] : m_nHigh[nOther];
    // Value 500 between other-track neighbours 600 and 900 gives max(600, min(500, 900)) = 600. If
    // the lower neighbour exceeds the upper one, the lower one wins.
    uint64_t nOtherValue = std::max(nOtherLow, std::min(nValue, nOtherHigh));

    CWaypoint waypoint;
    waypoint.SetSample(nTrack, nValue, pScales);
    waypoint.SetSample(nOther, nOtherValue, pScales);
    m_vWaypoints.insert(m_vWaypoints.begin() + static_cast<std::ptrdiff_t>(nIndex), waypoint);
    RenumberAlternation();
    return static_cast<int>(nIndex);
}

void CWaypoints::DeleteWaypoint(int nIndex)
{
    // An index outside the list is ignored.
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= m_vWaypoints.size())
        return;
    m_vWaypoints.erase(m_vWaypoints.begin() + nIndex);
    RenumberAlternation();
}

void CWaypoints::RenumberAlternation()
{
    // Flags run 1, 0, 1, ... from the first waypoint.
    int nFlag = 1;
    for (CWaypoint& waypoint : m_vWaypoints) {
        waypoint.m_nAlternate = nFlag;
        nFlag = 1 - nFlag;
    }
}

bool CWaypoints::AddWaypoints(const COrvoWaypoints* pOrvo, const CWaypointScales* pScales)
{
    if (pOrvo == nullptr)
        return false;
    bool bAdded = false;
    // Raw waypoints are appended in the aligner's order, after any existing waypoints and without
    // sorting. A negative value skips that waypoint.
    for (unsigned i = 0; i < pOrvo->GetCount(); ++i) {
        int nDub = -1, nGuide = -1;
        pOrvo->GetRawWaypoint(i, &nDub, &nGuide);
        if (nDub < 0 || nGuide < 0)
            continue;
        CWaypoint waypoint;
        // With a Dub low of 1000, raw 250 gives sample 1250, which is then clipped to the Dub
        // limits.
        waypoint.SetSample(Dub, Clip(Dub, m_nLow[Dub] + static_cast<uint64_t>(nDub)), pScales);
        waypoint.SetSample(Guide, Clip(Guide, m_nLow[Guide] + static_cast<uint64_t>(nGuide)),
                           pScales);
        m_vWaypoints.push_back(waypoint);
        bAdded = true;
    }
    RenumberAlternation();
    return bAdded;
}

void CWaypoints::UpdateOrvoWaypoints(COrvoWaypoints* pOrvo) const
{
    if (pOrvo == nullptr)
        return;
    // The aligner's list is cleared even when no waypoint follows.
    pOrvo->Clear();
    for (const CWaypoint& waypoint : m_vWaypoints) {
        // Samples below a track's lowest sample have no aligner frame.
        if (waypoint.m_nSample[Dub] < m_nLow[Dub] || waypoint.m_nSample[Guide] < m_nLow[Guide])
            continue;
        // The check above keeps these subtractions from wrapping. The result is capped at INT_MAX
        // before it is passed on.
        uint64_t nDub = waypoint.m_nSample[Dub] - m_nLow[Dub];
        uint64_t nGuide = waypoint.m_nSample[Guide] - m_nLow[Guide];
        pOrvo->AddWaypoint(ToInt(static_cast<int64_t>(std::min<uint64_t>(nDub, INT_MAX))),
                           ToInt(static_cast<int64_t>(std::min<uint64_t>(nGuide, INT_MAX))));
    }
}

int CWaypoints::GetWaypoint(int nTrack, int nPixel, int* pNext) const
{
    MIRRIN_ASSERT(nTrack == Guide || nTrack == Dub);
    for (std::size_t i = 0; i < m_vWaypoints.size(); ++i) {
        // Only a strictly greater pixel counts, so a waypoint exactly at nPixel is not returned.
        // The first match is taken, which relies on the pixels rising along the list.
        if (m_vWaypoints[i].m_nPixel[nTrack] > nPixel) {
            if (pNext)
                *pNext = m_vWaypoints[i].m_nPixel[nTrack];
            return static_cast<int>(i);
        }
    }
    if (pNext)
        *pNext = 0x7FFFFFFF;
    return -1;
}

void CWaypoints::RemoveFromProtectedBlocks(const CProtectedAreaMarkers* pProtected)
{
    if (pProtected == nullptr)
        return;
    std::size_t nBefore = m_vWaypoints.size();
    m_vWaypoints.erase(std::remove_if(m_vWaypoints.begin(), m_vWaypoints.end(),
                                      [pProtected](const CWaypoint& w) {
                                          // A non-negative InMarkerSample result counts as lying
                                          // in a protected area; only the Dub sample is tested.
                                          return pProtected->InMarkerSample(w.m_nSample[Dub]) >= 0;
                                      }),
                       m_vWaypoints.end());
    // The flags are renumbered only when something was removed.
    if (m_vWaypoints.size() != nBefore)
        RenumberAlternation();
}

void CWaypoints::Rescale(const CWaypointScales* pScales)
{
    for (CWaypoint& waypoint : m_vWaypoints) {
        // Setting each sample to itself recomputes its pixel and leaves the sample unchanged.
        waypoint.SetSample(Guide, waypoint.m_nSample[Guide], pScales);
        waypoint.SetSample(Dub, waypoint.m_nSample[Dub], pScales);
    }
}

void CWaypoints::Swap()
{
    // The limits are swapped together with the samples, so Clip still applies to the right track.
    std::swap(m_nLow[Guide], m_nLow[Dub]);
    std::swap(m_nHigh[Guide], m_nHigh[Dub]);
    for (CWaypoint& waypoint : m_vWaypoints)
        waypoint.Swap();
}

// Pixels are not compared, only the samples, the alternation flags, the limits and the count.
bool CWaypoints::operator!=(const CWaypoints& other) const
{
    if (m_vWaypoints.size() != other.m_vWaypoints.size())
        return true;
    for (int t = 0; t < 2; ++t) {
        if (m_nLow[t] != other.m_nLow[t] || m_nHigh[t] != other.m_nHigh[t])
            return true;
    }
    for (std::size_t i = 0; i < m_vWaypoints.size(); ++i) {
        const CWaypoint& a = m_vWaypoints[i];
        const CWaypoint& b = other.m_vWaypoints[i];
        if (a.m_nSample[Guide] != b.m_nSample[Guide] || a.m_nSample[Dub] != b.m_nSample[Dub] ||
            a.m_nAlternate != b.m_nAlternate)
            return true;
    }
    return false;
}
