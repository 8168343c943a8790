// PATHIO.cpp - path emission. One instance, one thread.
#include "align/PATHIO.h"

#include "foundation/Vectors.h"

#include <cstdlib>

namespace {

struct pathio_state {
    int nDubFrames = 0;
    int nPosition = 1;
    int nSilenceRun = 5;
    int nSpare = 0;
    unsigned char nSilenceOption = 0;
    int nRing = kZipColumns;
    // Frame of the last value written (as a Dub frame number), the reference of a quiet run
    // that reaches back past the pending columns.
    int nLastFrame = 0;
};

pathio_state s_PathIO;

int NextColumn(int nColumn)
{
    return nColumn + 1 == kZipColumns ? 0 : nColumn + 1;
}

// Drops every slot of the window except nKeep.
void DropOthers(zip_state* pState, int nKeep)
{
    int j = pState->nWindowStart;
    int nCount = zip_span(pState->nWindowStart, pState->nWindowEnd);
    for (int k = 0; k < nCount; ++k, j = zip_next(j))
        if (j != nKeep)
            pState->pCost[j] = kZipInactive;
}

} // namespace

void init_DumpPath(int nDubFrames)
{
    s_PathIO.nDubFrames = nDubFrames;
    s_PathIO.nPosition = 1;
}

void init_prnsil(int nRun, int nSpare, unsigned char nOption)
{
    s_PathIO.nSilenceRun = nRun < 1 ? 1 : nRun;
    s_PathIO.nSpare = nSpare;
    s_PathIO.nSilenceOption = nOption;
}

void init_psub2(int nRing)
{
    s_PathIO.nRing = nRing > 0 && nRing <= kZipColumns ? nRing : kZipColumns;
}

void set_DumpPath(int nStartFrame)
{
    s_PathIO.nPosition = 1;
    s_PathIO.nLastFrame = nStartFrame;
}

int DumpPath(int nValue, int* pPending, int2Vector* pPath)
{
    MIRRIN_ASSERT(pPath->GetLow() == 0 && pPath->GetHigh() >= kPathVectorHigh);
    int32_t* pData = pPath->GetPtr();
    int nPosition = s_PathIO.nPosition;
    int nStatus = 0;
    if (nValue == -1) {
        pData[nPosition] = -1;
        pData[0] = nPosition;
    } else {
        int a = std::abs(nValue);
        s_PathIO.nLastFrame = a;
        if (a < s_PathIO.nDubFrames) {
            pData[nPosition] = a - 1;
        } else {
            pData[nPosition] = a;
            nStatus = kStatusPathReachedEnd;
        }
    }
    s_PathIO.nPosition = nPosition == kPathVectorHigh ? 1 : nPosition + 1;
    --*pPending;
    return nStatus;
}

int iloscr(const zip_state* pState)
{
    int nBest = pState->nWindowStart;
    int32_t nBestCost = kZipInactive;
    int j = pState->nWindowStart;
    int nCount = zip_span(pState->nWindowStart, pState->nWindowEnd);
    for (int k = 0; k < nCount; ++k, j = zip_next(j)) {
        if (pState->pCost[j] <= nBestCost) {
            nBestCost = pState->pCost[j];
            nBest = j;
        }
    }
    return nBest;
}

