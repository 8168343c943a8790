// OrvoVoiceBlocks.cpp - voiced blocks, voice detection and block matching for automatic waypoints.
#include "align/orvo/OrvoVoiceBlocks.h"
#include "foundation/Status.h"

#include "align/orvo/OrvoWaypoints.h"
#include "audiofile/AudioFile.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A frame counts as voiced when its energy, relative to the mean frame energy of the range,
// exceeds this value. For example, energies 4, 0 and 2 become 2, 0 and 1, so frames 0 and 2 are
// voiced.
constexpr double kVoicedEnergy = 0.2;
// This is the distance of a vertex not yet reached; FindBestPath never relaxes edges out of a
// vertex at or above it.
constexpr int64_t kUnreached = INT64_C(1) << 60;

int64_t Abs64(int64_t v)
{
    return v < 0 ? -v : v;
}

} // namespace

// The list owns its blocks and keeps them in call order. SearchForBlocks adds them in ascending
// start order, and GetStartingBlock's early stop depends on that order.
void CVoiceBlocks::AddVoiceBlock(long nStart, long nLength)
{
    m_vBlocks.push_back(std::unique_ptr<CVoiceBlock>(new CVoiceBlock{nStart, nLength}));
}

CVoiceBlock* CVoiceBlocks::GetVoiceBlock(unsigned nIndex)
{
    // An index out of range gives nullptr rather than failing.
    return nIndex < m_vBlocks.size() ? m_vBlocks[nIndex].get() : nullptr;
}

const CVoiceBlock* CVoiceBlocks::GetVoiceBlock(unsigned nIndex) const
{
    return nIndex < m_vBlocks.size() ? m_vBlocks[nIndex].get() : nullptr;
}

CVoiceDetector::CVoiceDetector(long nStart, long nLength, int nFramesPerSecond)
    : m_nFramesPerSecond(nFramesPerSecond), m_nStart(nStart), m_nLength(nLength)
{}

// A failed read returns -1, which AnalyseSamples treats as a short read: analysis stops there and
// later frames stay silent. A negative sample rate becomes 0, which makes the frame size 0 and
// fails.
int CVoiceDetector::AnalyseVoicedFile(const CAudioFile* pFile)
{
    if (pFile == nullptr || !pFile->IsOpen())
        return kStatusCannotOpenInput;
    return AnalyseSamples(static_cast<unsigned>(std::max(pFile->GetSampleRate(), 0)),
                          pFile->GetSamples(), [pFile](long nStart, int nCount, int* pBuffer) {
                              int nRead = 0;
                              if (pFile->Read(0, nStart, nCount, pBuffer, &nRead, false) != 0)
                                  return -1;
                              return nRead;
                          });
}

// Sums the squared samples of each whole frame of L samples in [m_nStart, m_nStart + m_nLength),
// clipped to the file. For example, 48000 Hz at 100 frames per second gives L = 480, and a length
// of 4850 samples gives 10 frames, with the last 50 samples ignored.
int CVoiceDetector::AnalyseSamples(unsigned nSampleRate, long nFileSamples,
                                   const SampleReader& read)
{
    m_nFrames = 0;
    m_pEnergies.reset();
    if (m_nFramesPerSecond < 1)
        return kStatusCannotOpenInput;
    const long L = static_cast<long>(nSampleRate / static_cast<unsigned>(m_nFramesPerSecond));
    if (L < 1)
        return kStatusCannotOpenInput;
    m_nFrames = std::max(m_nLength, 0L) / L;
    // The array is zero-filled with one spare entry, so frames never read keep energy 0 and count
    // as silent. An empty range, or a start outside the file, is reported as success with every
    // frame silent.
    m_pEnergies.reset(new double[static_cast<size_t>(m_nFrames) + 1]());
    if (m_nFrames == 0 || m_nStart < 0 || m_nStart >= nFileSamples)
        return 0;

    const long nEnd = std::min(m_nStart + m_nLength, nFileSamples);
    std::vector<int> vBuffer(static_cast<size_t>(L));
    long nRead = 0;
    double dTotal = 0.0;
    // The loop stops at the end of the range, the end of the file or the first short read; nRead
    // counts the frames filled.
    for (long nPos = m_nStart; nRead < m_nFrames && nPos + L <= nEnd; nPos += L) {
        const int nGot = read(nPos, static_cast<int>(L), vBuffer.data());
        if (nGot < L)
            break;
        double dEnergy = 0.0;
        for (long i = 0; i < L; ++i) {
            const double s = vBuffer[static_cast<size_t>(i)];
            dEnergy += s * s;
        }
        m_pEnergies[static_cast<size_t>(nRead++)] = dEnergy;
        dTotal += dEnergy;
    }
    // Energies are made relative to the mean of the frames read; digital silence stays at 0.
    if (nRead >= 2) {
        // This is reached only with two frames or more, so a lone frame keeps its raw sum of
        // squares and is compared with 0.2 as it is.
        const double dMean = dTotal / static_cast<double>(nRead);
        for (long i = 0; i < nRead; ++i)
            m_pEnergies[static_cast<size_t>(i)] =
                dMean > 0.0 ? m_pEnergies[static_cast<size_t>(i)] / dMean : 0.0;
    }
    return 0;
}

