#include "analysis/ASFilter.h"

#include "analysis/Filtdes.h"

#include <cmath>
#include <new>

namespace {

const double kPi = 3.14159265358979323846;
const double kSqrt2 = 1.4142135623730951;

// Makes and locks one table; false when either fails (the table stays for FreeFilterMemory).
template <typename T, typename... Args>
bool MakeLocked(std::unique_ptr<T>& pTable, Args... args)
{
    pTable.reset(new (std::nothrow) T(args...));
    return pTable && pTable->Lock();
}

template <typename T>
void Release(std::unique_ptr<T>& pTable)
{
    if (pTable && pTable->IsLocked())
        pTable->Unlock();
    pTable.reset();
}

// The corner of stage i: L * r^i by repeated multiplication, r = (H/L)^(1/B).
double StageCorner(double dRatio, int nLowHz, int nStage)
{
    double dCorner = nLowHz;
    for (int i = 0; i < nStage; ++i)
        dCorner = dCorner * dRatio;
    return dCorner;
}

// A design frequency is usable when it lies between 1 Hz and half its stage rate; beyond
// half the rate the bilinear design becomes unstable and the levels would be NaN.
int CheckDesignFrequency(double dHz, int nRate, int nStatusTooHigh)
{
    if (!(dHz >= 1.0))
        return kStatusFilterBadLowEdge;
    if (!(dHz < nRate / 2.0))
        return nStatusTooHigh;
    return 0;
}

// One fourth-order section on its four-slot ring, held in registers for the length of a
// FrameFilter call: w1..w4 are the values 1..4 steps ago, p the ring position that the
// values go back to at the end of the call.
struct Section {
    double a1, a2, a3, a4;
    double l0, l1, l2, l3, l4;
    double h0, h1, h2, h3, h4;
    double w1, w2, w3, w4;
    int p;

    void Load(const fad_data_block& state, int nStage)
    {
        const double* pA = (*state.pRecursion)[nStage];
        const double* pL = (*state.pLowPassNum)[nStage];
        const double* pH = (*state.pHighPassNum)[nStage];
        const double* pW = (*state.pDelay)[nStage];
        a1 = pA[1], a2 = pA[2], a3 = pA[3], a4 = pA[4];
        l0 = pL[0], l1 = pL[1], l2 = pL[2], l3 = pL[3], l4 = pL[4];
        h0 = pH[0], h1 = pH[1], h2 = pH[2], h3 = pH[3], h4 = pH[4];
        p = (*state.pPosition)[nStage] & 3;
        w1 = pW[p], w2 = pW[(p + 1) & 3], w3 = pW[(p + 2) & 3], w4 = pW[(p + 3) & 3];
    }

    void Store(fad_data_block& state, int nStage) const
    {
        double* pW = (*state.pDelay)[nStage];
        pW[p] = w1, pW[(p + 1) & 3] = w2, pW[(p + 2) & 3] = w3, pW[(p + 3) & 3] = w4;
        (*state.pPosition)[nStage] = p;
    }

    // v = x + sum a[k] w[k]; the ring steps back by one and v becomes the newest value.
    double Recurse(double x) const { return x + a1 * w1 + a2 * w2 + a3 * w3 + a4 * w4; }
    void Push(double v)
    {
        w4 = w3, w3 = w2, w2 = w1, w1 = v;
        p = (p + 3) & 3;
    }

    void Step(double x) { Push(Recurse(x)); }

    double StepLow(double x)
    {
        double v = Recurse(x);
        double y = l0 * v + l1 * w1 + l2 * w2 + l3 * w3 + l4 * w4;
        Push(v);
        return y;
    }

    double StepHigh(double x)
    {
        double v = Recurse(x);
        double y = h0 * v + h1 * w1 + h2 * w2 + h3 * w3 + h4 * w4;
        Push(v);
        return y;
    }

