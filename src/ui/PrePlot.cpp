/*
 * Caches a trace's plot coordinates in blocks so that redraws and scrolling reuse earlier reads.
 * CPrePlotArray::ReadCoordinates first looks for a block covering x in its doubly linked list,
 * which is sorted by start. When none covers x, it evicts least recently used blocks past the byte
 * limit, places a new block between its neighbours and fills it through CPlotRead::Read. Every hit
 * or new block takes the next value of a per-array use counter as its stamp, and FreeOldest evicts
 * the block with the smallest stamp. A module-wide registry of up to five arrays lets MemoryAppeal
 * take the oldest block from each array in turn.
 */
#include "ui/PrePlot.h"

#include <algorithm>
#include <cmath>

namespace {

// The arrays in existence, for memory appeals; one module-wide registry used by one
// thread.
struct PlotArrayRegistry {
    CPrePlotArray* m_pArrays[CPrePlotArray::kRegistrySlots] = {};
    // Slot at which the next MemoryAppeal starts.
    int m_nLastFreed = 0;
};
// Zero-initialised before use; each CPrePlotArray enters itself in its constructor.
PlotArrayRegistry pPrePlotArrays;

} // namespace

CPrePlotBlock::CPrePlotBlock(double dStart, double dZoom) : m_dStart(dStart), m_dZoom(dZoom)
{}

int CPrePlotBlock::ReadCoordinates(double dX, int nPixels, PlotDataMode nMode, int** ppValues,
                                   int** ppXs, int** ppFlags)
{
    // A block covers x strictly between one zoom step before its start and its end: start 1000,
    // zoom 10 and extent 2000 accept x in (990, 3000). Without a values array there is nothing to
    // lock.
    if (dX <= m_dStart - m_dZoom || dX >= m_dStart + m_dExtent || !m_pValues)
        return 0;
    // Pixel column of x within the block, held at 0 for an x just before the start: x 1055 with
    // start 1000 and zoom 10 gives column 5.
    const int p0 = std::max(static_cast<int>((dX - m_dStart) / m_dZoom), 0);
    // The arrays are locked once per lock cycle. If the values cannot be locked, nothing is
    // returned and the block stays unlocked.
    if (!m_bLocked) {
        if (!m_pValues->Lock())
            return 0;
        if (m_pXs)
            m_pXs->Lock();
        if (m_pFlags)
            m_pFlags->Lock();
        m_bLocked = true;
    }
    int32_t* pValues = m_pValues->GetPtr();
    int32_t* pXs = m_pXs ? m_pXs->GetPtr() : nullptr;
    int32_t* pFlags = m_pFlags ? m_pFlags->GetPtr() : nullptr;
    if (ppXs)
        *ppXs = nullptr;
    if (ppFlags)
        *ppFlags = nullptr;
    // In envelope layout each column has two ints, so column p0 begins at 2*p0. Points mode
    // without an xs array falls back to this layout.
    if (nMode == pdmEnvelope || !pXs) {
        if (2 * p0 >= m_nCount)
            return 0;
        *ppValues = pValues + 2 * p0;
        if (ppFlags && pFlags)
            *ppFlags = pFlags + p0;
        // Count 400, p0 150 and 100 pixels give min(200, 100) = 100 ints.
        return std::min(2 * nPixels, m_nCount - 2 * p0);
    }
    // The scan takes xs in rising order. It steps back one point before the first one at or past
    // p0, so the line into the first column has its left end.
    int nFirst = 0;
    while (nFirst < m_nCount && pXs[nFirst] < p0)
        ++nFirst;
    nFirst = std::max(nFirst - 1, 0);
    int nEnd = nFirst;
    // Points up to column p0 + nPixels are included, so the segment leaving the last column is
    // drawn too.
    while (nEnd < m_nCount && pXs[nEnd] <= p0 + nPixels)
        ++nEnd;
    *ppValues = pValues + nFirst;
    if (ppXs)
        *ppXs = pXs + nFirst;
    if (ppFlags && pFlags)
        *ppFlags = pFlags + nFirst;
    return nEnd - nFirst;
}