bool CVoiceDetector::IsVoiced(unsigned nFrame) const
{
    // The test is strictly above the threshold, and frames past the analysed count are silent.
    return static_cast<long>(nFrame) < m_nFrames && m_pEnergies[nFrame] > kVoicedEnergy;
}

double CVoiceDetector::GetRelativeEnergy(unsigned nFrame) const
{
    return static_cast<long>(nFrame) < m_nFrames ? m_pEnergies[nFrame] : 0.0;
}

// Frames are 10 ms (100 per second). Flag 0 means voiced and 1 silent. When the analysis fails,
// every flag is 1 and the failure status is still returned.
int MarkSilence(const CAudioFile* pFile, long nLength, long nStart, int* pFlags, int nFlags)
{
    CVoiceDetector detector(nStart, nLength, 100);
    const int nStatus = detector.AnalyseVoicedFile(pFile);
    for (int i = 0; i < nFlags; ++i)
        pFlags[i] = (nStatus == 0 && detector.IsVoiced(static_cast<unsigned>(i))) ? 0 : 1;
    return nStatus;
}

// Each maximal run of frames with class 4 or more becomes one block, and a run that reaches the
// end is closed at nFrames. Example: classes 0, 5, 6, 0, 4 give blocks 1 +2 and 4 +1, and the
// function returns 2.
int SearchForBlocks(const dtwcore::orvo_signal* pSignal, int nFrames, CVoiceBlocks* pBlocks)
{
    int nFound = 0;
    int nStart = -1;
    for (int i = 0; i < nFrames; ++i) {
        const bool bVoiced = pSignal[i].sigclass >= dtwcore::ORVO_CLASS_SIGNAL;
        if (bVoiced && nStart < 0)
            nStart = i;
        if (!bVoiced && nStart >= 0) {
            pBlocks->AddVoiceBlock(nStart, i - nStart);
            ++nFound;
            nStart = -1;
        }
    }
    if (nStart >= 0) {
        pBlocks->AddVoiceBlock(nStart, nFrames - nStart);
        ++nFound;
    }
    return nFound;
}