    // Both outputs from one pass over the ring.
    double StepBoth(double x, double* pHigh)
    {
        double v = Recurse(x);
        double y = l0 * v + l1 * w1 + l2 * w2 + l3 * w3 + l4 * w4;
        *pHigh = h0 * v + h1 * w1 + h2 * w2 + h3 * w3 + h4 * w4;
        Push(v);
        return y;
    }
};

int LevelFromEnvelope(double dEnvelope, double dOffset, double dScale)
{
    if (!(dEnvelope > 0.0))
        return 1;
    double dLevel = std::floor((20.0 * std::log10(dEnvelope) + dOffset) * dScale);
    if (!(dLevel >= 1.0))
        return 1;
    if (dLevel >= kFilterMaxLevel + 1.0)
        return kFilterMaxLevel;
    return static_cast<int>(dLevel);
}

} // namespace

fad_data_block::~fad_data_block()
{
    FreeFilterMemory(this);
}

void DefaultFilterParameters(metric_parameter_block* pParams)
{
    pParams->nFilterOrder = kFilterOrder;
    pParams->nBandCount = kFilterBands;
    pParams->nSampleRate = 44100;
    pParams->nLowEdge = 250;
    pParams->nHighEdge = 4000;
    pParams->nEnvelopeHz = 30;
}

int CheckFilterParameters(const metric_parameter_block* pParams)
{
    const int nRate = pParams->nSampleRate;
    const int nHalf = nRate / 2;
    if (pParams->nFilterOrder < 1 || pParams->nFilterOrder > kFilterMaxOrder)
        return kStatusFilterBadOrder;
    // A band count below 1 would make the corner ratio infinite.
    if (pParams->nBandCount > kFilterMaxBands || pParams->nBandCount < 1)
        return kStatusFilterBadBands;
    if (pParams->nLowEdge < 1 || pParams->nLowEdge > nHalf)
        return kStatusFilterBadLowEdge;
    if (pParams->nHighEdge < 1 || pParams->nHighEdge > nHalf)
        return kStatusFilterBadHighEdge;

    // The edges may lie below half the input rate and still be beyond half the rate of the
    // decimated stage that designs them (at 12 kHz the 250 Hz stage would run at 375 Hz).
    const int nBands = pParams->nBandCount;
    int rates[kFilterMaxBands + 1];
    GetStageRates(nRate, nBands, rates);
    const double dRatio =
        std::pow(static_cast<double>(pParams->nHighEdge) / pParams->nLowEdge, 1.0 / nBands);
    int nStatus;
    for (int i = 0; i <= nBands; ++i) {
        double dCorner = StageCorner(dRatio, pParams->nLowEdge, i);
        int nTooHigh = i == 0 ? kStatusFilterBadLowEdge : kStatusFilterBadHighEdge;
        if ((nStatus = CheckDesignFrequency(dCorner, rates[i], nTooHigh)) != 0)
            return nStatus;
    }
    for (int i = 0; i < nBands; ++i) {
        if ((nStatus = CheckDesignFrequency(pParams->nEnvelopeHz, rates[i],
                                            kStatusFilterBadHighEdge)) != 0)
            return nStatus;
    }
    return 0;
}

void GetStageRates(int nSampleRate, int nBands, int* pRates)
{
    pRates[nBands] = nSampleRate;
    if (nBands < 1)
        return;
    pRates[nBands - 1] = nSampleRate / 4;
    for (int i = nBands - 2; i >= 0; --i)
        pRates[i] = pRates[i + 1] / 2;
}

int GetFrameLength(int nSampleRate)
{
    return nSampleRate / kFilterFrameRate;
}

