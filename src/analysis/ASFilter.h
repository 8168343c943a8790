// The multirate octave filter bank: turns a mono stream of integer samples into one frame
// every 10 ms, each frame holding four band levels (integers 1..144 on a decibel scale).
//
// Bands: 0 = 250-500 Hz, 1 = 500-1000 Hz, 2 = 1-2 kHz, 3 = 2-4 kHz. Stage i (0..B) is one
// fourth-order Butterworth low-pass design at corner f_i (250, 500, 1000, 2000, 4000 Hz);
// band b is stage b's high-pass output (same poles, mirrored numerator), rectified and
// smoothed by a one-pole envelope follower. Stage B runs at the input rate R, stage B-1 at
// R/4 and each lower stage at half the rate of the one above (R/32, R/16, R/8, R/4, R).
//
// Use for one analysis run:
//   metric_parameter_block params; DefaultFilterParameters(&params); params.nSampleRate = R;
//   CheckFilterParameters(&params);                  // 2730..2733
//   fad_data_block state; AllocFilterMemory(4, 4, &state);
//   SetupFilter(4, 4, 250, 4000, 30, rates, state.pLowPassNum.get(), ...);
//   for each frame of GetFrameLength(R) samples (the last one padded with zeros):
//       FrameFilter(samples, F, &levels, &state, GetNormaliseScale(24));
//   FreeFilterMemory(&state);                        // also done by the destructor
// CFrameAnalyser (analysis/FrameAnalyser.h) wraps these steps.
//
// The state block belongs to one analysis on one thread; the functions keep no state of their
// own. FrameFilter allocates nothing.
#pragma once

#include "foundation/Status.h"
#include "foundation/Vectors.h"

#include <memory>

enum {
    kFilterBands = 4,       // the analysis always runs four bands...
    kFilterOrder = 4,       // ...of fourth-order sections
    kFilterFrameRate = 100, // frames per second
    kFilterMaxLevel = 144,  // levels lie in 1..kFilterMaxLevel
    kFilterMaxOrder = 16,
    kFilterMaxBands = 4
};

// The analysis parameters; DefaultFilterParameters sets the values in brackets.
struct metric_parameter_block {
    int nFilterOrder; // order of every Butterworth section [4]
    int nBandCount;   // number of output bands [4]
    int nSampleRate;  // Hz [44100; the caller puts the real rate here]
    int nLowEdge;     // lower edge of the lowest band, Hz [250]
    int nHighEdge;    // upper edge of the highest band, Hz [4000]
    int nEnvelopeHz;  // corner of the envelope followers, Hz [30]
};

// The filter-bank state of one analysis run. Filled by AllocFilterMemory and SetupFilter,
// released by FreeFilterMemory (which the destructor calls, so the block is always released).
// Every table is locked while it exists.
struct fad_data_block {
    fad_data_block() = default;
    ~fad_data_block();
    fad_data_block(const fad_data_block&) = delete;
    fad_data_block& operator=(const fad_data_block&) = delete;

    int nBands = 0;                               // B
    int nOrder = 0;                               // N
    std::unique_ptr<doubleVector> pEnvelope;      // 0..B-1, running envelope per band
    std::unique_ptr<int2Vector> pPosition;        // 0..B, ring position per stage
    std::unique_ptr<doubleMatrix> pRecursion;     // rows 0..B, columns 0..N
    std::unique_ptr<doubleMatrix> pLowPassNum;    // rows 0..B, columns 0..N
    std::unique_ptr<doubleMatrix> pHighPassNum;   // rows 0..B, columns 0..N
    std::unique_ptr<doubleMatrix> pDelay;         // rows 0..B, columns 0..N; slots 0..3 a ring
    std::unique_ptr<doubleVector> pEnvelopeCoeff; // 0..B-1
    std::unique_ptr<doubleVector> pLevelOffset;   // 0..B-1, dB
};

void DefaultFilterParameters(metric_parameter_block* pParams);

// 0, or the first failure of: 2730 order outside 1..16; 2731 band count above 4 (or below 1);
// 2732 low edge below 1 or above half the sample rate; 2733 high edge below 1 or above half
// the sample rate. Then every stage that the analysis would design at this sample rate is
// checked (corner and envelope cut-off strictly between 0 and half the stage rate), so that a
// rate too low for the band edges is refused here instead of producing unstable sections:
// 2732 when the lowest stage fails, 2733 for any other stage.
int CheckFilterParameters(const metric_parameter_block* pParams);

// Stage rates of the analysis (integer divisions): pRates[B] = R, pRates[B-1] = R/4 and each
// lower entry half of the one above; for B = 4: R/32, R/16, R/8, R/4, R. pRates holds B+1
// entries.
void GetStageRates(int nSampleRate, int nBands, int* pRates);
// Samples per 10 ms frame: R / 100 (441 at 44100 Hz, 480 at 48000 Hz).
int GetFrameLength(int nSampleRate);

// Sets B and N, makes, zeroes and locks every table of the block; 2031 as soon as one
// allocation or lock fails (what was made stays for FreeFilterMemory); 2731 for fewer than one
// band, 2730 for an order below 1 (nothing is made).
int AllocFilterMemory(int nBands, int nOrder, fad_data_block* pState);
// Unlocks and destroys every table that exists; safe on a partly filled or empty block.
void FreeFilterMemory(fad_data_block* pState);

// Designs stages 0..B into the given tables (those of a fad_data_block): low-pass numerators,
// mirrored high-pass numerators, recursion coefficients, envelope coefficients and level
// offsets. pStageRates holds B+1 rates. Status: 0; 2031 when a design record cannot be made;
// 2731/2730 for a band count below 1 or an order outside 1..16; 2732/2733 when an edge, a
// corner or the envelope cut-off does not lie between 1 Hz and half its stage rate (nothing
// unstable is ever designed).
int SetupFilter(int nBands, int nOrder, int nLowHz, int nHighHz, int nEnvelopeHz,
                const int* pStageRates, doubleMatrix* pLowPassNum, doubleMatrix* pHighPassNum,
                doubleMatrix* pRecursion, doubleVector* pEnvelopeCoeff, doubleVector* pLevelOffset);

// Runs nCount samples (on the integer scale the WAVE reader delivers, not rescaled) through
// the bank and writes the levels of this frame to elements 0..3 of pLevels (1..144).
// The decimation phase restarts at every call; delay lines, ring positions and envelopes carry
// over. Defined for 4 bands of fourth-order sections only: another block gives 2731 or 2730
// and leaves pLevels alone. 2031 if pLevels cannot be locked. Allocates nothing.
int FrameFilter(const int* pSamples, int nCount, int2Vector* pLevels, fad_data_block* pState,
                double dScale);

// 144: the range of the levels, recorded by the filter file as both of its dB ranges.
int GetNormaliseddBRange();
// 1.0 for every argument; the analysis passes 24 and uses the result as FrameFilter's scale.
double GetNormaliseScale(int nBitsPerSample);
// 50 for 8 bits, 150 for 24 bits, 100 otherwise.
int GetAudiodBRange(int nBitsPerSample);
