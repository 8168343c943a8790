// OrvoWaypoints.cpp - waypoint and region lists of the alternative aligner.
#include "align/orvo/OrvoWaypoints.h"

#include <algorithm>

void COrvoWaypoints::Clear()
{
    m_vWaypoints.clear();
}

void COrvoWaypoints::AddWaypoint(int nDub, int nGuide)
{
    // Arguments come Dub first, but the record stores Guide first; both are kept raw and the
    // offsets apply only when reading.
    m_vWaypoints.push_back(COrvoWaypoint{nGuide, nDub});
}

void COrvoWaypoints::GetWaypoint(unsigned nIndex, int* pDub, int* pGuide) const
{
    if (nIndex >= m_vWaypoints.size()) {
        *pDub = -1;
        *pGuide = -1;
        return;
    }
    // Trimmed values: with Dub offset 65, a raw Dub 40 gives max(-25, -1) = -1, so a frame trimmed
    // away reads as -1, the same as an index past the end; a raw Guide 10 with Guide offset 5
    // gives 5.
    const COrvoWaypoint& w = m_vWaypoints[nIndex];
    *pDub = std::max(w.m_nDub - m_nDubOffset, -1);
    const int nGuide = w.m_nGuide - m_nGuideOffset;
    *pGuide = nGuide < 0 ? -1 : nGuide;
}

// Raw values ignore the offsets, so they do not change when SetOffsets is called again for a later
// alignment.
void COrvoWaypoints::GetRawWaypoint(unsigned nIndex, int* pDub, int* pGuide) const
{
    if (nIndex >= m_vWaypoints.size()) {
        *pDub = -1;
        *pGuide = -1;
        return;
    }
    *pDub = m_vWaypoints[nIndex].m_nDub;
    *pGuide = m_vWaypoints[nIndex].m_nGuide;
}

void COrvoWaypoints::SetOffsets(int nDubOffset, int nGuideOffset)
{
    // Only later reads and checks see the new offsets; the stored entries never change.
    m_nDubOffset = nDubOffset;
    m_nGuideOffset = nGuideOffset;
}

void COrvoAlignedRegions::Clear()
{
    m_vRegions.clear();
}

void COrvoAlignedRegions::AddAlignedRegion(int nDubStart, int nDubEnd, int nGuideStart,
                                           int nGuideEnd)
{
    // m_nProtected 0 marks the entry as aligned, which is what HasAlignedRegions and CheckDub test
    // for.
    m_vRegions.push_back(COrvoAlignedRegion{nDubStart, nDubEnd, nGuideStart, nGuideEnd, 0});
    m_bHasAlignedRegions = true;
}

void COrvoAlignedRegions::AddProtectedRegion(int nDubStart, int nDubEnd)
{
    // Guide values of -1 and m_nProtected 1 keep this entry out of the Guide lookup and make
    // CheckDub return false inside it.
    m_vRegions.push_back(COrvoAlignedRegion{nDubStart, nDubEnd, -1, -1, 1});
}

void COrvoAlignedRegions::GetAlignedRegion(unsigned nIndex, int* pDubStart, int* pDubEnd,
                                           int* pGuideStart, int* pGuideEnd) const
{
    if (nIndex >= m_vRegions.size()) {
        *pDubStart = *pDubEnd = *pGuideStart = *pGuideEnd = -1;
        return;
    }
    // Each value is clamped at 0, so a protected entry's -1 Guide values read as 0 here, while
    // GetRawRegion returns them as -1.
    const COrvoAlignedRegion& r = m_vRegions[nIndex];
    *pDubStart = std::max(r.m_nDubStart - m_nDubOffset, 0);
    *pDubEnd = std::max(r.m_nDubEnd - m_nDubOffset, 0);
    *pGuideStart = std::max(r.m_nGuideStart - m_nGuideOffset, 0);
    *pGuideEnd = std::max(r.m_nGuideEnd - m_nGuideOffset, 0);
}

