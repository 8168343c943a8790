// Edit-point search.
//
// The module holds one instance of its state and is used by one thread. Everything the
// search needs is made in InitFindEditPoint; FindEditPoint itself allocates nothing.
#include "timemod/FINDEDIT.h"

#include "audiofile/AudioFile.h"
#include "foundation/Assert.h"
#include "foundation/DebugLog.h"
#include "foundation/Vectors.h"
#include "timemod/TM_PROCS.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// How far, in decimated samples, a voiced edit point may be moved to match the waveform.
const int kTuneLimit = 44;

struct SearchState {
    double dSilenceEnergy = 0.0;
    double dQuietEnergy = 0.0;
    int nMaxJump = 0;
    int nFrame = 0;
    // Stored as the set-up passes it (R/1000) but not read: voiced edits are tuned within
    // kTuneLimit decimated samples whatever the rate.
    int nTuneRange = 0;
    int nWeakCrossings = 35;
    int nNoisyCrossings = 50;
    int nDecimation = 1;
    unsigned nFineTuning = 0;
    const FilterCoef* pTable = nullptr;
    std::unique_ptr<int2Vector> pDecimated; // indexed 0..A, locked while it exists
    int nA = 0;
    int nB = 0; // decimated samples made per search
    int nC = 0; // half-window, R/50
    // Unvoiced pseudo-period: the current value and the two it alternates between.
    unsigned nPseudo[3] = {0, 0, 0};
    EditCounts counts = {0, 0, 0};
};

struct AnalysisState {
    CAudioChannel* pChannel = nullptr;
    long nAvailable = 0;
};

struct ZcrsState {
    int nFrame = 0;        // F
    int nCutRange = 0;     // F/4
    int nLandingRange = 0; // R/400
    int nLow = 0;          // valid indices of the searched signal: nLow .. nHigh - 1
    int nHigh = 0;
};

struct EditModuleState {
    SearchState es;
    AnalysisState sa;
    ZcrsState zc;
};

EditModuleState s_Edit;

inline bool Negative(int v)
{
    return v < 0;
}

bool InWindow(int nIndex)
{
    return nIndex >= s_Edit.zc.nLow && nIndex < s_Edit.zc.nHigh;
}

// The crossing between x[a] and x[a + 1] (both must be in the window): -1 for positive to
// negative, +1 for negative to positive, 0 for none.
int CrossingAt(const int* x, int a)
{
    if (!InWindow(a) || !InWindow(a + 1))
        return 0;
    const bool bFrom = Negative(x[a]);
    const bool bTo = Negative(x[a + 1]);
    if (bFrom == bTo)
        return 0;
    return bFrom ? 1 : -1;
}

} // namespace

void InitFindEditPoint(double dSilenceEnergy, double dQuietEnergy, int nMaxJump, int nFrame,
                       int nTuneRange, int nWeakCrossings, int nDecimation, unsigned nFineTuning,
                       int nA, int nB, int nC, int nNoisyCrossings, const FilterCoef* pTable,
                       unsigned* pStatus)
{
    SearchState& es = s_Edit.es;
    es.dSilenceEnergy = dSilenceEnergy;
    es.dQuietEnergy = dQuietEnergy;
    es.nMaxJump = nMaxJump;
    es.nFrame = nFrame;
    es.nTuneRange = nTuneRange;
    es.nWeakCrossings = nWeakCrossings;
    es.nNoisyCrossings = nNoisyCrossings;
    es.nDecimation = nDecimation;
    es.nFineTuning = nFineTuning;
    es.pTable = pTable;
    es.nA = nA;
    es.nB = nB;
    es.nC = nC;
    const unsigned nLong = static_cast<unsigned>(1.17 * nFrame);
    const unsigned nShort = static_cast<unsigned>(0.87 * nFrame);
    es.nPseudo[0] = nLong;
    es.nPseudo[1] = nLong;
    es.nPseudo[2] = nShort;
    es.counts = EditCounts{0, 0, 0};

    FreeFindEditPoint();
    es.pDecimated.reset(new int2Vector(0, nA));
    if (!es.pDecimated->Lock()) {
        es.pDecimated.reset();
        *pStatus = kStatusBufferLock;
    }
}