void CPrePlotBlock::Unlock()
{
    if (!m_bLocked)
        return;
    m_pValues->Unlock();
    if (m_pXs)
        m_pXs->Unlock();
    if (m_pFlags)
        m_pFlags->Unlock();
    m_bLocked = false;
}

// Takes the first free registry slot. When all five are taken, m_nSlot stays -1 and MemoryAppeal
// never reaches this array.
CPrePlotArray::CPrePlotArray()
    : m_pHead(nullptr), m_dBlockZoom(1.0), m_dDataStart(0.0), m_dDataLength(0.0),
      m_dDefaultWidth(kBlockPixels), m_dMinimumWidth(kBlockPixels), m_nBlocks(0), m_nBytes(0),
      m_nMemoryLimit(kMemoryLimit), m_nUseCounter(0), m_nSlot(-1)
{
    for (int i = 0; i < kRegistrySlots; ++i) {
        if (!pPrePlotArrays.m_pArrays[i]) {
            pPrePlotArrays.m_pArrays[i] = this;
            m_nSlot = i;
            break;
        }
    }
}

CPrePlotArray::~CPrePlotArray()
{
    DeleteList();
    // The slot is cleared only while it still holds this array, since InitPlotArrayManager may
    // have emptied the registry.
    if (m_nSlot >= 0 && pPrePlotArrays.m_pArrays[m_nSlot] == this)
        pPrePlotArrays.m_pArrays[m_nSlot] = nullptr;
}

void CPrePlotArray::Attach(const CFilterFile* pFilter, int nChannel)
{
    DeleteList();
    CPlotRead::Attach(pFilter, nChannel);
    // Length in filter frames. Without a filter it is 0, so every read falls outside the data.
    m_dDataLength = pFilter ? pFilter->GetFrames() : 0.0;
}

void CPrePlotArray::Attach(const CPathFile* pPath, const CFilterFile* pFilter, int nChannel,
                           const CProtectedAreaMarkers* pMarkers, long nWindowStart,
                           long nWindowEnd)
{
    DeleteList();
    CPlotRead::Attach(pPath, pFilter, nChannel, pMarkers, nWindowStart, nWindowEnd);
    // The Aligned trace's length is counted in path entries.
    m_dDataLength = pPath ? pPath->GetEntries() : 0.0;
}

void CPrePlotArray::TestMode(double dLength)
{
    DeleteList();
    m_dDataLength = dLength;
    CPlotRead::Test();
}

void CPrePlotArray::Detach()
{
    DeleteList();
    CPlotRead::Detach();
    m_dDataLength = 0.0;
}

void CPrePlotArray::SetZoom(double dZoom)
{
    // Blocks hold pixel columns at their own zoom, so any new zoom discards them. The new block
    // width is 200 pixels' worth of data: zoom 10 gives 2000 units.
    if (dZoom == m_dBlockZoom && dZoom == GetZoom())
        return;
    DeleteList();
    m_dBlockZoom = dZoom;
    CPlotRead::SetZoom(dZoom);
    m_dDefaultWidth = kBlockPixels * dZoom;
    m_dMinimumWidth = kBlockPixels * dZoom;
}

void CPrePlotArray::SetYScale(short nPlotHeight, short nScaledHeight, long nRange)
{
    // The base returns true only when the scale actually changed.
    if (CPlotRead::SetYScale(nPlotHeight, nScaledHeight, nRange))
        DeleteList();
}

