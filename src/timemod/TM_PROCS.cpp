// Pitch-period search and waveform matching of the edit-point search.
//
// The module holds one instance of its state and is used by one thread. The inner loops
// take a pointer and a count and allocate nothing.
#include "timemod/TM_PROCS.h"

#include <cstdlib>

namespace {

struct AMDFState {
    int nWindow = 0; // W, decimated samples compared per lag
    int nMinLag = 0; // shortest period searched
    int nLagStep = 1;
    int nDecimation = 1;
    int nMaxLag = 0;      // longest period searched (= W)
    int nHalfWindow = 0;  // R/50 full-rate samples
    unsigned nUnused = 0; // stored by InitAMDF, not used
};

AMDFState am;

// The minimum starts here, so a lag is found whenever any d is below it; 16-bit signals
// over the longest window stay far below.
const long kNoMinimum = 0x8000000;

} // namespace

void set_AMDF(int nRate, int nDecimation)
{
    am.nDecimation = nDecimation;
    am.nHalfWindow = nRate / 50;
    am.nWindow = (nRate / 50) / nDecimation;
    am.nMinLag = nRate / (300 * nDecimation);
    am.nLagStep = 1;
    am.nMaxLag = am.nWindow;
}

void InitAMDF(unsigned nValue)
{
    am.nUnused = nValue;
}

void InitTuneEdit(unsigned)
{}

int GetAMDFWindow()
{
    return am.nWindow;
}
int GetAMDFMinLag()
{
    return am.nMinLag;
}
int GetAMDFMaxLag()
{
    return am.nMaxLag;
}

int MagDif(const int* x, int nLag, int n)
{
    long nSum = 0;
    const int* y = x + nLag;
    for (int i = 0; i < n; ++i)
        nSum += std::labs(static_cast<long>(x[i]) - y[i]);
    return static_cast<int>(nSum);
}

int AMDF(int, const int* x, float* pSharpness)
{
    long nMin = kNoMinimum;
    long nMax = 0;
    int nBestLag = 0;
    for (int nLag = am.nMinLag; nLag <= am.nMaxLag; nLag += am.nLagStep) {
        long d = MagDif(x, nLag, am.nWindow);
        if (d < nMin) {
            nMin = d;
            nBestLag = nLag;
        }
        if (d > nMax)
            nMax = d;
    }
    if (nMin == 0)
        *pSharpness = static_cast<float>(nMax);
    else
        *pSharpness = static_cast<float>(nMax < 1 ? 1 : nMax) / static_cast<float>(nMin);
    return nBestLag;
}

int nFindOptNumPeriodsInSamps(int nJump, int nLimit, int nPeriod)
{
    if (nPeriod == 0)
        return 0;
    const int nAbs = std::abs(nJump);
    const int nBelow = nAbs - nAbs % nPeriod;
    const int nAbove = nBelow + nPeriod;
    int nBest = (nAbs - nBelow < nAbove - nAbs) ? nBelow : nAbove;
    if (nBest > nLimit)
        nBest -= nPeriod;
    return nJump < 0 ? -nBest : nBest;
}

int TuneEdit(const int* x, int xi, int nLag0, int nRange, int nWindow, int n)
{
    const int nHalf = (nRange + 1) / 2;
    const int nStart = xi - nWindow / 2; // first sample of the compared window
    int nLow = nLag0 - nHalf;
    if (nLow < -nStart)
        nLow = -nStart;
    int nHigh = nLag0 - nHalf + nRange;
    if (nStart + nRange + nHigh > n)
        nHigh = n + 1 - nRange - nStart;
    // Never compare beyond the n samples that are valid, whatever the range.
    if (nStart + nHigh + nWindow > n)
        nHigh = n - nWindow - nStart;
    if (nLow > nHigh || nStart < 0 || nStart + nWindow > n)
        return nLag0;
    long nBest = kNoMinimum;
    int nBestLag = nLag0;
    for (int nLag = nLow; nLag <= nHigh; ++nLag) {
        long d = MagDif(x + nStart, nLag, nWindow);
        if (d <= nBest) {
            nBest = d;
            nBestLag = nLag;
        }
    }
    return nBestLag;
}

void ZcrsEnergy(const int* x, unsigned n, int* pCrossings, double* pEnergy)
{
    if (n < 2) {
        *pCrossings = 0;
        *pEnergy = n == 1 ? std::abs(x[0]) : 0.0;
        return;
    }
    double dEnergy = 0.0;
    int nCrossings = 0;
    bool bPrevNegative = x[0] < 0;
    dEnergy += std::abs(x[0]);
    for (unsigned i = 1; i < n; ++i) {
        const bool bNegative = x[i] < 0;
        nCrossings += bNegative != bPrevNegative;
        bPrevNegative = bNegative;
        dEnergy += std::abs(x[i]);
    }
    *pCrossings = nCrossings;
    *pEnergy = dEnergy;
}