int AllocFilterMemory(int nBands, int nOrder, fad_data_block* pState)
{
    FreeFilterMemory(pState);
    if (nBands < 1)
        return kStatusFilterBadBands;
    if (nOrder < 1)
        return kStatusFilterBadOrder;
    pState->nBands = nBands;
    pState->nOrder = nOrder;
    // Every table is zero-filled when made: envelopes, positions and delay lines start at 0.
    if (!MakeLocked(pState->pEnvelope, nBands - 1))
        return kStatusNoMemory;
    if (!MakeLocked(pState->pPosition, 0, nBands))
        return kStatusNoMemory;
    if (!MakeLocked(pState->pRecursion, 0, nBands, 0, nOrder))
        return kStatusNoMemory;
    if (!MakeLocked(pState->pLowPassNum, 0, nBands, 0, nOrder))
        return kStatusNoMemory;
    if (!MakeLocked(pState->pHighPassNum, 0, nBands, 0, nOrder))
        return kStatusNoMemory;
    // The ring needs four slots even for a lower order.
    if (!MakeLocked(pState->pDelay, 0, nBands, 0, nOrder < 3 ? 3 : nOrder))
        return kStatusNoMemory;
    if (!MakeLocked(pState->pEnvelopeCoeff, nBands - 1))
        return kStatusNoMemory;
    if (!MakeLocked(pState->pLevelOffset, nBands - 1))
        return kStatusNoMemory;
    return 0;
}

void FreeFilterMemory(fad_data_block* pState)
{
    Release(pState->pEnvelope);
    Release(pState->pPosition);
    Release(pState->pRecursion);
    Release(pState->pLowPassNum);
    Release(pState->pHighPassNum);
    Release(pState->pDelay);
    Release(pState->pEnvelopeCoeff);
    Release(pState->pLevelOffset);
}

int SetupFilter(int nBands, int nOrder, int nLowHz, int nHighHz, int nEnvelopeHz,
                const int* pStageRates, doubleMatrix* pLowPassNum, doubleMatrix* pHighPassNum,
                doubleMatrix* pRecursion, doubleVector* pEnvelopeCoeff, doubleVector* pLevelOffset)
{
    if (nBands < 1)
        return kStatusFilterBadBands;
    if (nOrder < 1 || nOrder > kMaxIIROrder)
        return kStatusFilterBadOrder;
    if (nLowHz < 1)
        return kStatusFilterBadLowEdge;
    if (nHighHz < 1)
        return kStatusFilterBadHighEdge;
    doubleVector lowPassGain(nBands);
    doubleVector highPassGain(nBands);
    if (!lowPassGain.Lock())
        return kStatusNoMemory;
    if (!highPassGain.Lock()) {
        lowPassGain.Unlock();
        return kStatusNoMemory;
    }

    int nStatus = 0;
    const double dRatio = std::pow(static_cast<double>(nHighHz) / nLowHz, 1.0 / nBands);
    double dCorner = nLowHz;
    for (int i = 0; i <= nBands && nStatus == 0; ++i) {
        const double dRate = pStageRates[i];
        double* pB = (*pLowPassNum)[i];
        double* pH = (*pHighPassNum)[i];
        double* pA = (*pRecursion)[i];
        MIRRIN_ASSERT(pB != nullptr && pH != nullptr && pA != nullptr);
        if ((nStatus = DesignButterworthLowPass(nOrder, dCorner, dRate, pB, pA)) != 0)
            break;
        // Same poles, numerator mirrored: the zeros move from z = -1 to z = +1.
        for (int k = 0; k <= nOrder; ++k)
            pH[k] = (k % 2 == 0) ? pB[k] : -pB[k];
        lowPassGain[i] = evfiltresp(pB, pA, nOrder, dCorner / kSqrt2, dRate);
        highPassGain[i] = evfiltresp(pH, pA, nOrder, dCorner * kSqrt2, dRate);
        dCorner = dCorner * dRatio;
    }

    // The offset folds the unnormalised gains in band i's path (the low-passes of every stage
    // above it, its own high-pass, the rectifier and the envelope follower) into one fixed
    // decibel correction.
    for (int i = 0; i < nBands && nStatus == 0; ++i) {
        if ((nStatus =
                 CheckDesignFrequency(nEnvelopeHz, pStageRates[i], kStatusFilterBadHighEdge)) != 0)
            break;
        double dT = std::tan(kPi * nEnvelopeHz / pStageRates[i]);
        (*pEnvelopeCoeff)[i] = (1.0 - dT) / (1.0 + dT);
        double dGain = (1.0 / dT) * 0.25 * highPassGain[i];
        for (int k = i + 1; k <= nBands; ++k)
            dGain *= lowPassGain[k];
        (*pLevelOffset)[i] = -20.0 * std::log10(dGain);
    }
    highPassGain.Unlock();
    lowPassGain.Unlock();
    return nStatus;
}

