// Zip.cpp - the search driver. One instance, one thread.
#include "align/Zip.h"

#include "align/DMEAS.h"
#include "align/FBIndex.h"
#include "align/Frame.h"
#include "align/NuPrune.h"
#include "align/PATHIO.h"
#include "align/Tas.h"
#include "align/ZipState.h"
#include "align/ZipStep.h"
#include "foundation/Status.h"
#include "foundation/Vectors.h"

#include <algorithm>

namespace {

// These are the settings stored by init_zipdtg and init_sstart and read by the search; the
// defaults hold only until those calls.
struct zipdtg_state {
    unsigned* pAux = nullptr;
    int nDubFrames = 0;
    int nSilenceRun = 5;
    int nStartSlots = 5;
    int nGuideFrames = 0;
    int nSpare = 2;
    // This is the number of ring slots filled before the first Guide frame; init_sstart keeps it
    // within 1..kZipSlots.
    int nSlots = kZipSlots;
};

// There is a single instance for the module, so every search reads the same settings.
zipdtg_state s_Zip;

// The working arrays of one search. Slot arrays are indexed 0..1000 so that slot numbers
// 1..1000 address them directly.
struct CZipMemory {
    int2Vector frame{0, kZipSlots};
    int2Vector cls{0, kZipSlots};
    int2Vector hold{0, kZipSlots};
    int2Vector skip{0, kZipSlots};
    int2Vector distance{0, kZipSlots};
    int2Vector cost{0, kZipSlots};
    BoolVector holdFlag{0, kZipSlots};
    int2Matrix levels{0, kZipSlots, 1, kZipMaxBands};
    // This array has one row per slot and one column per pending Guide frame, 1001 × 1000 entries,
    // and is the largest array here.
    int2Matrix history{0, kZipSlots, 0, kZipColumns - 1};
    bool bLocked = false;

    // Each Lock() is evaluated before the && with the earlier result, so every array is attempted
    // even after one fails. The destructor then unlocks exactly those that succeeded.
    bool Lock()
    {
        bLocked = frame.Lock();
        bLocked = cls.Lock() && bLocked;
        bLocked = hold.Lock() && bLocked;
        bLocked = skip.Lock() && bLocked;
        bLocked = distance.Lock() && bLocked;
        bLocked = cost.Lock() && bLocked;
        bLocked = holdFlag.Lock() && bLocked;
        bLocked = levels.Lock() && bLocked;
        bLocked = history.Lock() && bLocked;
        return bLocked;
    }

    ~CZipMemory()
    {
        // A lock that failed left its array unlocked; unlock only the ones that hold one.
        auto unlock = [](auto& array) {
            if (array.IsLocked())
                array.Unlock();
        };
        unlock(frame);
        unlock(cls);
        unlock(hold);
        unlock(skip);
        unlock(distance);
        unlock(cost);
        unlock(holdFlag);
        unlock(levels);
        unlock(history);
    }