void FreeFindEditPoint()
{
    SearchState& es = s_Edit.es;
    if (es.pDecimated && es.pDecimated->IsLocked())
        es.pDecimated->Unlock();
    es.pDecimated.reset();
}

void InitSetAnalysis(CAudioChannel* pChannel, long nAvailable)
{
    s_Edit.sa.pChannel = pChannel;
    s_Edit.sa.nAvailable = nAvailable;
}

void InitZcrs(unsigned nFrame, unsigned nLandingRange)
{
    s_Edit.zc.nFrame = static_cast<int>(nFrame);
    s_Edit.zc.nCutRange = static_cast<int>(nFrame / 4);
    s_Edit.zc.nLandingRange = static_cast<int>(nLandingRange);
    s_Edit.zc.nLow = 0;
    s_Edit.zc.nHigh = 0;
}

void set_ZcrsWindow(int nLow, int nHigh)
{
    s_Edit.zc.nLow = nLow;
    s_Edit.zc.nHigh = nHigh;
}

EditCounts GetEditCounts()
{
    return s_Edit.es.counts;
}

unsigned GetPseudoPeriod()
{
    return s_Edit.es.nPseudo[0];
}

void FindZcrs(int nStart, int* pDirection, int* pOffset, const int* x)
{
    *pDirection = 0;
    *pOffset = 0;
    if (s_Edit.zc.nFrame < 4)
        return;
    for (int d = 0; d < s_Edit.zc.nCutRange; ++d) {
        int nDir = CrossingAt(x, nStart + d);
        if (nDir != 0) {
            *pDirection = nDir;
            *pOffset = d + 1;
            return;
        }
        nDir = CrossingAt(x, nStart - d - 1);
        if (nDir != 0) {
            *pDirection = nDir;
            *pOffset = -d;
            return;
        }
    }
}

void MatchZcrs(int nStart, const int* pDirection, int* pOffset, const int* x)
{
    *pOffset = 0;
    const int nWanted = *pDirection;
    if (nWanted == 0 || s_Edit.zc.nLandingRange == 0)
        return;
    for (int d = 0; d < s_Edit.zc.nLandingRange; ++d) {
        if (CrossingAt(x, nStart + d) == nWanted) {
            *pOffset = d + 1;
            return;
        }
        if (CrossingAt(x, nStart - d - 1) == nWanted) {
            *pOffset = -d;
            return;
        }
    }
}

