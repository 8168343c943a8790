// Tas.cpp - the alignment run. Used by one thread.
#include "align/Tas.h"
#include "foundation/Status.h"

#include "align/DMEAS.h"
#include "align/FBIndex.h"
#include "align/Frame.h"
#include "align/Frm2Sec.h"
#include "align/ITWP.h"
#include "align/MCInit.h"
#include "align/NuPrune.h"
#include "align/PATHIO.h"
#include "align/ProtectedAreas.h"
#include "align/Zip.h"
#include "align/ZipStep.h"
#include "align/orvo/tasorvo.h"
#include "datafiles/FiltFile.h"
#include "datafiles/PathFile.h"
#include "foundation/Assert.h"
#include "foundation/DebugLog.h"
#include "foundation/FrameRate.h"
#include "foundation/Vectors.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Keeps an array locked for one scope.
template <typename TArray>
class CLockScope {
public:
    // The constructor calls Lock() once and keeps the result. The destructor unlocks only when
    // that call succeeded, so a failed lock is never followed by an Unlock.
    explicit CLockScope(TArray& array) : m_Array(array), m_bLocked(array.Lock()) {}
    ~CLockScope()
    {
        if (m_bLocked)
            m_Array.Unlock();
    }
    bool IsLocked() const { return m_bLocked; }

    // Copying is deleted so that no second object can call Unlock for the same lock.
    CLockScope(const CLockScope&) = delete;
    CLockScope& operator=(const CLockScope&) = delete;

private:
    TArray& m_Array;
    bool m_bLocked;
};

// Size of the work vector that SaveWarpPath fills with padding frame numbers. A Dub tail longer
// than this is written in several Write calls, each of at most this many entries.
const int kPadChunk = 24000;

} // namespace

// zipdtg polls this once per Guide frame and stops on a nonzero result. Because it returns 0, that
// loop ends only on a search status or after the last Guide frame.
int checkabort()
{
    return 0;
}

int LoadFilterBuffer(int2Vector* pBuffer, const CFilterFile* pGuide, const CFilterFile* pDub,
                     int* pBands, int* pGuideFrames, int* pDubFrames)
{
    if (pGuide == nullptr || pDub == nullptr)
        return kStatusBadFilterFiles;
    // The band count is taken from the Guide, and the Dub must match it exactly.
    int nBands = pGuide->GetBands();
    // The level tables and the search hold four bands at most.
    if (pGuide->GetFrames() <= 0 || pDub->GetFrames() <= 0 || nBands <= 0 ||
        pDub->GetBands() != nBands || nBands > kZipMaxBands)
        return kStatusBadFilterFiles;

    int nLow = 0, nHigh = 0;
    pBuffer->GetIndexLimits(&nLow, &nHigh);
    // The buffer must start at index 1 and hold at least kFrameBufferSize elements, because the
    // reads below fill it from there.
    MIRRIN_ASSERT(nLow == 1 && nHigh >= kFrameBufferSize);
    // This is the capacity per signal for this band count. Longer files are cut rather than
    // rejected; with four bands, a 15000-frame Guide reads 12000 frames, and 12000 is the count
    // the caller gets back.
    int nMax = fb_max_frames(nBands);
    int nGuide = std::min(pGuide->GetFrames(), nMax);
    int nDub = std::min(pDub->GetFrames(), nMax);
    // Both reads start at frame 0 with stride 2 into the same buffer, and the signal id selects
    // the interleaved position. A read that returns fewer frames than asked is a failure.
    if (pGuide->ReadFrames(0, nGuide, kGuideSignal, 2, pBuffer) != nGuide)
        return kStatusBadFilterFiles;
    if (pDub->ReadFrames(0, nDub, kDubSignal, 2, pBuffer) != nDub)
        return kStatusBadFilterFiles;
    *pBands = nBands;
    *pGuideFrames = nGuide;
    *pDubFrames = nDub;
    // This line is reached only after both reads are complete, so on every failure above the three
    // outputs keep whatever the caller had in them.
    return 0;
}