    static long Bytes()
    {
        // The sum counts four bytes per int element and one per hold flag; for example, the six
        // slot vectors give 6 × 1001 × 4 = 24024 bytes.
        return 6L * (kZipSlots + 1) * 4 + (kZipSlots + 1) + (kZipSlots + 1) * kZipMaxBands * 4L +
               (kZipSlots + 1) * static_cast<long>(kZipColumns) * 4;
    }
};

// Loads the next Dub frame into slot nSlot; remembers where the last Dub frame went.
void LoadSlot(const int2Vector* pBuffer, zip_state* pState, int nSlot)
{
    // getdfr fills the slot and returns the frame number it loaded. The new slot starts inactive
    // until sstart or the step gives it a cost.
    int nFrame = getdfr(pBuffer, pState, nSlot);
    pState->pCost[nSlot] = kZipInactive;
    // When the last Dub frame is loaded, its slot and the one below it are kept so that Refill can
    // end the window there.
    if (nFrame == s_Zip.nDubFrames) {
        pState->nLastDubSlot = nSlot;
        pState->nLastDubSlotBelow = zip_prev(nSlot);
    }
}

bool DubFramesRemain()
{
    // getdfr_next is the next frame to be loaded, so this is false once the last Dub frame has
    // been loaded.
    return getdfr_next() <= s_Zip.nDubFrames;
}

// Kill and CostAt both wrap their slot argument, so callers may pass p - 1 or p - 2 across slot 1.
void Kill(zip_state* pState, int nSlot)
{
    pState->pCost[zip_slot(nSlot)] = kZipInactive;
}

int32_t CostAt(const zip_state* pState, int nSlot)
{
    return pState->pCost[zip_slot(nSlot)];
}

// Refills the ring below the window and settles where the window of this Guide frame starts
// (*pFill) and ends (*pTop). Returns false when no slot is active.
bool Refill(const int2Vector* pBuffer, zip_state* pState, int* pFill, int* pTop)
{
    int p = *pFill;
    int nTop = *pTop;
    // h is the highest active slot before this refill, and only the end-of-Dub check below uses
    // it.
    int h = pState->nHighActive;
    if (DubFramesRemain()) {
        // Each pass either loads a frame, stops, or drops a slot that the next pass reloads.
        for (int nGuard = 0; nGuard < 4 * kZipSlots; ++nGuard) {
            if (!zip_active(pState->pCost[p])) {
                if (!DubFramesRemain())
                    break;
                // Loading moves p upward, so the window's bottom rises past each freshly loaded
                // slot.
                LoadSlot(pBuffer, pState, p);
                p = zip_next(p);
                if (!DubFramesRemain())
                    break;
                continue;
            }
            // p is the bottom of the window. The window's top may have come round the ring
            // to meet it; then the two ends compete and the weaker gives way.
            int hEff = zip_slot(nTop - 2);
            // Here the top's highest slot sits two below p. For example, with p = 5 and nTop = 5,
            // slots 3 and 5 compete; if slot 5 costs no more, slots 4 and 3 are dropped and the
            // top becomes 4. Otherwise slots 5 and 4 go and the pass repeats.
            if (hEff == zip_slot(p - 2)) {
                if (CostAt(pState, p) <= CostAt(pState, p - 2)) {
                    Kill(pState, p - 1);
                    Kill(pState, p - 2);
                    nTop = zip_slot(p - 1);
                    break;
                }
                Kill(pState, p);
                Kill(pState, p - 1);
                continue;
            }
            // Here the top is one below p. If p-1 costs more than p, it is dropped, and p-2 too
            // unless it is cheaper than p. Otherwise p is dropped and the cheaper of p-1 and p+1
            // survives, with p-1 winning ties.
            if (hEff == zip_slot(p - 1)) {
                if (CostAt(pState, p - 1) > CostAt(pState, p)) {
                    Kill(pState, p - 1);
                    if (CostAt(pState, p - 2) >= CostAt(pState, p)) {
                        Kill(pState, p - 2);
                        nTop = zip_slot(p - 1);
                        break;
                    }
                    Kill(pState, p);
                    nTop = p;
                    continue;
                }
                Kill(pState, p);
                if (CostAt(pState, p - 1) > CostAt(pState, p + 1)) {
                    Kill(pState, p - 1);
                    nTop = p;
                } else {
                    Kill(pState, p + 1);
                }
                continue;
            }
            break;
        }
    }
    // p is moved up to the first active slot. A full lap without finding one means no candidate is
    // left, and the search ends with kStatusNoPath.
    if (!DubFramesRemain() || !zip_active(pState->pCost[p])) {
        int k = 0;
        while (k < kZipSlots && !zip_active(pState->pCost[p])) {
            p = zip_next(p);
            ++k;
        }
        if (k == kZipSlots)
            return false;
        // Above the last Dub frame the ring holds older frames: the window stops there.
        if (!DubFramesRemain() && pState->nLastDubSlot != 0 &&
            (h == pState->nLastDubSlot || h == pState->nLastDubSlotBelow))
            nTop = pState->nLastDubSlot;
    }
    *pFill = p;
    *pTop = nTop;
    return true;
}

} // namespace

void init_zipdtg(unsigned* pAux, int nDubFrames, int nSilenceRun, int nStartSlots, int nGuideFrames,
                 int nSpare)
{
    s_Zip.pAux = pAux;
    s_Zip.nDubFrames = nDubFrames;
    s_Zip.nSilenceRun = nSilenceRun;
    // For example, a start-slot value of 0 becomes 1 and 5000 becomes 1000.
    s_Zip.nStartSlots = std::min(std::max(nStartSlots, 1), kZipSlots);
    s_Zip.nGuideFrames = nGuideFrames;
    s_Zip.nSpare = nSpare;
}

void init_sstart(int nSlots, int nStartSlots)
{
    // A slot count outside 1..kZipSlots falls back to kZipSlots; for example, 0 or 2000 gives
    // 1000.
    s_Zip.nSlots = nSlots > 0 && nSlots <= kZipSlots ? nSlots : kZipSlots;
    s_Zip.nStartSlots = std::min(std::max(nStartSlots, 1), kZipSlots);
}

long zipdtg_memory_bytes()
{
    return CZipMemory::Bytes();
}