void FindEditPoint(int nJump, int nX1, int* pCutOffset, int* pJumpMade, unsigned* pStatus)
{
    DebugLog("FindEditPoint Entry");
    if (*pStatus != 0)
        return;
    SearchState& es = s_Edit.es;
    CAudioChannel* pChannel = s_Edit.sa.pChannel;
    MIRRIN_ASSERT(es.pDecimated != nullptr && pChannel != nullptr);

    const int F = es.nFrame;
    const int C = es.nC;
    const int D = es.nDecimation;
    const int L = EnqLPFLength(es.pTable);
    const int nHalfSpan = nJump >= 0 ? C / 2 : F / 2 + C;
    const int s0 = -6 * ((nHalfSpan + 5) / 6);

    // The read range covers the decimated analysis before x1, the classification frame
    // and both zero-crossing searches. Near the end of the channel it moves back; near its
    // start it is clipped and the filter start moves forward by the clipped amount.
    long nLow = static_cast<long>(nX1) + s0 - L / 2 - F;
    long nHigh = static_cast<long>(nX1) + s0 + 2 * C + F;
    long nFilterStart = static_cast<long>(nX1) + s0 - L / 2;
    if (nHigh > s_Edit.sa.nAvailable) {
        const long nExcess = nHigh - s_Edit.sa.nAvailable;
        nLow -= nExcess;
        nHigh -= nExcess;
        nFilterStart -= nExcess;
    }
    if (nLow < 0) {
        nFilterStart -= nLow;
        nLow = 0;
    }
    // The filter reads (B - 1) * D + L samples from its start; after clipping at the start
    // the range is stretched so that it never reads past what was fetched.
    const long nFilterSpan = static_cast<long>(es.nB - 1) * D + L;
    nHigh = std::max(nHigh, nFilterStart + nFilterSpan);
    long nCount = std::min<long>(nHigh - nLow, pChannel->GetCapacity());
    // Index of x1 among the decimated samples (decimated sample i is centred on the full-rate
    // sample filter start + L/2 + i*D). It is |s0 / D| unless the range had to move.
    const int xi = static_cast<int>((nX1 - (nFilterStart + L / 2)) / D);

    const int nGot = pChannel->Read(nLow, static_cast<int>(nCount));
    int* pBase = pChannel->Sample(nLow);
    if (pBase == nullptr || nGot <= 0) {
        // Nothing to analyse: no edit here; the driver carries the wanted jump on.
        *pCutOffset = 0;
        *pJumpMade = 0;
        ++es.counts.nNoJump;
        return;
    }
    // Samples past the end of the channel read as silence.
    std::fill(pBase + nGot, pBase + nCount, 0);
    const int* x = pBase + (nX1 - nLow); // x[0] is the sample at x1
    const int nValidLow = static_cast<int>(nLow - nX1);
    const int nValidHigh = static_cast<int>(nLow + nGot - nX1);

    // Classification frame: ending at the cut for a backward jump, starting there otherwise.
    int nFrameStart = nJump < 0 ? -std::min(nX1, F) : 0;
    nFrameStart = std::max(nFrameStart, nValidLow);
    const int nFrameLength = std::max(0, std::min(F, nValidHigh - nFrameStart));
    int nCrossings = 0;
    double dEnergy = 0.0;
    ZcrsEnergy(x + nFrameStart, static_cast<unsigned>(nFrameLength), &nCrossings, &dEnergy);

    bool bVoiced = false;
    int nLag = 0;
    int nPeriod = 0;
    int* pDecimated = es.pDecimated->GetPtr();
    if (!(dEnergy < es.dSilenceEnergy ||
          (nCrossings >= es.nNoisyCrossings && dEnergy < es.dQuietEnergy))) {
        MIRRIN_ASSERT(nFilterStart - nLow + nFilterSpan <= nCount);
        LowPass(pBase + (nFilterStart - nLow), pDecimated, es.nB, es.pTable);
        float fSharpness = 0.0f;
        nLag = AMDF(0, pDecimated, &fSharpness);
        nPeriod = nLag * D;
        bVoiced = !(fSharpness <= 1.5f && nCrossings > es.nWeakCrossings);
    }
    if (!bVoiced) {
        es.nPseudo[0] = es.nPseudo[0] == es.nPseudo[1] ? es.nPseudo[2] : es.nPseudo[1];
        nPeriod = static_cast<int>(es.nPseudo[0]);
    }
    if (nPeriod == 0)
        nPeriod = F;
    const int nWhole = nFindOptNumPeriodsInSamps(nJump, es.nMaxJump, nPeriod);

    int nCut = 0;
    int nMade = 0;
    if (nWhole == 0) {
        ++es.counts.nNoJump;
    } else if (!bVoiced) {
        // Cut at the nearest zero crossing, land on one of the same direction near the
        // wanted landing point. The landing search starts one sample before it and its
        // result is relative to x1, so the jump from the cut drops the cut's own offset.
        ++es.counts.nUnvoiced;
        set_ZcrsWindow(nValidLow, nValidHigh);
        int nDirection = 0;
        int nCutZ = 0;
        FindZcrs(0, &nDirection, &nCutZ, x);
        nCut = nCutZ;
        const int t = nWhole + nCutZ - 1;
        int nMatch = 0;
        MatchZcrs(t, &nDirection, &nMatch, x);
        nMade = t + nMatch - nCutZ;
    } else {
        ++es.counts.nVoiced;
        const int nRange = std::min(nLag - 2, kTuneLimit);
        const int nTuned = TuneEdit(pDecimated, xi, nWhole / D, nRange, kTuneLimit, es.nB);
        nMade = nTuned * D;
    }
    if (std::abs(nMade) < F / 10)
        nMade = 0;
    *pCutOffset = nCut;
    *pJumpMade = nMade;
}
