// ZipStep.cpp - one Guide frame of the search. One instance, one thread.
#include "align/ZipStep.h"

#include <cstring>

namespace {

struct step_state {
    int nOption = 0;
};

step_state s_Step;

// These record which neighbour gave a slot its best cost for the current Guide frame.
enum { kFromNone, kFromHold, kFromDiagonal, kFromSkip };

// Copies the pending columns before the current one from row nFrom to row nTo.
void CopyPending(zip_state* pState, int nFrom, int nTo)
{
    // Only the columns before the current one are copied, starting at the oldest and wrapping
    // after column 999. For example, oldest 995 with 8 pending copies 995..999, then 0..1.
    int nCount = pState->nPending - 1;
    if (nCount <= 0)
        return;
    const int32_t* pSource = pState->HistoryRow(nFrom);
    int32_t* pDest = pState->HistoryRow(nTo);
    int nStart = pState->nOldestColumn;
    int nFirst = nCount;
    if (nStart + nFirst > kZipColumns)
        nFirst = kZipColumns - nStart;
    std::memcpy(pDest + nStart, pSource + nStart, sizeof(int32_t) * nFirst);
    if (nCount > nFirst)
        std::memcpy(pDest, pSource, sizeof(int32_t) * (nCount - nFirst));
}

} // namespace

void init_step(int nOption)
{
    s_Step.nOption = nOption;
}

void ZipStep(const ZipStepArgs& args)
{
    zip_state* pState = args.pState;
    int32_t* pCost = pState->pCost;
    int j = args.nSlot;
    int j1 = zip_prev(j);
    int j2 = zip_prev(j1);
    int nClass = pState->pClass[j];
    int64_t nDistance = pState->pDistance[j];

    int64_t nBest = kZipInactive;
    int nFrom = kFromNone;

    // Hold: an active frame already held once may not be held again.
    if ((nClass & kClassActive) && pState->pHoldFlag[j]) {
        pState->pHoldFlag[j] = false;
    } else if (zip_active(pCost[j]) && !(nClass & kClassTransient)) {
        nBest = static_cast<int64_t>(pCost[j]) + nDistance + pState->pHoldCost[j];
        nFrom = kFromHold;
    }
    // Because each comparison uses <=, ties go to the later candidate: diagonal beats hold, and
    // skip beats both.
    if (!args.bFirstSlot && zip_active(pCost[j1])) {
        int64_t n = static_cast<int64_t>(pCost[j1]) + nDistance;
        if (n <= nBest) {
            nBest = n;
            nFrom = kFromDiagonal;
        }
    }
    // A transient frame can be reached only by the diagonal, never by a hold or a skip.
    if (!args.bFirstSlot && !args.bSecondSlot && !(nClass & kClassTransient) &&
        zip_active(pCost[j2])) {
        int64_t n = static_cast<int64_t>(pCost[j2]) + nDistance + pState->pSkipCost[j];
        if (n <= nBest) {
            nBest = n;
            nFrom = kFromSkip;
        }
    }

    if (nFrom == kFromNone || nBest >= kZipInactive) {
        pCost[j] = kZipInactive;
        return;
    }
    pCost[j] = static_cast<int32_t>(nBest);
    // A hold keeps the slot's own history row, so no copy is needed.
    if (nFrom == kFromHold)
        pState->pHoldFlag[j] = (nClass & kClassActive) != 0;
    else
        CopyPending(pState, nFrom == kFromDiagonal ? j1 : j2, j);
    int32_t nFrame = pState->pFrame[j];
    // Frames of the active class are stored positive and all others negated.
    pState->HistoryRow(j)[pState->nCurrentColumn] = (nClass & kClassActive) ? nFrame : -nFrame;
}

void step(zip_state* pState)
{
    int nStart = pState->nWindowStart;
    int nCount = zip_span(nStart, pState->nWindowEnd);
    int nSecond = zip_next(nStart);
    ZipStepArgs args{pState, pState->nWindowEnd, false, false};
    // Slots are visited from the window's top downward, so each slot reads its two lower
    // neighbours' costs before they are updated for this Guide frame.
    for (int k = 0; k < nCount; ++k) {
        args.bFirstSlot = args.nSlot == nStart;
        // In a one-slot window the single slot counts as first, not second.
        args.bSecondSlot = args.nSlot == nSecond && nCount > 1;
        ZipStep(args);
        args.nSlot = zip_prev(args.nSlot);
    }
}