void sstart(zip_state* pState)
{
    // This runs after the first slots are loaded and overwrites the costs LoadSlot gave them.
    for (int j = 0; j <= kZipSlots; ++j) {
        pState->pCost[j] = kZipInactive;
        pState->pHoldFlag[j] = false;
    }
    std::fill(pState->pHistory, pState->pHistory + static_cast<long>(kZipSlots + 1) * kZipColumns,
              0);
    // Only slots that hold a frame may start the path.
    for (int j = 1; j <= s_Zip.nStartSlots; ++j)
        if (pState->pFrame[j] > 0)
            pState->pCost[j] = 0;
}

int zipdtg(int nDubStart, const int2Vector* pBuffer, const CTransientFile* pTransients,
           int nGuideStart, int2Vector* pPath)
{
    MIRRIN_ASSERT(pPath->GetLow() == 0 && pPath->GetHigh() >= kPathVectorHigh);
    // The working memory is made on each call and released on every return by the CZipMemory
    // destructor.
    CZipMemory memory;
    if (!memory.Lock())
        return kStatusNoMemory;

    zip_state state;
    state.nBands = 0;
    state.pLevels = memory.levels.GetPtr();
    state.pFrame = memory.frame.GetPtr();
    state.pClass = memory.cls.GetPtr();
    state.pHoldCost = memory.hold.GetPtr();
    state.pSkipCost = memory.skip.GetPtr();
    state.pDistance = memory.distance.GetPtr();
    state.pCost = memory.cost.GetPtr();
    state.pHoldFlag = memory.holdFlag.GetPtr();
    state.pHistory = memory.history.GetPtr();
    for (int32_t& n : state.nGuide)
        n = 1;
    state.nLastDubSlot = 0;
    state.nLastDubSlotBelow = 0;

    // Reset the emitter, the Dub reader and the activity history.
    set_DumpPath(nDubStart);
    set_getdfr(pBuffer, nDubStart, pTransients);
    // pFrame is cleared so that slots never loaded read 0, which sstart treats as holding no
    // frame.
    for (int j = 0; j <= kZipSlots; ++j)
        state.pFrame[j] = 0;

    // This fills slots 1..nSlots, or fewer when the Dub ends first.
    for (int j = 1; j <= s_Zip.nSlots && DubFramesRemain(); ++j)
        LoadSlot(pBuffer, &state, j);
    sstart(&state);

    state.nWindowStart = 1;
    state.nLowActive = 1;
    state.nHighActive = 1;
    // nHighActive ends at the highest active start slot, or stays 1 when none is active.
    for (int j = 1; j <= s_Zip.nStartSlots; ++j)
        if (zip_active(state.pCost[j]))
            state.nHighActive = j;
    state.nWindowEnd = state.nHighActive;
    state.nOldestColumn = zip_column(nGuideStart);
    state.nCurrentColumn = state.nOldestColumn;
    state.nPending = 0;
    state.nDubCounter = getdfr_next();

    int nGuidePos = fb_index(nGuideStart, 1, kGuideSignal);
    int nFill = 1;
    int nStatus = 0;
    for (int i = nGuideStart; i <= s_Zip.nGuideFrames; ++i) {
        if ((nStatus = checkabort()) != 0)
            break;
        state.nCurrentColumn = zip_column(i);
        ++state.nPending;

        // The window may reach two slots above the highest active one, because a candidate can
        // advance one frame or skip one per Guide frame.
        int nTop = zip_slot(state.nHighActive + 2);
        if (!Refill(pBuffer, &state, &nFill, &nTop)) {
            nStatus = kStatusNoPath;
            break;
        }
        state.nWindowStart = nFill;
        state.nWindowEnd = nTop;
        state.nDubCounter = getdfr_next();

        // The work for each Guide frame runs in this order: read the Guide frame, dsub, step,
        // prune, bmlmts, psub1. The first nonzero status ends the loop.
        getgfr(pBuffer, &nGuidePos, state.nGuide);
        dsub(&state);
        step(&state);
        if ((nStatus = prune(&state)) != 0)
            break;
        bmlmts(&state);
        if ((nStatus = psub1(&state, pPath)) != 0)
            break;
        // prnsil runs only once more than nSilenceRun columns are pending.
        if (state.nPending > s_Zip.nSilenceRun && (nStatus = prnsil(&state, pPath)) != 0)
            break;
    }
    // kStatusPathReachedEnd still lets psub2 finish the path, and psub2's status becomes the
    // result.
    if (nStatus == 0 || nStatus == kStatusPathReachedEnd)
        nStatus = psub2(&state, pPath);
    return nStatus;
}