CVoiceBlock* GetStartingBlock(CVoiceBlocks* pBlocks, long nFrames, const GuideMap* pGuideMap)
{
    // s is the first frame, within both the range and the map, whose map value is 2.
    if (pGuideMap != nullptr && nFrames >= 1) {
        const long nMap = std::min<long>(nFrames, static_cast<long>(pGuideMap->m_vValues.size()));
        long s = -1;
        for (long i = 0; i < nMap; ++i)
            if (pGuideMap->m_vValues[static_cast<size_t>(i)] == 2) {
                s = i;
                break;
            }
        // Among blocks that end after s, taken in start order, the one starting nearest to s wins.
        // The scan stops at the first block that is no nearer, so of two equally near blocks the
        // earlier is kept. Example: with s at 280 and blocks starting at 100 and 300 that both end
        // after s, the distances are 180 and then 20, so the second block is chosen and reshaped
        // to start at 280.
        if (s >= 0 && pBlocks->GetCount() > 0) {
            CVoiceBlock* pBest = nullptr;
            int64_t nBestDistance = 0;
            for (unsigned i = 0; i < pBlocks->GetCount(); ++i) {
                CVoiceBlock* pBlock = pBlocks->GetVoiceBlock(i);
                if (!(s < pBlock->End()))
                    continue;
                const int64_t nDistance = Abs64(pBlock->m_nStart - s);
                if (pBest != nullptr && nDistance >= nBestDistance)
                    break;
                pBest = pBlock;
                nBestDistance = nDistance;
            }
            if (pBest != nullptr) {
                pBest->m_nLength = pBest->End() - s;
                pBest->m_nStart = s;
                return pBest;
            }
        }
    }
    // Otherwise the first block longer than 10 frames is returned, or block 0 when there is none
    // (nullptr for an empty list).
    for (unsigned i = 0; i < pBlocks->GetCount(); ++i)
        if (pBlocks->GetVoiceBlock(i)->m_nLength > 10)
            return pBlocks->GetVoiceBlock(i);
    return pBlocks->GetVoiceBlock(0);
}

// Slots are 1-based, so slot k has children 2k and 2k+1. Slot 0 is never used, and an m_nHeapIndex
// of 0 means the vertex is not queued.
CBinaryHeap::CBinaryHeap(unsigned long nCapacity)
    : m_vSlots(nCapacity + 1, nullptr), m_nCapacity(nCapacity)
{}

// A full heap refuses the vertex and leaves its index untouched.
bool CBinaryHeap::Queue(CVertex* pVertex)
{
    if (m_nCount >= m_nCapacity)
        return false;
    m_vSlots[++m_nCount] = pVertex;
    pVertex->m_nHeapIndex = static_cast<int>(m_nCount);
    SiftUp(m_nCount);
    return true;
}

CVertex* CBinaryHeap::DequeueMin()
{
    if (m_nCount == 0)
        return nullptr;
    // The last slot fills the root and sinks. The removed vertex gets index 0, so DecreaseKey
    // ignores it from then on.
    CVertex* pMin = m_vSlots[1];
    pMin->m_nHeapIndex = 0;
    m_vSlots[1] = m_vSlots[m_nCount];
    m_vSlots[m_nCount--] = nullptr;
    if (m_nCount > 0) {
        m_vSlots[1]->m_nHeapIndex = 1;
        SiftDown(1);
    }
    return pMin;
}

void CBinaryHeap::DecreaseKey(CVertex* pVertex, int64_t nKey)
{
    // The vertex keeps its slot number, which replaces a linear search; a vertex no longer queued
    // is left alone.
    const unsigned long nSlot = static_cast<unsigned long>(pVertex->m_nHeapIndex);
    if (nSlot == 0 || nSlot > m_nCount || m_vSlots[nSlot] != pVertex)
        return;
    pVertex->m_nDistance = nKey;
    SiftUp(nSlot);
}

void CBinaryHeap::Purge()
{
    // Indices are reset so that vertices queued before a purge are not taken for queued ones.
    for (unsigned long i = 1; i <= m_nCount; ++i) {
        m_vSlots[i]->m_nHeapIndex = 0;
        m_vSlots[i] = nullptr;
    }
    m_nCount = 0;
}

void CBinaryHeap::SiftUp(unsigned long nSlot)
{
    CVertex* pVertex = m_vSlots[nSlot];
    // The hole moves up while the parent's key is strictly larger, and then the vertex is dropped
    // in. Equal keys stay where they are, and every vertex moved has its slot rewritten.
    while (nSlot > 1 && m_vSlots[nSlot / 2]->m_nDistance > pVertex->m_nDistance) {
        m_vSlots[nSlot] = m_vSlots[nSlot / 2];
        m_vSlots[nSlot]->m_nHeapIndex = static_cast<int>(nSlot);
        nSlot /= 2;
    }
    m_vSlots[nSlot] = pVertex;
    pVertex->m_nHeapIndex = static_cast<int>(nSlot);
}

