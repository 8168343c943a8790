// MCInit.cpp - band statistics. One instance, one thread.
#include "align/MCInit.h"

#include "align/FBIndex.h"
#include "foundation/Status.h"
#include "foundation/Vectors.h"

#include <algorithm>

namespace {

// Module state. hist is a single work space that every setmac call refills, so each band's
// histogram overwrites the one before.
struct mcinit_state {
    int nBufferSize = kFrameBufferSize;
    int nBands = 4;
    bool bFixed = true;
    // Element 0 is unused. Band 1 defaults to a fixed threshold of 9 and the other bands to 1.
    int32_t fixdsets[kStatBands + 1] = {0, 9, 1, 1, 1};
    int32_t spchinc[kStatBands + 1] = {0, 5, 0, 0, 0};
    int nDubFloorOffset = 6;
    int nGuideFloorOffset = 6;
    int nWeightSteps = 3;
    // Histogram work space, levels 1..150 (element 0 unused).
    int32_t hist[151] = {};
};

mcinit_state s_MCInit;

// Statistics cover at most this many frames from the start of a signal.
const int kStatisticsFrames = 250;

// Maps a 1-based index onto the buffer as a ring. With a size of 96000, index 1 reads element 0,
// index 96001 also reads element 0, and index 0 reads element 95999.
int32_t BufferAt(const int2Vector* pBuffer, int nIndex)
{
    int nSize = s_MCInit.nBufferSize;
    nIndex = (nIndex - 1) % nSize;
    if (nIndex < 0)
        nIndex += nSize;
    return pBuffer->GetPtr()[nIndex];
}

// Levels outside 1..150 count as empty. This lets neighbour sums near either edge read without
// going out of range.
int32_t Count(const int32_t* pHist, int nLevel)
{
    return nLevel >= 1 && nLevel <= 150 ? pHist[nLevel] : 0;
}

} // namespace

void init_makehist(int nBufferSize, int nBands)
{
    // A non-positive size falls back to kFrameBufferSize, so the modulo in BufferAt never divides
    // by zero.
    s_MCInit.nBufferSize = nBufferSize > 0 ? nBufferSize : kFrameBufferSize;
    // init_makemap writes the same band count, so whichever of the two runs last decides it.
    s_MCInit.nBands = std::min(std::max(nBands, 1), kStatBands);
}

void init_makemap(int nBands)
{
    s_MCInit.nBands = std::min(std::max(nBands, 1), kStatBands);
}

void init_thresholds(bool bFixed, const int32_t* pFixdsets, int nBands, const int32_t* pSpchinc)
{
    s_MCInit.bFixed = bFixed;
    nBands = std::min(std::max(nBands, 1), kStatBands);
    for (int b = 1; b <= kStatBands; ++b) {
        // Band b reads element b - 1, so both arrays need as many values as the clamped band
        // count. Bands beyond that count get 0.
        s_MCInit.fixdsets[b] = b <= nBands ? pFixdsets[b - 1] : 0;
        s_MCInit.spchinc[b] = b <= nBands ? pSpchinc[b - 1] : 0;
    }
}

void init_setmac(int nDubFloorOffset, int nGuideFloorOffset, int2Space3* /*pLevelTables*/)
{
    // The level tables are accepted for the caller's sake; the histograms live here.
    s_MCInit.nDubFloorOffset = nDubFloorOffset;
    s_MCInit.nGuideFloorOffset = nGuideFloorOffset;
}

void init_setw8(int nSteps)
{
    // Weights are exponents of 2: keep them small enough for the distance to stay in range.
    s_MCInit.nWeightSteps = std::min(std::max(nSteps, 1), 16);
}

int makehist(const int2Vector* pBuffer, int nSignal, int nBand, int nStart, int nCount,
             int32_t* pHist)
{
    // Clears levels 0..150, so pHist must hold 151 elements.
    for (int l = 0; l <= 150; ++l)
        pHist[l] = 0;
    for (int f = 0; f < nCount; ++f) {
        int32_t nLevel = BufferAt(pBuffer, fb_index(nStart + f, nBand, nSignal));
        if (nLevel < 0)
            return kStatusNegativeLevel;
        // A negative level returns at once and leaves the histogram partly filled.
        pHist[std::min(std::max(nLevel, 1), 150)] += 1;
    }
    return 0;
}

int lowbin(const int32_t* pHist)
{
    int l = 1;
    // When a level holds 2 or more but the four above hold fewer than 2, the scan jumps five
    // levels. For example, hist[10] = 3 with 11..14 empty resumes at level 15.
    while (l <= 130) {
        if (pHist[l] >= 2) {
            int32_t nAbove = Count(pHist, l + 1) + Count(pHist, l + 2) + Count(pHist, l + 3) +
                             Count(pHist, l + 4);
            if (nAbove >= 2)
                return l;
            l += 5;
        } else {
            ++l;
        }
    }
    return 0;
}

int fndpk(const int32_t* pHist, int nFrom, int nTo)
{
    // The strict comparison keeps the lowest level on ties. A search from 10 to 25 examines levels
    // 10..28.
    int nEnd = std::min(nTo + 3, 150);
    int nBest = nFrom;
    int32_t nBestSum = -1;
    for (int l = std::max(nFrom, 1); l <= nEnd; ++l) {
        int32_t nSum = Count(pHist, l - 2) + Count(pHist, l - 1) + Count(pHist, l);
        if (nSum > nBestSum) {
            nBestSum = nSum;
            nBest = l;
        }
    }
    return nBest;
}

