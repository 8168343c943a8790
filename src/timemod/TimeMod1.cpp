// The time-modification run: set-up, the main loop along the path, and the undo of each
// stage reached. The module holds one instance of its state and is used by one thread.
#include "timemod/TimeMod1.h"

#include "audiofile/AudioFile.h"
#include "foundation/DebugLog.h"
#include "foundation/FrameRate.h"
#include "platform/Progress.h"
#include "platform/Ticks.h"
#include "timemod/FINDEDIT.h"
#include "timemod/TMAudio.h"
#include "timemod/TMAudioWrite.h"
#include "timemod/TMODPATH.h"
#include "timemod/TM_PROCS.h"

#include <algorithm>
#include <climits>
#include <memory>

const TimeModParams TMParams = {0.0, 30.0, 250.0, 0, 35, 50, 30};

namespace {

struct TimeModState {
    int nCrossfade = 0;
    TimeModTickSource fnTicks = nullptr;
};

TimeModState timemod;

// A cancel check pumps the progress window, so it runs at most every half second.
const unsigned long kCancelCheckTicks = 30;

unsigned long Ticks()
{
    return timemod.fnTicks ? timemod.fnTicks() : TickCount();
}

void set_TimeModCrossfade(int nCrossfade)
{
    timemod.nCrossfade = nCrossfade;
}

// Keeps a wanted jump (in samples) within what an int can carry; the search limits any
// jump to two frames anyway.
int ClampJump(long long nJump)
{
    const long long nLimit = INT_MAX / 2;
    return static_cast<int>(std::max(-nLimit, std::min(nLimit, nJump)));
}

// Follows the path and writes every segment. Status 0, 2033 on a cancel, or the first
// failure of the stepper, the search or the writer.
int DoTimeMod(CTMAudio* pTM, CTMAudioWrite* pWriter, long nOrigLength, unsigned nSampleRate)
{
    DebugLog("DoTimeMod Entry");
    const long F = FrameSamples(nSampleRate);
    unsigned nStatus = 0;
    bool bEnd = false;
    const int f0 = FirstFrame(&bEnd, &nStatus);
    AppProgress.SetSteps(nOrigLength);
    if (bEnd || nStatus != 0) {
        if (nStatus == 0)
            AppProgress.IsCancel(nOrigLength);
        return static_cast<int>(nStatus);
    }

    long p = static_cast<long>(f0 - 1) * F; // input position of the next segment
    long long nCarry = 0;                   // wanted jump not yet made
    float fPrevGain = 1.0f;
    bool bCrossfade = false;
    int h1 = -1, h2 = -2, h3 = -3; // the last three current frames
    unsigned long nNextCheck = Ticks() + kCancelCheckTicks;

    for (;;) {
        long nRunFrames = 0;
        int nJumpFrames = 0;
        NextFrame(&nRunFrames, &nJumpFrames, &bEnd, &nStatus);
        if (nStatus != 0)
            break;
        const int nCurrent = CurrentFrameNo();

        // Held frames in silence are written at a quarter of their level.
        const int nRepeats = (h1 == nCurrent) + (h1 == h2) + (h2 == h3);
        float fGain = 1.0f;
        if (IsCurrentFrameSilent() && (nRepeats == 3 || (nRepeats == 2 && fPrevGain != 1.0f)))
            fGain = 0.25f;

        long e = p + nRunFrames * F;
        const int J = ClampJump(static_cast<long long>(nJumpFrames) * F + nCarry);
        int o = 0;
        int k = 0;
        if (e >= nOrigLength) {
            e = nOrigLength;
            bEnd = true;
        } else {
            FindEditPoint(J, static_cast<int>(std::max(e, 0L)), &o, &k, &nStatus);
            if (nStatus != 0)
                break;
        }
        nCarry = static_cast<long long>(J) - k;

        const long L = e - p + o;
        if (L > 0) {
            const bool bFlag = fGain != fPrevGain ? true : bCrossfade;
            DebugLog("TimeMod Edit");
            int nWrite = pWriter->WriteSegment(pTM, p, L, fGain, bFlag, bEnd, nSampleRate);
            if (nWrite != 0) {
                nStatus = static_cast<unsigned>(nWrite);
                break;
            }
        }
        p = e + o + k;
        bCrossfade = o != k;

        if (Ticks() >= nNextCheck) {
            if (AppProgress.IsCancel(p)) {
                nStatus = kStatusCancelled;
                bEnd = true;
            }
            nNextCheck = Ticks() + kCancelCheckTicks;
        }
        if (bEnd || nStatus != 0)
            break;
        h3 = h2;
        h2 = h1;
        h1 = nCurrent;
        fPrevGain = fGain;
    }
    if (nStatus == 0)
        AppProgress.IsCancel(nOrigLength);
    DebugLog("DoTimeMod Exit");
    return static_cast<int>(nStatus);
}

} // namespace