void init_tas_data(TAS_parameter_block** ppBlock, unsigned nFrameLength, unsigned nSampleRate,
                   int2Space3* pLevelTables, unsigned nBands, unsigned char bDistanceVariant,
                   int nGuideFrames, int nDubFrames, unsigned* pAux, unsigned* pStatus)
{
    // Only the pointed-to block is read; *ppBlock itself is not changed here.
    const TAS_parameter_block* pBlock = *ppBlock;
    // The tuning values are indexed by the kTas constants, and each module below takes its
    // settings from this array.
    const int32_t* item = pBlock->m_nTuning;
    const int B = static_cast<int>(nBands);
    init_fb_index(B);
    init_bmlmts();
    init_dldacl(kFrameBufferSize, nDubFrames, pBlock->m_nActiveBands);
    init_dmeas(B, bDistanceVariant);
    init_DumpPath(nDubFrames);
    // The integer division scales the selected-frame limit by band count: B = 1 gives 4×, B = 2
    // gives 2×, and B = 3 or 4 gives 1×. std::max keeps a zero band count from dividing by zero.
    init_find_beginning(item[kTasStartStepBack], item[kTasStartLevel], item[kTasStartRange],
                        kMaxSelectedFrames * (4 / std::max(B, 1)), item[kTasStartWindow],
                        nDubFrames, item[kTasStartBands], B, item[kTasStartAdvance], 2,
                        item[kTasStartSpare]);
    init_frame(B);
    init_frame2sec(nFrameLength, nSampleRate);
    init_getdfr(item[kTasHoldCostQuiet], item[kTasHoldCost], item[kTasSkipCostQuiet],
                item[kTasSkipCost], nDubFrames, item[kTasDubClassOption]);
    init_getgfr(kFrameBufferSize);
    init_makehist(kFrameBufferSize, B);
    init_makemap(B);
    init_thresholds(pBlock->m_bFixedThresholds != 0, pBlock->m_nDefaultFixdsets, B,
                    pBlock->m_nDefaultSpchinc);
    // Only the low byte of the dub-class option goes to init_prnsil, while init_getdfr above
    // receives the full value.
    init_prnsil(item[kTasSilenceRun], 0,
                static_cast<unsigned char>(item[kTasDubClassOption] & 0xFF));
    init_prune(item[kTasBeamSpare], item[kTasBeam]);
    init_psub2(1000);
    init_setmac(item[kTasDubFloorOffset], item[kTasGuideFloorOffset], pLevelTables);
    init_setw8(item[kTasWeightSteps]);
    init_sstart(1000, item[kTasStartSlots]);
    init_zipdtg(pAux, nDubFrames, item[kTasSilenceRun], item[kTasStartSlots], nGuideFrames, 2);
    init_step(0);
    // pStatus is optional. Nothing above reports a failure, so it is set to 0 whenever it is
    // given.
    if (pStatus != nullptr)
        *pStatus = 0;
}

int SaveWarpPath(int2Vector* pPathVector, CPathFile* pPath, int nDubFrames)
{
    MIRRIN_ASSERT(pPath != nullptr);
    // The lock is released on every return, including the early failure returns below.
    CLockScope<int2Vector> lock(*pPathVector);
    if (!lock.IsLocked())
        return kStatusNoMemory;
    int nLow = 0, nHigh = 0;
    pPathVector->GetIndexLimits(&nLow, &nHigh);
    MIRRIN_ASSERT(nLow <= 1);
    // pValues points at element 1 whatever the low index is; with nLow 0, element 0 is skipped.
    const int32_t* pValues = pPathVector->GetPtr() + (1 - nLow);

    // The values run from element 1 to the -1 that ends them.
    int n = 0;
    // The scan stops at the -1 or at nHigh, so a vector without a -1 is written up to its last
    // element. n counts the values, not the -1.
    while (1 + n <= nHigh && pValues[n] != -1)
        ++n;

    // A failed write is the status kept: the end marker written after it must not hide it.
    int nStatus = 0;
    if (n > 0 && (nStatus = pPath->Write(0, n, pValues)) != 0)
        return nStatus;

    // The rest of the Dub after the last aligned frame plays on unaltered.
    int nLast = n > 0 ? std::abs(pValues[n - 1]) : 0;
    if (nLast < nDubFrames) {
        int2Vector pad(0, kPadChunk - 1);
        CLockScope<int2Vector> padLock(pad);
        if (!padLock.IsLocked())
            return kStatusNoMemory;
        int32_t* pPad = pad.GetPtr();
        // With nLast 812 and nDubFrames 30000, the first chunk holds 24000 values (813..24812) and
        // the second holds 5188 values (24813..30000).
        for (int v = nLast + 1; v <= nDubFrames;) {
            int nChunk = std::min(kPadChunk, nDubFrames - v + 1);
            for (int k = 0; k < nChunk; ++k)
                pPad[k] = v + k;
            // Position -1 is used for every write after the first, so the padding and the closing
            // -1 follow the values in order.
            if ((nStatus = pPath->Write(-1, nChunk, pPad)) != 0)
                return nStatus;
            v += nChunk;
        }
    }
    const int nEnd = -1;
    // The -1 is written even when there were no values and no padding, and the status of this
    // write is what the caller receives.
    return pPath->Write(-1, 1, &nEnd);
}

