// Frame.cpp - Guide and Dub frame reading. One instance, one thread.
#include "align/Frame.h"

#include "align/FBIndex.h"
#include "align/orvo/OrvoPitchFiles.h"
#include "foundation/Vectors.h"

#include <algorithm>

namespace {

// The quiet hold and skip costs apply when a Dub frame and the one before it are both quiet. The
// map is indexed by level, then by band 1..B, and the thresholds are indexed by band from 1.
struct frame_state {
    int nBands = 4;
    int nBufferSize = kFrameBufferSize;
    int nDubFrames = 0;
    int nActiveBands = 0;
    int nHoldQuiet = 30;
    int nHold = 110;
    int nSkipQuiet = 30;
    int nSkip = 80;
    int nOption = 0;
    int32_t map[151][kZipMaxBands + 1] = {};
    int32_t thresholds[kZipMaxBands + 1] = {};
    // Dub reader: next frame, class of the frame loaded before, the last three decisions.
    int nNextDub = 1;
    int nPreviousClass = 0;
    int decisions[3] = {0, 0, 0};
    const CTransientFile* pTransients = nullptr;
};

frame_state s_Frame;

// Value at buffer index nIndex, wrapping round the buffer as the search positions do.
int32_t BufferAt(const int2Vector* pBuffer, int nIndex)
{
    int nSize = s_Frame.nBufferSize;
    // Buffer indices count from 1, so 1 is taken off before wrapping. With size 96000, index 96001
    // reads slot 0 and index 0 reads slot 95999.
    nIndex = (nIndex - 1) % nSize;
    if (nIndex < 0)
        nIndex += nSize;
    return pBuffer->GetPtr()[nIndex];
}

} // namespace

void init_frame(int nBands)
{
    s_Frame.nBands = std::min(std::max(nBands, 1), kZipMaxBands);
}

void init_getgfr(int nBufferSize)
{
    // A size of 0 or less falls back to kFrameBufferSize. The map starts as identity, so Guide
    // levels pass through unchanged until set_getgfr.
    s_Frame.nBufferSize = nBufferSize > 0 ? nBufferSize : kFrameBufferSize;
    for (int l = 1; l <= 150; ++l)
        for (int b = 1; b <= kZipMaxBands; ++b)
            s_Frame.map[l][b] = l;
}

void init_getdfr(int nHoldQuiet, int nHold, int nSkipQuiet, int nSkip, int nDubFrames, int nOption)
{
    s_Frame.nHoldQuiet = nHoldQuiet;
    s_Frame.nHold = nHold;
    s_Frame.nSkipQuiet = nSkipQuiet;
    s_Frame.nSkip = nSkip;
    s_Frame.nDubFrames = nDubFrames;
    s_Frame.nOption = nOption;
    // A previous class of 0 has no quiet bit, so the first Dub frame loaded gets the normal hold
    // and skip costs.
    s_Frame.nNextDub = 1;
    s_Frame.nPreviousClass = 0;
}

void init_dldacl(int nBufferSize, int nDubFrames, int nActiveBands)
{
    s_Frame.nBufferSize = nBufferSize > 0 ? nBufferSize : kFrameBufferSize;
    s_Frame.nDubFrames = nDubFrames;
    s_Frame.nActiveBands = nActiveBands;
    for (int b = 0; b <= kZipMaxBands; ++b)
        s_Frame.thresholds[b] = 0;
}

void set_getgfr(const int32_t map[151][kZipMaxBands + 1])
{
    for (int l = 0; l <= 150; ++l)
        for (int b = 0; b <= kZipMaxBands; ++b)
            s_Frame.map[l][b] = map[l][b];
}

void set_dldacl(const int32_t* pThresholds)
{
    for (int b = 1; b <= s_Frame.nBands; ++b)
        s_Frame.thresholds[b] = pThresholds[b - 1];
}

void set_getdfr(const int2Vector* pBuffer, int nStart, const CTransientFile* pTransients)
{
    // A transient file that is not open is treated as no file.
    s_Frame.pTransients = pTransients != nullptr && pTransients->IsOpen() ? pTransients : nullptr;
    s_Frame.nNextDub = nStart;
    s_Frame.nPreviousClass = 0;
    s_Frame.decisions[0] = 0;
    // The history is primed with 0 for frame nStart - 1 and the decision for nStart itself. The
    // first smoothclass call then weighs nStart - 1 as inactive, nStart and nStart + 1.
    s_Frame.decisions[1] = dldacl(0, pBuffer, nStart);
    s_Frame.decisions[2] = 0;
}

