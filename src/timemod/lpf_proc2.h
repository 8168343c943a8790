// Anti-alias low-pass tables and the decimating FIR of the edit-point search.
//
// One constant table per supported sample rate brings the rate down by its decimation
// factor D to between 5.3 and 8 kHz, where the pitch search runs. Each table is a
// linear-phase FIR of order N (N + 1 taps); only the first N/2 + 1 coefficients are
// stored and tap t uses c[min(t, N - t)]. The tables are made by tools/design_lowpass.py
// (equiripple designs) and kept in lpf_tables.cpp.
//
// Samples are 32-bit integers on the 16-bit scale; outputs are truncated toward zero.
// The tables are immutable; the functions here keep no state.
#pragma once

#include <string>
#include <vector>

#include "foundation/Status.h"
#include <cstdint>

struct FilterCoef;

// Runs a table's filter: pOut[i] = (int)(sum over t = 0..N of c[min(t, N - t)] *
// pIn[i * D + t]) for i = 0..nCount - 1. pIn must hold (nCount - 1) * D + N + 1 samples.
typedef void (*LPFRoutine)(const int* pIn, int* pOut, int nCount, const FilterCoef* pTable);

enum { kMaxLPFCoefs = 150 };

struct FilterCoef {
    LPFRoutine fnFilter;        // the sum written out for this table's order
    int32_t nDecimation;        // D
    int32_t nOrder;             // N: N + 1 taps
    double dCoef[kMaxLPFCoefs]; // c[0 .. N/2]
};

// The filter sum for a fixed order, so that the compiler can unroll the taps. The taps
// are added in order t = 0..N, folded onto the stored half of the symmetric table.
template <int N>
void LowPassOrder(const int* pIn, int* pOut, int nCount, const FilterCoef* pTable)
{
    static_assert(N / 2 + 1 <= kMaxLPFCoefs, "table too long");
    const int nStep = pTable->nDecimation;
    const double* c = pTable->dCoef;
    for (int i = 0; i < nCount; ++i) {
        const int* x = pIn + static_cast<long>(i) * nStep;
        double dSum = 0.0;
        for (int t = 0; t <= N; ++t)
            dSum += c[t < N - t ? t : N - t] * x[t];
        pOut[i] = static_cast<int>(dSum);
    }
}

extern const FilterCoef Coef22050;
extern const FilterCoef Coef32000;
extern const FilterCoef Coef44100;
extern const FilterCoef Coef48000;
extern const FilterCoef Coef88200;
extern const FilterCoef Coef96000;
extern const FilterCoef Coef176400;
extern const FilterCoef Coef192000;

// The table for a sample rate (chosen by rate / 100), or null when the rate is not
// supported: 22050, 24000, 32000, 44000, 44100, 48000, 88200, 96000, 176400, 192000.
const FilterCoef* FindLowPassTable(int nRate);

// The common rates the tables serve, lowest first, and the same as users read them
// ("22050, 24000, ... and 192000").
std::vector<int> SupportedEditRates();
std::string SupportedEditRatesText();

// Sets up the decimated analysis for a rate: *pC = rate / 50 (the half-window),
// *pA = 2 * C (the decimated buffer's upper index), *pB = ceil(A / D) (decimated samples
// made per search), *ppTable = the rate's table, and the pitch search's state
// (set_AMDF). Returns 0, or 117 with nothing set when the rate has no table.
int InitLPFVars(int nRate, int* pA, int* pB, int* pC, const FilterCoef** ppTable);

// Number of taps, N + 1.
int EnqLPFLength(const FilterCoef* pTable);

// Filters and decimates nCount output samples (see LPFRoutine) with the table's routine.
void LowPass(const int* pIn, int* pOut, int nCount, const FilterCoef* pTable);