void tas(TAS_parameter_block* pBlock, unsigned nFrameLength, unsigned nSampleRate,
         int /*nGuideLead*/, int /*nGuideEnd*/, int /*nDubLead*/, int /*nDubEnd*/,
         const CFilterFile* pGuide, const CFilterFile* pDub, const CPitchFile* pGuidePitch,
         const CPitchFile* pDubPitch, const CTransientFile* pTransients,
         float fTransientSensitivity, CPathFile* pPath, unsigned* pAux, COrvoWaypoints* pWaypoints,
         COrvoAlignedRegions* pRegions, unsigned* pStatus)
{
    DebugLog("tas Entry");
    *pStatus = 0;
    // The frame buffer is made and locked for the whole run, and both aligners read from it.
    int2Vector buffer(1, kFrameBufferSize);
    CLockScope<int2Vector> bufferLock(buffer);
    if (!bufferLock.IsLocked()) {
        *pStatus = kStatusNoMemory;
        return;
    }
    int nBands = 0, nGuideFrames = 0, nDubFrames = 0;
    // The band count and frame counts come back already cut to the buffer's capacity, and every
    // later step uses them rather than the files' own counts.
    int nStatus = LoadFilterBuffer(&buffer, pGuide, pDub, &nBands, &nGuideFrames, &nDubFrames);
    if (nStatus != 0) {
        *pStatus = static_cast<unsigned>(nStatus);
        return;
    }
    // With this flag set, the alternative aligner receives the packed buffer and sets *pStatus
    // itself. The path vector, level tables and module setup below are then skipped.
    if (pBlock->m_bUseOrvo) {
        align_using_orvo(pBlock, nSampleRate, nBands, nDubFrames, nGuideFrames, &buffer, pPath,
                         pGuidePitch, pDubPitch, pTransients, fTransientSensitivity, pAux,
                         pWaypoints, pRegions, pStatus);
        return;
    }

    // This vector is indexed from 0 to kPathVectorHigh, and SaveWarpPath reads it from element 1.
    int2Vector pathVector(0, kPathVectorHigh);
    // These tables reach init_setmac through init_tas_data. Their second dimension matches the
    // four-band limit checked in LoadFilterBuffer.
    int2Space3 levelTables(1, 150, 1, 4, 1, 2);
    CLockScope<int2Vector> pathLock(pathVector);
    CLockScope<int2Space3> tablesLock(levelTables);
    if (!pathLock.IsLocked() || !tablesLock.IsLocked()) {
        *pStatus = kStatusNoMemory;
        return;
    }
    TAS_parameter_block* pSettings = pBlock;
    unsigned nInitStatus = 0;
    init_tas_data(&pSettings, nFrameLength, nSampleRate, &levelTables,
                  static_cast<unsigned>(nBands), pBlock->m_bDistanceVariant, nGuideFrames,
                  nDubFrames, pAux, &nInitStatus);
    // Transients reach the search only when the block asks for them; otherwise null is passed.
    nStatus = itwp(&buffer, &pathVector, pBlock->m_bUseTransients ? pTransients : nullptr,
                   nGuideFrames, nDubFrames);
    // The path file is written only after the search returns 0, so a failed search leaves it
    // untouched.
    if (nStatus == 0)
        nStatus = SaveWarpPath(&pathVector, pPath, nDubFrames);
    *pStatus = static_cast<unsigned>(nStatus);
    DebugLog("tas Exit");
}