int CPrePlotArray::ReadCoordinates(double dX, int nPixels, int** ppValues, int** ppXs,
                                   int** ppFlags, CPrePlotBlock** ppBlock)
{
    *ppBlock = nullptr;
    *ppValues = nullptr;
    if (dX < m_dDataStart || dX >= m_dDataStart + m_dDataLength)
        return 0;
    const double z = GetZoom();
    CPrePlotBlock* pPrevious = nullptr;
    CPrePlotBlock* pNext = nullptr;
    // Because the list is sorted, the walk stops at the first block starting after x. pPrevious is
    // left as the last block before x.
    for (CPrePlotBlock* pBlock = m_pHead; pBlock; pBlock = pBlock->m_pNext) {
        if (pBlock->m_dStart - z < dX && dX < pBlock->m_dStart + pBlock->m_dExtent) {
            // The stamp is taken even when the read yields nothing, which keeps the block from
            // early eviction.
            pBlock->m_nStamp = m_nUseCounter++;
            const int n =
                pBlock->ReadCoordinates(dX, nPixels, GetDataMode(), ppValues, ppXs, ppFlags);
            if (n > 0)
                *ppBlock = pBlock;
            return n;
        }
        if (pBlock->m_dStart > dX) {
            pNext = pBlock;
            break;
        }
        pPrevious = pBlock;
    }

    // Eviction happens before the new block is read, so the block found next to x may be freed at
    // this point.
    CheckMemory();
    // The placement between neighbours keeps blocks apart and within the data: after the
    // previous block's end, ending at the next block's start when x is near it.
    if (pNext && (pNext->m_pPrevious != pPrevious))
        pPrevious = pNext->m_pPrevious;
    // With W 2000, x 5000, the next block starting at 6000 and the previous block ending at 4500:
    // dEnd is 6000, dStart is max(0, 4000) = 4000, then max(4000, 4500) = 4500, and the width is
    // 1500.
    const double W = m_dDefaultWidth;
    double dStart = dX;
    double dEnd = dX + W;
    if (pNext && dEnd > pNext->m_dStart) {
        dEnd = pNext->m_dStart;
        dStart = std::max(m_dDataStart, dEnd - W);
    }
    if (pPrevious)
        dStart = std::max(dStart, pPrevious->m_dStart + pPrevious->m_dExtent);
    // The start never passes x, so the new block always covers x.
    dStart = std::min(dStart, dX);
    dEnd = std::min(dEnd, m_dDataStart + m_dDataLength);
    const double dWidth = dEnd - dStart;
    // A width below one zoom step gives no pixel column.
    if (dWidth < z)
        return 0;
    // The read goes through the block's own ReadCoordinates, so a new block comes back locked
    // exactly like a cached hit.
    return CreateBlock(dStart, dWidth, nPixels, ppValues, ppXs, ppFlags, ppBlock) > 0
               ? (*ppBlock)->ReadCoordinates(dX, nPixels, GetDataMode(), ppValues, ppXs, ppFlags)
               : 0;
}

int CPrePlotArray::CreateBlock(double dX, double dWidth, int /*nPixels*/, int** /*ppValues*/,
                               int** /*ppXs*/, int** /*ppFlags*/, CPrePlotBlock** ppBlock)
{
    auto pBlock = std::make_unique<CPrePlotBlock>(dX, GetZoom());
    int2Vector* pValues = nullptr;
    int2Vector* pXs = nullptr;
    int2Vector* pFlags = nullptr;
    const long nSize =
        Read(dX, dWidth, &pValues, &pXs, &pFlags, &pBlock->m_dExtent, &pBlock->m_nCount);
    pBlock->m_pValues.reset(pValues);
    pBlock->m_pXs.reset(pXs);
    pBlock->m_pFlags.reset(pFlags);
    // The reader hands its arrays over locked.
    pBlock->m_bLocked = pValues != nullptr;
    // On an empty result the block is unlocked and dropped by the unique_ptr, and nothing is
    // counted.
    if (nSize <= 0 || pBlock->m_nCount <= 0) {
        pBlock->Unlock();
        return 0;
    }
    // The block is unlocked here; the read that follows in ReadCoordinates locks it again.
    pBlock->Unlock();
    pBlock->m_nSize = nSize;
    pBlock->m_nStamp = m_nUseCounter++;
    ++m_nBlocks;
    m_nBytes += nSize;
    *ppBlock = pBlock.get();
    // Ownership passes to the list.
    InsertBlock(pBlock.release());
    return 1;
}