void CBinaryHeap::SiftDown(unsigned long nSlot)
{
    CVertex* pVertex = m_vSlots[nSlot];
    for (;;) {
        unsigned long nChild = 2 * nSlot;
        if (nChild > m_nCount)
            break;
        // The sift follows the smaller child, and on a tie the left one.
        if (nChild + 1 <= m_nCount &&
            m_vSlots[nChild + 1]->m_nDistance < m_vSlots[nChild]->m_nDistance)
            ++nChild;
        if (!(m_vSlots[nChild]->m_nDistance < pVertex->m_nDistance))
            break;
        m_vSlots[nSlot] = m_vSlots[nChild];
        m_vSlots[nSlot]->m_nHeapIndex = static_cast<int>(nSlot);
        nSlot = nChild;
    }
    m_vSlots[nSlot] = pVertex;
    pVertex->m_nHeapIndex = static_cast<int>(nSlot);
}

// The heap is sized for every vertex, so FindBestPath can queue them all.
CBestPathFinder::CBestPathFinder(const CVoiceBlocks* pGuideBlocks, const CVoiceBlocks* pDubBlocks,
                                 int nHalfOffset)
    : m_pGuide(pGuideBlocks), m_pDub(pDubBlocks), m_nG(static_cast<int>(pGuideBlocks->GetCount())),
      m_nD(static_cast<int>(pDubBlocks->GetCount())), m_nHalfOffset(nHalfOffset),
      m_Heap(static_cast<unsigned long>(m_nD + 1) * static_cast<unsigned long>(m_nG) + 2),
      m_pSource(nullptr), m_pSink(nullptr)
{
    // Vertex order is the source, then for each Guide block i the Dub columns 0..D (column D
    // meaning i is unmatched), then the sink. The reserve is exact, so the push_backs never
    // reallocate, and the m_pNext, source and sink pointers into the vector stay valid.
    const size_t nVertices = static_cast<size_t>(m_nD + 1) * static_cast<size_t>(m_nG) + 2;
    m_vVertices.reserve(nVertices);
    // The source behaves as an unmatched vertex of row -1, so that every vertex of row 0 follows
    // it.
    m_vVertices.push_back(CVertex{-1, m_nD, 0, nullptr, nullptr, 0});
    for (int i = 0; i < m_nG; ++i)
        for (int j = 0; j <= m_nD; ++j)
            m_vVertices.push_back(CVertex{i, j, kUnreached, nullptr, nullptr, 0});
    m_vVertices.push_back(CVertex{m_nG, m_nD, kUnreached, nullptr, nullptr, 0});
    for (size_t k = 0; k + 1 < m_vVertices.size(); ++k)
        m_vVertices[k].m_pNext = &m_vVertices[k + 1];
    m_pSource = &m_vVertices.front();
    m_pSink = &m_vVertices.back();
}

CVertex* CBestPathFinder::GetNextAdjacent(CVertex* pFrom, CVertex* pPrevious)
{
    // The walk continues from the last successor returned, so the caller gets successors one call
    // at a time. From (i, j) the successors are later columns of row i and later columns of row
    // i+1, or every column of row i+1 when j is the unmatched column. The sink follows only row
    // G-1. Example with D = 2: (0,0) leads to (0,1), (0,2), (1,1) and (1,2).
    for (CVertex* v = (pPrevious != nullptr ? pPrevious : pFrom)->m_pNext; v != nullptr;
         v = v->m_pNext) {
        if (v == m_pSink)
            return pFrom->m_nI == m_nG - 1 ? v : nullptr;
        if (v->m_nI > pFrom->m_nI + 1)
            return nullptr;
        if (v->m_nI == pFrom->m_nI && v->m_nJ > pFrom->m_nJ)
            return v;
        if (v->m_nI == pFrom->m_nI + 1 && (pFrom->m_nJ == m_nD || v->m_nJ > pFrom->m_nJ))
            return v;
    }
    return nullptr;
}