void getgfr(const int2Vector* pBuffer, int* pPos, int32_t* pGuide)
{
    int nPos = *pPos;
    for (int b = 1; b <= s_Frame.nBands; ++b) {
        // Band b lies 2(b - 1) values after band 1 because the Guide and Dub values interleave.
        // Each level is clamped before the map lookup, so the lookup stays within the table.
        int32_t nLevel = clamp_level(BufferAt(pBuffer, nPos + 2 * (b - 1)));
        pGuide[b - 1] = s_Frame.map[nLevel][b];
    }
    nPos += 2 * s_Frame.nBands;
    // The position moves by 2B and wraps. For example, with size 96000 and four bands, position
    // 95993 becomes 96001 and then 1.
    if (nPos > s_Frame.nBufferSize)
        nPos -= s_Frame.nBufferSize;
    *pPos = nPos;
}

int dldacl(int /*nPos*/, const int2Vector* pBuffer, int nFrame)
{
    // Frames under 1 or at nDubFrames and beyond count as inactive, so the last Dub frame is never
    // active.
    if (nFrame >= s_Frame.nDubFrames || nFrame < 1)
        return 0;
    int nCount = 0;
    int nIndex = fb_index(nFrame, 1, kDubSignal);
    for (int b = 1; b <= s_Frame.nBands; ++b)
        if (BufferAt(pBuffer, nIndex + 2 * (b - 1)) > s_Frame.thresholds[b])
            ++nCount;
    // A frame is active when at least nActiveBands bands exceed their thresholds. For example,
    // with nActiveBands 2 and three bands over their thresholds, the result is 1. With
    // nActiveBands 0, every frame in range is active.
    return nCount >= s_Frame.nActiveBands ? 1 : 0;
}

int smoothclass(int nPos, const int2Vector* pBuffer, int nFrame)
{
    s_Frame.decisions[2] = dldacl(nPos, pBuffer, nFrame + 1);
    // The class is a majority of three decisions; for example, decisions 1, 0, 1 add to 2 and give
    // active. The history then shifts by one frame for the next call.
    int nActive = s_Frame.decisions[0] + s_Frame.decisions[1] + s_Frame.decisions[2];
    s_Frame.decisions[0] = s_Frame.decisions[1];
    s_Frame.decisions[1] = s_Frame.decisions[2];
    return nActive >= 2 ? kClassActive : kClassQuiet;
}

int getdfr_next()
{
    return s_Frame.nNextDub;
}

int getdfr(const int2Vector* pBuffer, zip_state* pState, int nSlot)
{
    // The frame loaded is the counter's value before the increment.
    int nFrame = s_Frame.nNextDub++;
    int nIndex = fb_index(nFrame, 1, kDubSignal);
    int32_t* pLevels = pState->Levels(nSlot);
    for (int b = 1; b <= s_Frame.nBands; ++b)
        pLevels[b - 1] = clamp_level(BufferAt(pBuffer, nIndex + 2 * (b - 1)));
    int nClass = smoothclass(nIndex, pBuffer, nFrame);
    // The last Dub frame is never a transient: the path waits there once the Dub has run out.
    if (s_Frame.pTransients != nullptr && nFrame < s_Frame.nDubFrames &&
        nFrame - 1 < s_Frame.pTransients->GetEntries()) {
        float fStrength = 0.0f;
        // A failed read, or a strength of zero or less, leaves the class as it is.
        if (s_Frame.pTransients->Read(nFrame - 1, &fStrength) == 0 && fStrength > 0.0f)
            nClass |= kClassTransient;
    }
    pState->pFrame[nSlot] = nFrame;
    pState->pClass[nSlot] = nClass;
    // The quiet costs need this frame and the previous one both quiet, so a quiet frame that
    // follows an active one still gets the normal costs. Any transient bit is kept in
    // nPreviousClass.
    if ((nClass & kClassQuiet) && (s_Frame.nPreviousClass & kClassQuiet)) {
        pState->pHoldCost[nSlot] = s_Frame.nHoldQuiet;
        pState->pSkipCost[nSlot] = s_Frame.nSkipQuiet;
    } else {
        pState->pHoldCost[nSlot] = s_Frame.nHold;
        pState->pSkipCost[nSlot] = s_Frame.nSkip;
    }
    pState->pHoldFlag[nSlot] = false;
    s_Frame.nPreviousClass = nClass;
    return nFrame;
}
