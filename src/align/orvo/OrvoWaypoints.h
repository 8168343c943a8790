// OrvoWaypoints.h - waypoints, aligned regions and protected regions that constrain the alternative
// aligner's path.
//
// All values are filter frames (10 ms, counted from 0 at the start of the analysed selection). The
// lists keep raw frames; the aligner trims leading background from both signals and sets the Dub
// and Guide offsets, and the trimmed queries subtract them. Lists are used by one thread.
#pragma once

#include <vector>

// Per-Guide-frame voice map given by the caller of the alignment driver: 0 = silent, non-zero =
// voice, 2 = the start mark.
struct GuideMap {
    std::vector<int> m_vValues;
};

struct COrvoWaypoint {
    int m_nGuide;
    int m_nDub;
};

class COrvoWaypoints {
public:
    COrvoWaypoints() = default;

    void Clear();
    void AddWaypoint(int nDub, int nGuide);
    // Trimmed pair: Dub = max(raw - Dub offset, -1); Guide = raw - Guide offset, -1 when negative.
    // Past the end both are -1.
    void GetWaypoint(unsigned nIndex, int* pDub, int* pGuide) const;
    void GetRawWaypoint(unsigned nIndex, int* pDub, int* pGuide) const;
    unsigned GetCount() const { return static_cast<unsigned>(m_vWaypoints.size()); }
    bool IsEmpty() const { return m_vWaypoints.empty(); }

    void SetOffsets(int nDubOffset, int nGuideOffset);
    int GetDubOffset() const { return m_nDubOffset; }
    int GetGuideOffset() const { return m_nGuideOffset; }

private:
    std::vector<COrvoWaypoint> m_vWaypoints; // insertion order, never sorted
    int m_nDubOffset = 0;
    int m_nGuideOffset = 0;
};

struct COrvoAlignedRegion {
    int m_nDubStart; // Dub frames, end exclusive
    int m_nDubEnd;
    int m_nGuideStart; // -1 for a protected region
    int m_nGuideEnd;
    int m_nProtected; // 1 for a protected region
};

class COrvoAlignedRegions {
public:
    COrvoAlignedRegions() = default;

    void Clear(); // the has-aligned-regions flag is left as it is
    void AddAlignedRegion(int nDubStart, int nDubEnd, int nGuideStart, int nGuideEnd);
    void AddProtectedRegion(int nDubStart, int nDubEnd);
    // Values less their offsets, each clamped at 0; -1 for all four past the end.
    void GetAlignedRegion(unsigned nIndex, int* pDubStart, int* pDubEnd, int* pGuideStart,
                          int* pGuideEnd) const;
    void GetRawRegion(unsigned nIndex, int* pDubStart, int* pDubEnd, int* pGuideStart,
                      int* pGuideEnd) const;
    unsigned GetCount() const { return static_cast<unsigned>(m_vRegions.size()); }
    // True while the list holds an aligned (not protected) region.
    bool HasAlignedRegions() const;
    // Set by AddAlignedRegion and kept by Clear.
    bool GetHasAlignedRegionsFlag() const { return m_bHasAlignedRegions; }

    // False when the (trimmed) Dub frame must not be matched spectrally.
    bool CheckDub(int nDubFrame) const;
    // The trimmed Dub frame pinned to the (trimmed) Guide frame, -1 when none.
    int CheckGuideForStartorEndOfRegion(int nGuideFrame) const;

    void SetOffsets(int nDubOffset, int nGuideOffset);
    int GetDubOffset() const { return m_nDubOffset; }
    int GetGuideOffset() const { return m_nGuideOffset; }

private:
    int m_nDubOffset = 0;
    int m_nGuideOffset = 0;
    bool m_bHasAlignedRegions = false;
    std::vector<COrvoAlignedRegion> m_vRegions;
};

struct COrvoProtectedRegion {
    int m_nEnd;
    int m_nStart;
};

class COrvoProtectedRegions {
public:
    COrvoProtectedRegions() = default;

    void Clear();
    void AddRegion(int nStart, int nEnd);
    // Values less the offset, clamped at 0; returns 0, or -1 with both -1 past the end.
    int GetProtectedRegion(unsigned nIndex, int* pStart, int* pEnd) const;
    // Stored values clamped at 0; returns 0, or -1 with both -1 past the end.
    int GetRawRegion(unsigned nIndex, int* pStart, int* pEnd) const;
    bool CheckDub(int nDubFrame) const;
    unsigned GetCount() const { return static_cast<unsigned>(m_vRegions.size()); }

    void SetDubOffset(int nDubOffset) { m_nDubOffset = nDubOffset; }
    int GetDubOffset() const { return m_nDubOffset; }

private:
    std::vector<COrvoProtectedRegion> m_vRegions;
    int m_nDubOffset = 0;
};