int hibin(const int32_t* pHist, int nFloor)
{
    // Scans downward. A level with only 1 or 2 counts and nothing in the three levels below it is
    // passed over.
    for (int l = 150; l >= std::max(nFloor, 1); --l) {
        int32_t n = pHist[l];
        if (n > 2)
            return l;
        if (n > 0 &&
            (Count(pHist, l - 1) > 0 || Count(pHist, l - 2) > 0 || Count(pHist, l - 3) > 0))
            return l;
    }
    return 0;
}

int setmac(const int2Vector* pBuffer, int nSignal, int nBand, int nStart, int nFrames,
           int32_t* pHist, int* pFloor, int* pPeak, int* pUpper)
{
    bool bGuide = nSignal == kGuideSignal;
    // Starting at 2 with 1000 frames gives 252 - 1 - 2 = 249 frames. With 100 frames it gives 97.
    // A negative count becomes 0, which leaves the histogram empty, so lowbin reports no floor.
    int nCount = std::min(nStart + kStatisticsFrames, nFrames) - 1 - nStart;
    int nStatus = makehist(pBuffer, nSignal, nBand, nStart, std::max(nCount, 0), pHist);
    if (nStatus != 0)
        return nStatus;
    int nLow = lowbin(pHist);
    if (nLow < 1)
        return bGuide ? kStatusNoGuideFloor : kStatusNoDubFloor;
    int nPeak = fndpk(pHist, nLow, nLow + 15);
    int nOffset = 0;
    // The floor offset applies only when the peak lies below 41; otherwise the floor is the peak
    // itself.
    if (nPeak < 41)
        nOffset = bGuide ? s_MCInit.nGuideFloorOffset : s_MCInit.nDubFloorOffset;
    int nUpper = hibin(pHist, nPeak);
    if (nUpper < 1)
        return bGuide ? kStatusNoGuideUpper : kStatusNoDubUpper;
    // The upper level sits half-way into the loudest 13 frames' worth of levels.
    int nLevel = nUpper;
    int32_t nSum = pHist[nLevel];
    // Example: the upper level is 100 and counts first reach 13 at level 90. The upper level then
    // becomes 100 - (100 - 90) / 2 = 95.
    while (nSum < 13 && nLevel > 1) {
        --nLevel;
        nSum += pHist[nLevel];
    }
    nUpper -= (nUpper - nLevel) / 2;
    *pFloor = nPeak + nOffset;
    *pPeak = nPeak;
    *pUpper = nUpper;
    return 0;
}

void makemap(int nShift, int nBand, int32_t map[151][kStatBands + 1])
{
    // With a shift of -10, level 5 maps to 1 (clamped up from -5) and level 100 maps to 90. Level
    // 0 maps like level 1.
    map[0][nBand] = std::min(std::max(1 + nShift, 1), 149);
    for (int l = 1; l <= 150; ++l)
        map[l][nBand] = std::min(std::max(l + nShift, 1), 149);
}

void setw8(int nUpper, int nFloor, int nBand, int32_t weight[151][kStatBands + 1])
{
    int n = s_MCInit.nWeightSteps;
    // With 3 steps, upper 100 and floor 40, the step is (101 - 40) / 3 = 20. Levels 150..80 get
    // weight 2, 79..60 get 1, and 59..1 get 0.
    int nStep = (nUpper + 1 - nFloor) / n;
    int nLimit = nUpper - nStep;
    int nWeight = n - 1;
    for (int l = 150; l >= 1; --l) {
        if (l < nLimit) {
            nLimit = std::max(nLimit - nStep, 1);
            nWeight = std::max(nWeight - 1, 0);
        }
        weight[l][nBand] = nWeight;
    }
    weight[0][nBand] = weight[1][nBand];
}

int mcinit(const int2Vector* pBuffer, int nGuideStart, int nGuideFrames, int nDubStart,
           int nDubFrames, band_statistics* pStats)
{
    int nStatus = 0;
    int32_t* pHist = s_MCInit.hist;
    // Both signals' histograms reuse hist, so the Guide's counts are gone once the Dub's setmac
    // returns.
    for (int b = 1; b <= s_MCInit.nBands; ++b) {
        int nGuideFloor = 0, nGuidePeak = 0, nGuideUpper = 0;
        int nDubFloor = 0, nDubPeak = 0, nDubUpper = 0;
        if ((nStatus = setmac(pBuffer, kGuideSignal, b, nGuideStart, nGuideFrames, pHist,
                              &nGuideFloor, &nGuidePeak, &nGuideUpper)) != 0)
            return nStatus;
        if ((nStatus = setmac(pBuffer, kDubSignal, b, nDubStart, nDubFrames, pHist, &nDubFloor,
                              &nDubPeak, &nDubUpper)) != 0)
            return nStatus;

        // The shift lines up the Guide's upper level with the Dub's. The Guide floor is moved by
        // the same amount so it can be compared with the Dub floor on the Dub's scale.
        int nShift = nDubUpper - nGuideUpper;
        makemap(nShift, b, pStats->map);
        nGuideFloor += nShift;
        setw8(nDubUpper, std::max(nGuideFloor, nDubFloor), b, pStats->weight);

        pStats->nGuideFloor[b] = nGuideFloor;
        pStats->nGuideUpper[b] = nGuideUpper;
        pStats->nDubFloor[b] = nDubFloor;
        pStats->nDubUpper[b] = nDubUpper;
        pStats->nDubPeak[b] = nDubPeak;
        // With variable thresholds and the defaults, a band 1 Dub peak of 30 gives 30 + 5 = 35.
        pStats->nThreshold[b] =
            s_MCInit.bFixed ? s_MCInit.fixdsets[b] : nDubPeak + s_MCInit.spchinc[b];
    }
    return 0;
}
