// MCInit.h - band statistics of the Guide and the Dub before the search.
//
// For every band, level histograms over the first 250 frames of each signal give a noise
// floor and an upper level; the Guide is mapped onto the Dub's level range, and a weight table
// makes loud bands count more in the distance. Levels are 1..150 in every table (0 counts as
// 1 and anything above 150 as 150). The module holds one instance and is used by one thread.
#pragma once

#include <cstdint>

class int2Vector;
class int2Space3;

const int kStatBands = 4;

// Results of mcinit, per band 1..4 (element 0 unused).
struct band_statistics {
    int32_t nGuideFloor[kStatBands + 1];
    int32_t nGuideUpper[kStatBands + 1];
    int32_t nDubFloor[kStatBands + 1];
    int32_t nDubUpper[kStatBands + 1];
    int32_t nDubPeak[kStatBands + 1];
    int32_t nThreshold[kStatBands + 1];
    int32_t map[151][kStatBands + 1];    // Guide level -> Dub level, per band
    int32_t weight[151][kStatBands + 1]; // weight exponent of a level, per band
};

void init_makehist(int nBufferSize, int nBands);
void init_makemap(int nBands);
void init_thresholds(bool bFixed, const int32_t* pFixdsets, int nBands, const int32_t* pSpchinc);
void init_setmac(int nDubFloorOffset, int nGuideFloorOffset, int2Space3* pLevelTables);
void init_setw8(int nSteps);

// Band statistics of both signals: the Guide from frame nGuideStart of nGuideFrames, the Dub
// from nDubStart of nDubFrames. Status 2806/2808 (Guide) or 2807/2809 (Dub) when a histogram
// holds no usable signal, 2810 for a negative level.
int mcinit(const int2Vector* pBuffer, int nGuideStart, int nGuideFrames, int nDubStart,
           int nDubFrames, band_statistics* pStats);

// Histogram, floor, peak and upper level of one band of one signal (1 Guide, 2 Dub).
int setmac(const int2Vector* pBuffer, int nSignal, int nBand, int nStart, int nFrames,
           int32_t* pHist, int* pFloor, int* pPeak, int* pUpper);

// Counts levels 1..150 of nCount frames from nStart into pHist[1..150]; 2810 for a negative level.
int makehist(const int2Vector* pBuffer, int nSignal, int nBand, int nStart, int nCount,
             int32_t* pHist);

// Lowest level with a count of at least 2 and at least 2 among the four above; 0 if none.
int lowbin(const int32_t* pHist);
// Level ending the largest sum of three neighbouring counts, in nFrom..min(nTo + 3, 150).
int fndpk(const int32_t* pHist, int nFrom, int nTo);
// Highest level (down to nFloor) with a count above 2, or positive with a positive count
// among the three below; 0 if none.
int hibin(const int32_t* pHist, int nFloor);

// Map[l][band] = min(max(l + shift, 1), 149).
void makemap(int nShift, int nBand, int32_t map[151][kStatBands + 1]);
// Weight column of one band: the top steps of the range floor..upper get the higher weights.
void setw8(int nUpper, int nFloor, int nBand, int32_t weight[151][kStatBands + 1]);
