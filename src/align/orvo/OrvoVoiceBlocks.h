// OrvoVoiceBlocks.h - voiced blocks of a recording and the matching of Guide blocks to Dub blocks,
// used to place waypoints automatically.
//
// Frames are 10 ms analysis frames counted from the start of the analysed range. Blocks are runs of
// voiced frames. The matcher is a shortest-path search over (Guide block, Dub block) vertices; its
// heap and vertices live as long as the matcher. Everything here is used by one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "align/orvo/Orvo.h"

class CAudioFile;
struct GuideMap;

struct CVoiceBlock {
    int64_t m_nStart;  // first frame
    int64_t m_nLength; // frames
    int64_t End() const { return m_nStart + m_nLength; }
};

class CVoiceBlocks {
public:
    void AddVoiceBlock(long nStart, long nLength);
    // Null past the end.
    CVoiceBlock* GetVoiceBlock(unsigned nIndex);
    const CVoiceBlock* GetVoiceBlock(unsigned nIndex) const;
    unsigned GetCount() const { return static_cast<unsigned>(m_vBlocks.size()); }
    void Clear() { m_vBlocks.clear(); }

private:
    std::vector<std::unique_ptr<CVoiceBlock>> m_vBlocks;
};

// Frame energies of one channel relative to their mean; a frame is voiced above 0.2.
class CVoiceDetector {
public:
    // Reads nCount samples of the first channel from sample nStart into pBuffer; returns the number
    // delivered (short or negative at the end or on failure).
    using SampleReader = std::function<int(long nStart, int nCount, int* pBuffer)>;

    CVoiceDetector(long nStart, long nLength, int nFramesPerSecond);

    // Status: 0, or 2040 when the file is missing or has no usable sample rate.
    int AnalyseVoicedFile(const CAudioFile* pFile);
    // The same over any sample source of the given rate and length in samples.
    int AnalyseSamples(unsigned nSampleRate, long nFileSamples, const SampleReader& read);
    bool IsVoiced(unsigned nFrame) const;
    long GetFrames() const { return m_nFrames; }
    double GetRelativeEnergy(unsigned nFrame) const;

private:
    int m_nFramesPerSecond;
    long m_nStart;
    long m_nLength;
    long m_nFrames = 0;
    std::unique_ptr<double[]> m_pEnergies;
};

// Sets flag 1 for every one of nFlags frames of the range that is not voiced, 0 otherwise. Status.
int MarkSilence(const CAudioFile* pFile, long nLength, long nStart, int* pFlags, int nFlags);

// Appends the runs of frames of class 4 or more; returns the number of blocks found.
int SearchForBlocks(const dtwcore::orvo_signal* pSignal, int nFrames, CVoiceBlocks* pBlocks);

// The block at which the recording starts: with a guide map, the block nearest its first start mark
// (2), trimmed to begin there; otherwise the first block longer than 10 frames, or block 0.
// Null when there is no block.
CVoiceBlock* GetStartingBlock(CVoiceBlocks* pBlocks, long nFrames, const GuideMap* pGuideMap);

struct CVertex {
    int32_t m_nI; // Guide block, -1 for the source
    int32_t m_nJ; // Dub block; nD = Guide block left unmatched
    int64_t m_nDistance;
    CVertex* m_pPredecessor;
    CVertex* m_pNext; // creation order
    int m_nHeapIndex; // slot in the heap, 0 when not queued
};

// 1-based binary min-heap of vertices by distance. The vertices are not owned.
class CBinaryHeap {
public:
    explicit CBinaryHeap(unsigned long nCapacity);
    bool Queue(CVertex* pVertex); // false when full
    CVertex* DequeueMin();        // null when empty
    void DecreaseKey(CVertex* pVertex, int64_t nKey);
    void Purge();
    unsigned long GetCount() const { return m_nCount; }

private:
    void SiftUp(unsigned long nSlot);
    void SiftDown(unsigned long nSlot);

    std::vector<CVertex*> m_vSlots; // slot 0 unused
    unsigned long m_nCapacity;
    unsigned long m_nCount = 0;
};

struct BestMatchInfo {
    int m_nGuide;
    int m_nDub;
};

class CBestPathFinder {
public:
    CBestPathFinder(const CVoiceBlocks* pGuideBlocks, const CVoiceBlocks* pDubBlocks,
                    int nHalfOffset = 0);
    CBestPathFinder(const CBestPathFinder&) = delete;
    CBestPathFinder& operator=(const CBestPathFinder&) = delete;

    // The matched (Guide block, Dub block) pairs along the cheapest path, in path order.
    int FindBestPath(std::vector<BestMatchInfo>* pPairs);

    CVertex* GetNextAdjacent(CVertex* pFrom, CVertex* pPrevious);
    int64_t Weight(const CVertex* pFrom, const CVertex* pTo) const;

private:
    const CVoiceBlocks* m_pGuide;
    const CVoiceBlocks* m_pDub;
    int m_nG;
    int m_nD;
    int m_nHalfOffset;
    std::vector<CVertex> m_vVertices; // source, rows in order, sink
    CBinaryHeap m_Heap;
    CVertex* m_pSource;
    CVertex* m_pSink;
};