int64_t CBestPathFinder::Weight(const CVertex* pFrom, const CVertex* pTo) const
{
    // Steps within a row cost nothing, which lets one Guide block collect several Dub blocks.
    if (pFrom->m_nI == pTo->m_nI)
        return 0;
    const int64_t h = m_nHalfOffset;
    // Leaving the source costs 400 for the unmatched column. Otherwise it costs the start
    // difference of Guide block 0 and Dub block j, less h; for example, starts of 120 and 100 with
    // h at 10 cost 10.
    if (pFrom == m_pSource) {
        if (pTo->m_nJ >= m_nD)
            return 400;
        return Abs64(m_pGuide->GetVoiceBlock(0)->m_nStart -
                     m_pDub->GetVoiceBlock(static_cast<unsigned>(pTo->m_nJ))->m_nStart - h);
    }
    // Otherwise the cost is a start term for the target plus an end term for the source vertex.
    // Each term is 200 when its vertex is the unmatched column, and the start term is 0 for the
    // sink. Otherwise the terms are |Guide start - Dub start - h| and |Guide end - Dub end + h|.
    int64_t nStart;
    if (pTo == m_pSink)
        nStart = 0;
    else if (pTo->m_nJ == m_nD)
        nStart = 200;
    else
        nStart = Abs64(m_pGuide->GetVoiceBlock(static_cast<unsigned>(pTo->m_nI))->m_nStart -
                       m_pDub->GetVoiceBlock(static_cast<unsigned>(pTo->m_nJ))->m_nStart - h);
    int64_t nEnd;
    if (pFrom->m_nJ == m_nD)
        nEnd = 200;
    else
        nEnd = Abs64(m_pGuide->GetVoiceBlock(static_cast<unsigned>(pFrom->m_nI))->End() -
                     m_pDub->GetVoiceBlock(static_cast<unsigned>(pFrom->m_nJ))->End() + h);
    return nStart + nEnd;
}

int CBestPathFinder::FindBestPath(std::vector<BestMatchInfo>* pPairs)
{
    // The output is cleared first, and no Guide blocks yields no pairs.
    pPairs->clear();
    if (m_nG < 1)
        return 0;
    m_Heap.Purge();
    // Every vertex is queued at once, with the source at 0, in the manner of Dijkstra's algorithm.
    // All weights are non-negative, since each is a sum of absolute values and constants.
    for (CVertex& v : m_vVertices) {
        v.m_nDistance = (&v == m_pSource) ? 0 : kUnreached;
        v.m_pPredecessor = nullptr;
        m_Heap.Queue(&v);
    }
    // Vertices start unreached rather than at a finite distance, so that a vertex never reached
    // cannot act as a start of its own.
    while (CVertex* u = m_Heap.DequeueMin()) {
        if (u->m_nDistance >= kUnreached)
            continue;
        for (CVertex* v = GetNextAdjacent(u, nullptr); v != nullptr; v = GetNextAdjacent(u, v)) {
            const int64_t nAlt = u->m_nDistance + Weight(u, v);
            if (nAlt < v->m_nDistance) {
                v->m_pPredecessor = u;
                m_Heap.DecreaseKey(v, nAlt);
            }
        }
    }
    std::vector<BestMatchInfo> vReversed;
    // The path is traced back from the sink. The source and unmatched columns give no pair, and
    // the pairs are reversed into Guide order, one per matched vertex.
    for (const CVertex* v = m_pSink->m_pPredecessor; v != nullptr && v != m_pSource;
         v = v->m_pPredecessor)
        if (v->m_nJ >= 0 && v->m_nJ < m_nD)
            vReversed.push_back(BestMatchInfo{v->m_nI, v->m_nJ});
    pPairs->assign(vReversed.rbegin(), vReversed.rend());
    return static_cast<int>(pPairs->size());
}
