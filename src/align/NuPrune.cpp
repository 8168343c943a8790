// NuPrune.cpp - beam pruning. One instance, one thread.
#include "align/NuPrune.h"

namespace {

// Beam settings from init_prune. nSpare is stored but never read.
struct prune_state {
    int nSpare = 100;
    int nBeam = 800;
};

prune_state s_Prune;

} // namespace

void init_prune(int nSpare, int nBeam)
{
    s_Prune.nSpare = nSpare;
    // A negative beam becomes 0. The best slot then lands exactly on 0 and stays active.
    s_Prune.nBeam = nBeam < 0 ? 0 : nBeam;
}

// Accepts the call and does nothing.
void init_bmlmts()
{}

int prune_beam()
{
    return s_Prune.nBeam;
}

int prune(zip_state* pState)
{
    int32_t* pCost = pState->pCost;
    int nCount = zip_span(pState->nWindowStart, pState->nWindowEnd);
    int j = pState->nWindowStart;
    int32_t nMin = kZipInactive;
    for (int k = 0; k < nCount; ++k, j = zip_next(j))
        if (pCost[j] < nMin)
            nMin = pCost[j];
    if (nMin == kZipInactive)
        return kStatusNoPath;
    // Computed in 64 bits so that adding the beam to the minimum cannot overflow. With a minimum
    // of 500 and a beam of 800, a cost of 500 becomes -800, and a cost of 1400 becomes 100 and
    // leaves the search.
    int64_t nShift = static_cast<int64_t>(nMin) + s_Prune.nBeam;
    j = pState->nWindowStart;
    for (int k = 0; k < nCount; ++k, j = zip_next(j)) {
        if (pCost[j] == kZipInactive)
            continue;
        int64_t n = pCost[j] - nShift;
        pCost[j] = n > 0 ? kZipInactive : static_cast<int32_t>(n);
    }
    return 0;
}

void bmlmts(zip_state* pState)
{
    const int32_t* pCost = pState->pCost;
    int nCount = zip_span(pState->nWindowStart, pState->nWindowEnd);
    int j = pState->nWindowStart;
    int k = 0;
    // Each scan stops one slot short of the window's length. With no active slot, the low limit
    // ends at the window's end and the high limit at its start.
    while (k < nCount - 1 && !zip_active(pCost[j])) {
        j = zip_next(j);
        ++k;
    }
    pState->nLowActive = j;
    j = pState->nWindowEnd;
    k = 0;
    while (k < nCount - 1 && !zip_active(pCost[j])) {
        j = zip_prev(j);
        ++k;
    }
    pState->nHighActive = j;
}
