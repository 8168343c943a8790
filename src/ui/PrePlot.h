// The block cache of plot coordinates behind each trace.
//
// A CPrePlotArray reads a trace (CPlotRead) in blocks of about 200 pixels, keeps them in
// a list sorted by start and serves redraws and scrolling from them, so an unchanged view
// makes no file access. Blocks hold at most 102400 bytes per array; past that the least
// recently used block (by a per-array use stamp) is evicted before a new one is read.
// Attaching, detaching, a new zoom or a changed vertical scale discards every block.
// Coordinates handed out point into a block's locked arrays: the caller unlocks the block
// (Unlock) when it has drawn them, before the next call that may evict blocks.
//
// Up to five arrays register themselves so that a low-memory handler could reclaim cache
// memory from all of them (MemoryAppeal); nothing in the window calls it. Used by one
// thread.
#pragma once

#include "ui/PlotRead.h"

#include "datafiles/FiltFile.h"
#include "datafiles/PathFile.h"
#include "foundation/Vectors.h"

#include <memory>

class CPrePlotBlock {
public:
    CPrePlotBlock(double dStart, double dZoom);
    CPrePlotBlock(const CPrePlotBlock&) = delete;
    CPrePlotBlock& operator=(const CPrePlotBlock&) = delete;

    // Coordinates from x for up to nPixels columns: envelope mode gives pairs, points mode
    // values with their pixel xs. Returns the ints available at *ppValues (0 when x is
    // not within the block) and locks the arrays.
    int ReadCoordinates(double dX, int nPixels, PlotDataMode nMode, int** ppValues, int** ppXs,
                        int** ppFlags);
    void Unlock();

    CPrePlotBlock* m_pPrevious = nullptr;
    CPrePlotBlock* m_pNext = nullptr;
    double m_dStart;
    double m_dExtent = 0.0;
    double m_dZoom;
    int m_nCount = 0;
    int m_nStamp = 0;
    long m_nSize = 0;
    std::unique_ptr<int2Vector> m_pValues;
    std::unique_ptr<int2Vector> m_pXs;
    std::unique_ptr<int2Vector> m_pFlags;
    bool m_bLocked = false;
};

class CPrePlotArray : public CPlotRead {
public:
    static constexpr long kMemoryLimit = 102400;
    static constexpr double kBlockPixels = 200.0;
    enum { kRegistrySlots = 5 };

    CPrePlotArray();
    ~CPrePlotArray() override;

    void Attach(const CFilterFile* pFilter, int nChannel);
    void Attach(const CPathFile* pPath, const CFilterFile* pFilter, int nChannel,
                const CProtectedAreaMarkers* pMarkers, long nWindowStart, long nWindowEnd);
    void TestMode(double dLength);
    void Detach();
    void SetZoom(double dZoom);
    void SetYScale(short nPlotHeight, short nScaledHeight, long nRange);

    // Coordinates of the trace from x (data units) for up to nPixels columns, from the
    // cache or from a new block. Returns the ints at *ppValues, 0 when none (outside the
    // data, or nothing could be read). *ppBlock is the block to Unlock afterwards.
    int ReadCoordinates(double dX, int nPixels, int** ppValues, int** ppXs, int** ppFlags,
                        CPrePlotBlock** ppBlock);
    void Unlock(CPrePlotBlock* pBlock);

    // Evicts least recently used blocks while more than the limit is held.
    void CheckMemory();
    // Removes the least recently used block; the bytes freed (0 when there was none).
    long FreeOldest();
    void DeleteList();

    int GetBlockCount() const { return m_nBlocks; }
    long GetBytesHeld() const { return m_nBytes; }
    double GetDataLength() const { return m_dDataLength; }
    const CPrePlotBlock* GetFirstBlock() const { return m_pHead; }

private:
    int CreateBlock(double dX, double dWidth, int nPixels, int** ppValues, int** ppXs,
                    int** ppFlags, CPrePlotBlock** ppBlock);
    void InsertBlock(CPrePlotBlock* pBlock);
    void RemoveBlock(CPrePlotBlock* pBlock);

    CPrePlotBlock* m_pHead;
    double m_dBlockZoom;
    double m_dDataStart;
    double m_dDataLength;
    double m_dDefaultWidth;
    double m_dMinimumWidth;
    int m_nBlocks;
    long m_nBytes;
    long m_nMemoryLimit;
    int m_nUseCounter;
    int m_nSlot;
};

// Clears the registry of arrays.
void InitPlotArrayManager();
// Frees the oldest block of each registered array in turn, from where the last appeal
// stopped, until nBytes are freed or a whole pass frees nothing. nBytes 0 only restarts
// the next appeal at slot 1. Returns the bytes freed.
long MemoryAppeal(long nBytes);
