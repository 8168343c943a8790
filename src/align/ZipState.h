// ZipState.h - the working memory of one frame-level search.
//
// The search keeps a ring of 1000 Dub slots (numbered 1..1000, after 1000 comes 1) and, for
// every slot, the path history over a ring of 1000 pending Guide columns (0..999). zipdtg makes
// all of it once per search, sized to these maxima, and hands this view of the locked arrays
// to the step, beam and emission modules; nothing is allocated per Guide frame. Used by one
// thread.
#pragma once

#include <cstdint>

const int kZipSlots = 1000;
const int kZipColumns = 1000;
const int32_t kZipInactive = 0x7FFFFFFF;
const int kZipMaxBands = 4;

// Dub frame classes (bits).
enum { kClassQuiet = 1, kClassActive = 2, kClassTransient = 4 };

// A slot is active when its cost is below 1.
inline bool zip_active(int32_t nCost)
{
    return nCost < 1;
}

// Slot arithmetic on the ring 1..1000.
inline int zip_slot(int nSlot)
{
    nSlot = (nSlot - 1) % kZipSlots;
    if (nSlot < 0)
        nSlot += kZipSlots;
    return nSlot + 1;
}
inline int zip_next(int nSlot)
{
    return nSlot == kZipSlots ? 1 : nSlot + 1;
}
inline int zip_prev(int nSlot)
{
    return nSlot == 1 ? kZipSlots : nSlot - 1;
}
// Number of slots from nFrom up to nTo, both included, going upward round the ring.
inline int zip_span(int nFrom, int nTo)
{
    return zip_slot(nTo - nFrom + 1);
}

inline int zip_column(int nColumn)
{
    nColumn %= kZipColumns;
    return nColumn < 0 ? nColumn + kZipColumns : nColumn;
}

struct zip_state {
    int nBands;

    // Per slot, indexed 1..1000 (element 0 unused).
    int32_t* pLevels; // B levels of slot j at pLevels[j * kZipMaxBands + b - 1]
    int32_t* pFrame;  // Dub frame number
    int32_t* pClass;  // class bits
    int32_t* pHoldCost;
    int32_t* pSkipCost;
    int32_t* pDistance; // distance to the current Guide frame
    int32_t* pCost;     // accumulated cost, kZipInactive when inactive
    bool* pHoldFlag;    // the slot's frame was held for the last Guide frame
    int32_t* pHistory;  // row j, column c at pHistory[j * kZipColumns + c]

    int32_t nGuide[kZipMaxBands]; // the current level-mapped Guide frame

    int nWindowStart; // first slot of the current window
    int nWindowEnd;   // last slot of the current window
    int nLowActive;   // lowest active slot (after the beam)
    int nHighActive;  // highest active slot (after the beam)

    int nOldestColumn;  // oldest column not yet written out
    int nCurrentColumn; // column of the current Guide frame
    int nPending;       // columns not yet written out

    int nDubCounter;  // next Dub frame to load
    int nLastDubSlot; // slot of the last Dub frame once loaded, else 0
    int nLastDubSlotBelow;

    int32_t* HistoryRow(int nSlot) { return pHistory + static_cast<long>(nSlot) * kZipColumns; }
    int32_t* Levels(int nSlot) { return pLevels + nSlot * kZipMaxBands; }
};