void CPrePlotArray::InsertBlock(CPrePlotBlock* pBlock)
{
    CPrePlotBlock* pAfter = nullptr;
    CPrePlotBlock* pBefore = m_pHead;
    // The new block is placed after every block with an equal start, so equal starts keep their
    // order of insertion.
    while (pBefore && pBefore->m_dStart <= pBlock->m_dStart) {
        pAfter = pBefore;
        pBefore = pBefore->m_pNext;
    }
    pBlock->m_pPrevious = pAfter;
    pBlock->m_pNext = pBefore;
    if (pAfter)
        pAfter->m_pNext = pBlock;
    else
        m_pHead = pBlock;
    if (pBefore)
        pBefore->m_pPrevious = pBlock;
}

void CPrePlotArray::RemoveBlock(CPrePlotBlock* pBlock)
{
    if (pBlock->m_pPrevious)
        pBlock->m_pPrevious->m_pNext = pBlock->m_pNext;
    else
        m_pHead = pBlock->m_pNext;
    if (pBlock->m_pNext)
        pBlock->m_pNext->m_pPrevious = pBlock->m_pPrevious;
    m_nBytes -= pBlock->m_nSize;
    --m_nBlocks;
    // The block is unlocked before it is deleted.
    pBlock->Unlock();
    delete pBlock;
}

void CPrePlotArray::Unlock(CPrePlotBlock* pBlock)
{
    if (pBlock)
        pBlock->Unlock();
}

// A linear scan finds the smallest stamp; on a tie the earlier block in the list is taken.
long CPrePlotArray::FreeOldest()
{
    CPrePlotBlock* pOldest = nullptr;
    for (CPrePlotBlock* pBlock = m_pHead; pBlock; pBlock = pBlock->m_pNext) {
        if (!pOldest || pBlock->m_nStamp < pOldest->m_nStamp)
            pOldest = pBlock;
    }
    if (!pOldest)
        return 0;
    const long nSize = pOldest->m_nSize;
    RemoveBlock(pOldest);
    return nSize;
}

void CPrePlotArray::CheckMemory()
{
    // The head check ends the loop once the list is empty.
    while (m_nBytes > m_nMemoryLimit && m_pHead)
        FreeOldest();
}

void CPrePlotArray::DeleteList()
{
    while (m_pHead)
        RemoveBlock(m_pHead);
    m_nBytes = 0;
    m_nBlocks = 0;
}

void InitPlotArrayManager()
{
    // Forgets every registered array without touching the arrays themselves.
    pPrePlotArrays = PlotArrayRegistry();
}

long MemoryAppeal(long nBytes)
{
    const int nSlots = CPrePlotArray::kRegistrySlots;
    // A request of 0 frees nothing and only sets the next starting slot.
    if (nBytes == 0) {
        pPrePlotArrays.m_nLastFreed = 1;
        return 0;
    }
    long nFreed = 0;
    // The starting slot is kept within 0..4.
    int nSlot = std::min(std::max(pPrePlotArrays.m_nLastFreed, 0), nSlots - 1);
    int nLastVisited = nSlot;
    // The first pass may start part-way; only a whole pass that frees nothing ends the
    // appeal short of its request.
    bool bWholePass = nSlot == 0;
    for (;;) {
        long nPass = 0;
        // The first pass runs from the starting slot to the end; later passes run from slot 0.
        // Each pass frees at most one block per array.
        for (; nSlot < nSlots && nFreed < nBytes; ++nSlot) {
            nLastVisited = nSlot;
            if (CPrePlotArray* pArray = pPrePlotArrays.m_pArrays[nSlot]) {
                const long n = pArray->FreeOldest();
                nPass += n;
                nFreed += n;
            }
        }
        if (nFreed >= nBytes || (bWholePass && nPass == 0))
            break;
        nSlot = 0;
        bWholePass = true;
    }
    // The next appeal starts two slots after the last one visited, or at 0 past slot 4: a last
    // slot of 2 gives 4, and a last slot of 3 gives 0.
    const int nNext = nLastVisited + 2;
    pPrePlotArrays.m_nLastFreed = nNext > nSlots - 1 ? 0 : nNext;
    return nFreed;
}
