// Waypoints: pairs of a Guide position and a Dub position that the alignment must map
// onto each other, kept in non-decreasing order on both tracks, with their pixels for
// drawing. Positions are called samples; the owner chooses the unit. The list converts
// to and from the aligner's waypoint list (COrvoWaypoints). Used by one thread.
#pragma once

#include "align/AreaMarkers.h"

#include <cstdint>
#include <vector>

class COrvoWaypoints;
class CProtectedAreaMarkers;

enum WaypointTrack { Guide = 0, Dub = 1 };

// Samples are unsigned: a pixel left of the view converts back to 0.
class CWaypointScale : public TMarkerScale<uint64_t> {
public:
    using TMarkerScale<uint64_t>::TMarkerScale;
};

// One scale per track, Guide first.
class CWaypointScales {
public:
    // Copies the scale for the track; null restores the default scale.
    void SetTrack(int nTrack, const CWaypointScale* pScale);
    const CWaypointScale& GetTrack(int nTrack) const;
    int ToPixel(int nTrack, uint64_t nSample) const;
    uint64_t ToSample(int nTrack, int nPixel) const;

private:
    CWaypointScale m_Scales[2];
};

class CWaypoint {
public:
    CWaypoint() = default;

    // Sets the track's sample and its pixel (0 without scales).
    void SetSample(int nTrack, uint64_t nSample, const CWaypointScales* pScales);
    // Sets the track's pixel and, with scales, the sample converted back.
    void SetPixel(int nTrack, int nPixel, const CWaypointScales* pScales);
    // Exchanges the Guide and Dub samples and pixels.
    void Swap();

    uint64_t GetSample(int nTrack) const;
    int GetPixel(int nTrack) const;

    uint64_t m_nSample[2] = {0, 0}; // Guide, Dub
    int m_nPixel[2] = {0, 0};       // Guide, Dub
    int m_nAlternate = 0;           // alternates the drawing of consecutive waypoints
};

class CWaypoints {
public:
    CWaypoints();

    // Lowest and highest allowed sample of a track (initially the whole range).
    void SetLimits(int nTrack, uint64_t nLow, uint64_t nHigh);
    uint64_t GetLow(int nTrack) const;
    uint64_t GetHigh(int nTrack) const;
    uint64_t Clip(int nTrack, uint64_t nSample) const;

    // Inserts a waypoint at the track's sample (limited to the track's limits) before the
    // first waypoint whose sample on that track is greater. Its sample on the other track
    // is the same value limited to lie between the neighbours' samples there (the other
    // track's limits where there is no neighbour), so both tracks stay in order. Returns
    // the index of the new waypoint.
    int AddWaypoint(int nTrack, uint64_t nSample, const CWaypointScales* pScales);
    // Removes the waypoint at nIndex (an index outside the list changes nothing) and
    // renumbers the alternation flags 1, 0, 1, 0, ...
    void DeleteWaypoint(int nIndex);
    void Clear() { m_vWaypoints.clear(); }

    // Appends one waypoint per raw aligner waypoint whose Dub and Guide values are both
    // >= 0, at the tracks' lowest samples plus those values (limited); true when any was
    // added.
    bool AddWaypoints(const COrvoWaypoints* pOrvo, const CWaypointScales* pScales);
    // Replaces the aligner's list by (Dub - Dub lowest, Guide - Guide lowest) of every
    // waypoint where both are >= 0.
    void UpdateOrvoWaypoints(COrvoWaypoints* pOrvo) const;

    // The first waypoint right of nPixel on the track: its index (-1 when none), its pixel
    // in *pNext (0x7FFFFFFF when none).
    int GetWaypoint(int nTrack, int nPixel, int* pNext) const;
    // Removes every waypoint whose Dub sample lies in a protected area.
    void RemoveFromProtectedBlocks(const CProtectedAreaMarkers* pProtected);

    // Recomputes every pixel (0 without scales).
    void Rescale(const CWaypointScales* pScales);
    // Exchanges the tracks' limits and every waypoint's tracks.
    void Swap();

    int GetCount() const { return static_cast<int>(m_vWaypoints.size()); }
    const CWaypoint& GetWaypointAt(int nIndex) const
    {
        return m_vWaypoints.at(static_cast<std::size_t>(nIndex));
    }

    // Different count, limits, or any waypoint's samples or alternation flag.
    bool operator!=(const CWaypoints& other) const;
    bool operator==(const CWaypoints& other) const { return !(*this != other); }

private:
    void RenumberAlternation();

    uint64_t m_nLow[2];  // Guide, Dub
    uint64_t m_nHigh[2]; // Guide, Dub
    std::vector<CWaypoint> m_vWaypoints;
};