void COrvoAlignedRegions::GetRawRegion(unsigned nIndex, int* pDubStart, int* pDubEnd,
                                       int* pGuideStart, int* pGuideEnd) const
{
    if (nIndex >= m_vRegions.size()) {
        *pDubStart = *pDubEnd = *pGuideStart = *pGuideEnd = -1;
        return;
    }
    const COrvoAlignedRegion& r = m_vRegions[nIndex];
    *pDubStart = r.m_nDubStart;
    *pDubEnd = r.m_nDubEnd;
    *pGuideStart = r.m_nGuideStart;
    *pGuideEnd = r.m_nGuideEnd;
}

bool COrvoAlignedRegions::HasAlignedRegions() const
{
    // The list's content decides, not the flag: a cleared list restricts nothing.
    for (const COrvoAlignedRegion& r : m_vRegions)
        if (r.m_nProtected == 0)
            return true;
    return false;
}

bool COrvoAlignedRegions::CheckDub(int nDubFrame) const
{
    const int d = nDubFrame + m_nDubOffset;
    // Regions are scanned in insertion order and the first one holding the frame decides, so where
    // an aligned and a protected region overlap, the one added first wins. The end is exclusive: a
    // region 10..20 holds frames 10 to 19.
    for (const COrvoAlignedRegion& r : m_vRegions)
        if (r.m_nDubStart <= d && d < r.m_nDubEnd)
            return r.m_nProtected == 0;
    // Outside every region the Dub is matched only when nothing restricts matching to aligned
    // regions.
    return !HasAlignedRegions();
}

int COrvoAlignedRegions::CheckGuideForStartorEndOfRegion(int nGuideFrame) const
{
    const int g = nGuideFrame + m_nGuideOffset;
    for (const COrvoAlignedRegion& r : m_vRegions) {
        if (r.m_nProtected != 0) // its Guide values are -1 placeholders, never a Guide frame
            continue;
        // Within one region the start is tested before the end, and across regions the first match
        // wins. Example: Guide offset 5, Dub offset 30, region Dub 100..200 Guide 80..170; trimmed
        // Guide 75 gives g = 80 and returns 70.
        if (r.m_nGuideStart == g && r.m_nDubStart >= 0)
            return r.m_nDubStart - m_nDubOffset;
        if (r.m_nGuideEnd == g && r.m_nDubEnd >= 0)
            return r.m_nDubEnd - m_nDubOffset;
    }
    return -1;
}

void COrvoAlignedRegions::SetOffsets(int nDubOffset, int nGuideOffset)
{
    m_nDubOffset = nDubOffset;
    m_nGuideOffset = nGuideOffset;
}

void COrvoProtectedRegions::Clear()
{
    m_vRegions.clear();
}

void COrvoProtectedRegions::AddRegion(int nStart, int nEnd)
{
    // The struct declares its end field first, so the braces list nEnd before nStart.
    m_vRegions.push_back(COrvoProtectedRegion{nEnd, nStart});
}

// Example: a stored region 40..90 with Dub offset 65 reads as 0..25.
int COrvoProtectedRegions::GetProtectedRegion(unsigned nIndex, int* pStart, int* pEnd) const
{
    if (nIndex >= m_vRegions.size()) {
        *pStart = *pEnd = -1;
        return -1;
    }
    *pStart = std::max(m_vRegions[nIndex].m_nStart - m_nDubOffset, 0);
    *pEnd = std::max(m_vRegions[nIndex].m_nEnd - m_nDubOffset, 0);
    return 0;
}

int COrvoProtectedRegions::GetRawRegion(unsigned nIndex, int* pStart, int* pEnd) const
{
    if (nIndex >= m_vRegions.size()) {
        *pStart = *pEnd = -1;
        return -1;
    }
    *pStart = std::max(m_vRegions[nIndex].m_nStart, 0);
    *pEnd = std::max(m_vRegions[nIndex].m_nEnd, 0);
    return 0;
}

bool COrvoProtectedRegions::CheckDub(int nDubFrame) const
{
    const int d = nDubFrame + m_nDubOffset;
    // The end is exclusive; any region holding the frame is enough, so overlaps do not matter.
    for (const COrvoProtectedRegion& r : m_vRegions)
        if (r.m_nStart <= d && d < r.m_nEnd)
            return true;
    return false;
}
