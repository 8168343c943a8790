// The path stepper. The module holds one instance of its state and is used by one thread.
#include "timemod/TMODPATH.h"

#include "datafiles/PathFile.h"

#include <climits>

namespace {

struct PathModeState {
    int nMode = 0;
    CPathFile* pPath = nullptr;
    int nIndex = 0; // next entry to read
};

struct NextFrameState {
    int nCurrent = 0;         // current Dub frame
    int nRunStart = 0;        // frame at which the current run began
    bool bLastSilent = false; // sign of the entry that named the current frame
    bool bCurrentSilent = false;
};

struct StepperState {
    PathModeState tmod;
    NextFrameState nextf;
};

StepperState s_Stepper;

// Marks a Guide frame without a Dub frame.
const int kNoDubFrame = 0x7FFFFFFF;

} // namespace

int SetTM_Mode(float fRatio, CPathFile* pPath, int* pStatus)
{
    if (fRatio >= 0.0f)
        return 0;
    s_Stepper.tmod.nMode = kTMModePath;
    s_Stepper.tmod.pPath = pPath;
    s_Stepper.tmod.nIndex = 0;
    if (pPath == nullptr)
        *pStatus = kStatusEditNoPath;
    return kTMModePath;
}

int GetTimeModMode()
{
    return s_Stepper.tmod.nMode;
}

void StartNextFrame(unsigned, unsigned, unsigned*)
{
    s_Stepper.tmod.nIndex = 0;
    s_Stepper.nextf = NextFrameState();
}

void EndNextFrame(unsigned*)
{}

int GetPathStep(unsigned* pStatus)
{
    PathModeState& tmod = s_Stepper.tmod;
    if (tmod.pPath == nullptr || tmod.nIndex >= tmod.pPath->GetEntries() - 2)
        return -1;
    int nEntry = 0;
    if (tmod.pPath->Read(tmod.nIndex, 1, &nEntry) != 1) {
        *pStatus = kStatusPathRead;
        return -1;
    }
    ++tmod.nIndex;
    if (nEntry == kNoDubFrame) {
        // No Dub frame here: hold the current one so that the timing does not slip.
        s_Stepper.nextf.bLastSilent = s_Stepper.nextf.bCurrentSilent;
        return s_Stepper.nextf.nCurrent;
    }
    s_Stepper.nextf.bLastSilent = nEntry <= 0;
    if (nEntry == INT_MIN)
        return INT_MAX;
    return nEntry < 0 ? -nEntry : nEntry;
}

int FirstFrame(bool* pEnd, unsigned* pStatus)
{
    NextFrameState& nextf = s_Stepper.nextf;
    const int f = GetPathStep(pStatus);
    if (f == -1)
        *pEnd = true;
    nextf.nCurrent = f;
    nextf.nRunStart = f;
    nextf.bCurrentSilent = nextf.bLastSilent;
    return f;
}

int NextFrame(long* pRunFrames, int* pJumpFrames, bool* pEnd, unsigned* pStatus)
{
    NextFrameState& nextf = s_Stepper.nextf;
    *pStatus = 0;
    int s = nextf.nCurrent;
    int nJump = -1;
    bool bSilent = nextf.bCurrentSilent;
    while (!*pEnd && *pStatus == 0) {
        s = GetPathStep(pStatus);
        if (s == -1) {
            *pEnd = true;
            s = nextf.nCurrent;
        } else {
            bSilent = nextf.bLastSilent;
        }
        if (!*pEnd && static_cast<long>(s) - nextf.nCurrent == 1) {
            nextf.nCurrent = s;
            nextf.bCurrentSilent = bSilent;
            continue;
        }
        nJump = static_cast<int>(static_cast<long>(s) - nextf.nCurrent - 1);
        break;
    }
    *pJumpFrames = nJump;
    *pRunFrames = static_cast<long>(nextf.nCurrent) + 1 - nextf.nRunStart;
    nextf.nCurrent = s;
    nextf.nRunStart = s;
    nextf.bCurrentSilent = bSilent;
    return s;
}

int CurrentFrameNo()
{
    return s_Stepper.nextf.nCurrent;
}

bool IsCurrentFrameSilent()
{
    return s_Stepper.nextf.bCurrentSilent;
}