int GetTimeModCrossfade()
{
    return timemod.nCrossfade;
}

void set_TimeModTicks(TimeModTickSource fnTicks)
{
    timemod.fnTicks = fnTicks;
}

int TimeMod(CTMAudio* pTM, long nOrigLength, long nNewLength, unsigned nSampleRate, unsigned,
            const TimeModParams* pParams)
{
    DebugLog("TimeMod Entry");
    int nStatus = 0;
    int nStage = 0;
    std::unique_ptr<CTMAudioWrite> pWriter;
    const int R = static_cast<int>(nSampleRate);
    const int F = FrameSamples(R);

    // 1. Analysis set-up.
    {
        nStage = 1;
        const long nMax = CTMAudioWrite::EnqMaxCrossFadeLen(R);
        set_TimeModCrossfade(static_cast<int>(
            std::min<long>(static_cast<long>(pParams->nCrossfade * R / 10000.0), nMax)));
        int A = 0, B = 0, C = 0;
        const FilterCoef* pTable = nullptr;
        nStatus = InitLPFVars(R, &A, &B, &C, &pTable);
        if (nStatus == 0) {
            InitAMDF(0);
            InitTuneEdit(0);
            unsigned nInit = 0;
            InitFindEditPoint(pParams->dSilenceLevel * F, pParams->dQuietLevel * F, 2 * F, F,
                              R / 1000, static_cast<int>(pParams->nWeakCrossings),
                              pTable->nDecimation, pParams->nFineTuning, A, B, C,
                              static_cast<int>(pParams->nNoisyCrossings), pTable, &nInit);
            nStatus = static_cast<int>(nInit);
            InitSetAnalysis(pTM->GetAnalysisChannel(), pTM->GetAnalysisAvailable());
            InitZcrs(static_cast<unsigned>(F), static_cast<unsigned>(R / 400));
        }
    }
    // 2. Writer.
    if (nStatus == 0) {
        nStage = 2;
        pWriter.reset(new CTMAudioWrite(pTM, timemod.nCrossfade));
    }
    // 3. Path stepper.
    unsigned nStepStatus = 0;
    if (nStatus == 0) {
        nStage = 3;
        StartNextFrame(static_cast<unsigned>(nOrigLength / std::max(F, 1)),
                       static_cast<unsigned>(nNewLength / std::max(F, 1)), &nStepStatus);
        nStatus = static_cast<int>(nStepStatus);
    }
    // 4. Main loop.
    if (nStatus == 0) {
        nStage = 4;
        nStatus = DoTimeMod(pTM, pWriter.get(), nOrigLength, nSampleRate);
    }

    // Undo the stages reached, the last one first. The search's buffer is released
    // whatever stage failed, since stage 1 may already have made it.
    if (nStage >= 4)
        EndNextFrame(&nStepStatus);
    if (nStage >= 2) {
        const int nClose = pWriter->CloseWriteSegment(pTM);
        if (nStatus == 0)
            nStatus = nClose;
    }
    FreeFindEditPoint();
    return nStatus;
}