int LoadWarpPath(const CPathFile* pPath, const CFilterFile* pFilter, int nBand,
                 const CProtectedAreaMarkers* pMarkers, int nSampleOffset, long nFirst, long nCount,
                 int2Vector* pLevels, int2Vector* pInMarker, int* pRead)
{
    *pRead = 0;
    if (pPath == nullptr || pFilter == nullptr || pLevels == nullptr || pPath->GetEntries() <= 0)
        return kStatusPathRead;
    // Path entries are read in batches of kMaxSelectedFrames into one vector that is reused for
    // every batch.
    const int kChunk = kMaxSelectedFrames;
    int2Vector entries(0, kChunk - 1);
    int2Vector level(0, 0);
    CLockScope<int2Vector> entriesLock(entries);
    CLockScope<int2Vector> levelLock(level);
    CLockScope<int2Vector> levelsLock(*pLevels);
    if (!entriesLock.IsLocked() || !levelLock.IsLocked() || !levelsLock.IsLocked())
        return kStatusNoMemory;
    bool bMarkers = pMarkers != nullptr && pInMarker != nullptr;
    int2Vector dummy(0, 0);
    // Without markers, the lock scope is given the local one-element vector, which nothing writes
    // to.
    CLockScope<int2Vector> inMarkerLock(bMarkers ? *pInMarker : dummy);
    if (!inMarkerLock.IsLocked())
        return kStatusNoMemory;

    // Never write past the end of the caller's vectors.
    long nRoom = pLevels->GetCount();
    if (bMarkers)
        nRoom = std::min<long>(nRoom, pInMarker->GetCount());
    // For example, nCount 50000 with room for 30000 levels and 20000 flags becomes 20000. A
    // negative nCount becomes 0 and reads nothing.
    nCount = std::max(0L, std::min(nCount, nRoom));
    const int nVisible = pFilter->GetFrames();
    int32_t* pOut = pLevels->GetPtr();
    int32_t* pFlags = bMarkers ? pInMarker->GetPtr() : nullptr;

    long nDone = 0;
    // The bound keeps the int cast of the read position in range. A read returning nothing also
    // ends the loop, so a path shorter than nCount stops early.
    while (nDone < nCount && nFirst + nDone <= 0x7FFFFFFF) {
        int nWant = static_cast<int>(std::min<long>(kChunk, nCount - nDone));
        int nGot = pPath->Read(static_cast<int>(nFirst + nDone), nWant, &entries);
        if (nGot <= 0)
            break;
        const int32_t* pEntries = entries.GetPtr();
        for (int k = 0; k < nGot; ++k, ++nDone) {
            // The value is widened to 64 bits so that taking the magnitude of the most negative
            // int32 cannot overflow. An entry of 0 gives f = -1, which counts as not visible.
            int64_t f = std::abs(static_cast<int64_t>(pEntries[k])) - 1;
            int32_t nLevel = 0;
            int32_t nFlag = 0;
            // Frames outside the filter's visible range give level 0 and flag 0 but still count as
            // read.
            if (f >= 0 && f < nVisible) {
                if (pFilter->ReadSamples(static_cast<int>(f), nBand, 1, &level) == 1)
                    nLevel = level.GetPtr()[0];
                int64_t nSample = f + nSampleOffset;
                if (bMarkers && nSample >= 0)
                    nFlag = pMarkers->InMarkerSample(static_cast<uint64_t>(nSample)) >= 0 ? 1 : 0;
            }
            pOut[nDone] = nLevel;
            if (pFlags != nullptr)
                pFlags[nDone] = nFlag;
        }
    }
    *pRead = static_cast<int>(nDone);
    // Any entry read counts as success, even when every level is 0.
    return nDone > 0 ? 0 : kStatusPathRead;
}