int psub1(zip_state* pState, int2Vector* pPath)
{
    int nStatus = 0;
    bool bWritten = false;
    while (pState->nOldestColumn != pState->nCurrentColumn) {
        int nColumn = pState->nOldestColumn;
        int32_t nLow = pState->HistoryRow(pState->nLowActive)[nColumn];
        int32_t nHigh = pState->HistoryRow(pState->nHighActive)[nColumn];
        if (nLow != nHigh)
            break;
        nStatus = DumpPath(nLow, &pState->nPending, pPath);
        pState->nOldestColumn = NextColumn(nColumn);
        bWritten = true;
        if (nStatus != 0)
            return nStatus;
    }
    if (bWritten || pState->nPending < s_PathIO.nRing)
        return 0;

    // The column ring is full: decide the oldest column for the best slot and drop every
    // slot that disagrees with it.
    int nColumn = pState->nOldestColumn;
    int32_t nValue = pState->HistoryRow(iloscr(pState))[nColumn];
    nStatus = DumpPath(nValue, &pState->nPending, pPath);
    pState->nOldestColumn = NextColumn(nColumn);
    int j = pState->nWindowStart;
    int nCount = zip_span(pState->nWindowStart, pState->nWindowEnd);
    for (int k = 0; k < nCount; ++k, j = zip_next(j))
        if (zip_active(pState->pCost[j]) && pState->HistoryRow(j)[nColumn] != nValue)
            pState->pCost[j] = kZipInactive;
    // The best slot agrees with itself, so the window keeps at least one active slot.
    int nLow = pState->nWindowStart;
    while (!zip_active(pState->pCost[nLow]))
        nLow = zip_next(nLow);
    int nHigh = pState->nWindowEnd;
    while (!zip_active(pState->pCost[nHigh]))
        nHigh = zip_prev(nHigh);
    pState->nLowActive = nLow;
    pState->nHighActive = nHigh;
    return nStatus;
}

int selpth(zip_state* pState, int2Vector* pPath)
{
    int nBest = iloscr(pState);
    DropOthers(pState, nBest);
    pState->pCost[nBest] = 0;
    pState->nWindowStart = pState->nWindowEnd = nBest;
    pState->nLowActive = pState->nHighActive = nBest;
    const int32_t* pRow = pState->HistoryRow(nBest);
    while (pState->nOldestColumn != pState->nCurrentColumn) {
        int nColumn = pState->nOldestColumn;
        pState->nOldestColumn = NextColumn(nColumn);
        int nStatus = DumpPath(pRow[nColumn], &pState->nPending, pPath);
        if (nStatus != 0)
            return nStatus;
    }
    return 0;
}

int prnsil(zip_state* pState, int2Vector* pPath)
{
    int nRun = s_PathIO.nSilenceRun;
    int nPending = pState->nPending;
    if (nPending <= nRun)
        return 0;
    int c = pState->nCurrentColumn;
    const int32_t* pLow = pState->HistoryRow(pState->nLowActive);
    int32_t v = pLow[c];
    if (v >= 0 || pLow[zip_column(c - nRun)] != v)
        return 0;

    // Length of the quiet hold, counting back over the pending columns.
    int r = 1;
    int nColumn = c;
    while (r < nPending) {
        nColumn = zip_column(nColumn - 1);
        if (pLow[nColumn] != v)
            break;
        ++r;
    }

    // How far the highest slot advanced over the same Guide frames. When the hold covers
    // every pending column, the frame before it is the one last written out.
    const int32_t* pHigh = pState->HistoryRow(pState->nHighActive);
    int nNow = std::abs(pHigh[c]);
    int nBefore = r < nPending ? std::abs(pHigh[zip_column(c - r)]) : s_PathIO.nLastFrame;
    int nLimit = s_PathIO.nSilenceOption ? 4 * r - r / 2 - r / 4 : 2 * r - r / 4;
    if (nNow - nBefore >= nLimit)
        return selpth(pState, pPath);
    return 0;
}

int psub2(zip_state* pState, int2Vector* pPath)
{
    const int32_t* pRow = pState->HistoryRow(iloscr(pState));
    int nCount = pState->nPending;
    for (int k = 0; k < nCount; ++k) {
        int nColumn = pState->nOldestColumn;
        pState->nOldestColumn = NextColumn(nColumn);
        // The last Dub frame may be written several times here; its status is not a failure.
        DumpPath(pRow[nColumn], &pState->nPending, pPath);
    }
    return DumpPath(-1, &pState->nPending, pPath);
}

void izero(int2Vector* pVector)
{
    int32_t* pData = pVector->GetPtr();
    for (int i = 0; i < pVector->GetCount(); ++i)
        pData[i] = 0;
}

void ZeroDumpPath(int2Vector* pPath, bool bMinusOne)
{
    int32_t* pData = pPath->GetPtr();
    for (int i = 0; i < pPath->GetCount(); ++i)
        pData[i] = bMinusOne ? -1 : 0;
}