int FrameFilter(const int* pSamples, int nCount, int2Vector* pLevels, fad_data_block* pState,
                double dScale)
{
    if (pState->nBands != kFilterBands)
        return kStatusFilterBadBands;
    if (pState->nOrder != kFilterOrder)
        return kStatusFilterBadOrder;
    MIRRIN_ASSERT(pState->pDelay && pState->pDelay->IsLocked());
    MIRRIN_ASSERT(pState->pEnvelope && pState->pEnvelope->IsLocked());
    if (!pLevels->Lock())
        return kStatusNoMemory;

    Section stage[kFilterBands + 1];
    for (int i = 0; i <= kFilterBands; ++i)
        stage[i].Load(*pState, i);
    double envelope[kFilterBands], coeff[kFilterBands];
    for (int b = 0; b < kFilterBands; ++b) {
        envelope[b] = (*pState->pEnvelope)[b];
        coeff[b] = (*pState->pEnvelopeCoeff)[b];
    }

    // Stage 4 decimates by four and stages 3, 2 and 1 by two, each keeping the output of the
    // second input of a pair. The pair counters start at 0 on every call, so the decimation
    // phase restarts at every frame while the filter and envelope state carry over.
    Section& s4 = stage[4];
    Section& s3 = stage[3];
    Section& s2 = stage[2];
    Section& s1 = stage[1];
    Section& s0 = stage[0];
    bool bSecond3 = false, bSecond2 = false, bSecond1 = false;
    int i = 0;
    for (;;) {
        if (nCount - i < 4) {
            while (i < nCount)
                s4.Step(static_cast<double>(pSamples[i++]));
            break;
        }
        s4.Step(static_cast<double>(pSamples[i]));
        s4.Step(static_cast<double>(pSamples[i + 1]));
        s4.Step(static_cast<double>(pSamples[i + 2]));
        double y4 = s4.StepLow(static_cast<double>(pSamples[i + 3]));
        i += 4;

        double h;
        if (!bSecond3) {
            h = s3.StepHigh(y4);
            envelope[3] = coeff[3] * envelope[3] + std::fabs(h);
            bSecond3 = true;
            continue;
        }
        double y3 = s3.StepBoth(y4, &h);
        envelope[3] = coeff[3] * envelope[3] + std::fabs(h);
        bSecond3 = false;
        if (i >= nCount)
            break;

        double y2 = s2.StepBoth(y3, &h);
        envelope[2] = coeff[2] * envelope[2] + std::fabs(h);
        if (!bSecond2) {
            bSecond2 = true;
            continue;
        }
        bSecond2 = false;

        double y1 = s1.StepBoth(y2, &h);
        envelope[1] = coeff[1] * envelope[1] + std::fabs(h);
        if (!bSecond1) {
            bSecond1 = true;
            continue;
        }
        bSecond1 = false;

        h = s0.StepHigh(y1);
        envelope[0] = coeff[0] * envelope[0] + std::fabs(h);
    }

    for (int k = 0; k <= kFilterBands; ++k)
        stage[k].Store(*pState, k);
    for (int b = 0; b < kFilterBands; ++b) {
        (*pState->pEnvelope)[b] = envelope[b];
        (*pLevels)[b] = LevelFromEnvelope(envelope[b], (*pState->pLevelOffset)[b], dScale);
    }
    pLevels->Unlock();
    return 0;
}

int GetNormaliseddBRange()
{
    return kFilterMaxLevel;
}

double GetNormaliseScale(int /*nBitsPerSample*/)
{
    return 1.0;
}

int GetAudiodBRange(int nBitsPerSample)
{
    if (nBitsPerSample == 8)
        return 50;
    if (nBitsPerSample == 24)
        return 150;
    return 100;
}
