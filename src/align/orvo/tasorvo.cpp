// tasorvo.cpp - align_using_orvo: the alternative aligner's front end.
#include "align/orvo/tasorvo.h"

#include "align/FBIndex.h"
#include "align/TASPresets.h"
#include "align/Tas.h"
#include "align/orvo/OrvoPitchFiles.h"
#include "align/orvo/OrvoWaypoints.h"
#include "datafiles/PathFile.h"
#include "foundation/DebugLog.h"
#include "foundation/Vectors.h"
#include "platform/Progress.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

using dtwcore::COrvo;
using dtwcore::orvo_signal;

namespace {

struct PrepSettings {
    int nChunk;
    int nNoisyBands;
    int nClassRun;
    int nOnsetRun;
    int nLeadMargin;
    int nNoiseMargin[4];
    float fActivityMargin[4];
    bool bMeanStatistics;
};

int OrDefault(int32_t nValue, int nDefault)
{
    return nValue < 0 ? nDefault : nValue;
}

// Copies every setting of the block that is set (non-negative) over the aligner's defaults.
void ApplySettings(const TAS_orvo_settings& S, dtwcore::orvo_params& P)
{
    if (S.m_fBeam >= 0.0f)
        P.beam = S.m_fBeam;
    if (S.m_nNodeCap >= 0)
        P.node_cap = S.m_nNodeCap;
    static const int kTunable[10][2] = {{0, 1}, {1, 0}, {1, 2}, {1, 3}, {1, 4},
                                        {2, 1}, {2, 3}, {3, 1}, {3, 2}, {4, 1}};
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 10; ++i)
            if (S.m_fStepCosts[t][i] >= 0.0f)
                P.steps[t][kTunable[i][0]][kTunable[i][1]] = S.m_fStepCosts[t][i];
    if (S.m_nHardConstraints >= 0)
        P.hard_constraints = S.m_nHardConstraints != 0;
    if (S.m_fConstraintWeight >= 0.0f)
        P.constraint_weight = S.m_fConstraintWeight;
    if (S.m_fDistanceWeight >= 0.0f)
        P.distance_weight = S.m_fDistanceWeight;
    if (S.m_fStepWeight >= 0.0f)
        P.step_weight = S.m_fStepWeight;
    if (S.m_fPitchWeight >= 0.0f)
        P.pitch_weight = S.m_fPitchWeight;
    if (S.m_nDeviationLimit >= 0)
        P.deviation_limit = S.m_nDeviationLimit;
    if (S.m_nPenaliseDeviation >= 0)
        P.penalise_deviation = S.m_nPenaliseDeviation != 0;
    for (int k = 0; k < 4; ++k)
        if (S.m_fBandWeights[k] >= 0.0f)
            P.band_weight[k] = S.m_fBandWeights[k];
    if (S.m_fClassPenalty >= 0.0f)
        P.class_penalty = S.m_fClassPenalty;
    if (S.m_fDistanceCap >= 0.0f)
        P.distance_cap = S.m_fDistanceCap;
}

PrepSettings ReadPrepSettings(const TAS_orvo_settings& S)
{
    static const int kNoiseMargins[4] = {0, 0, 1, 1};
    PrepSettings p;
    p.nChunk = OrDefault(S.m_nChunk, 200);
    p.nNoisyBands = OrDefault(S.m_nNoisyBands, 2);
    p.nClassRun = OrDefault(S.m_nClassRun, 100);
    p.nOnsetRun = OrDefault(S.m_nOnsetRun, 5);
    p.nLeadMargin = OrDefault(S.m_nLeadMargin, 50);
    for (int k = 0; k < 4; ++k) {
        p.nNoiseMargin[k] = OrDefault(S.m_nNoiseMargin[k], kNoiseMargins[k]);
        p.fActivityMargin[k] = S.m_fActivityMargin[k] < 0.0f ? 3.0f : S.m_fActivityMargin[k];
    }
    p.bMeanStatistics = S.m_nMeanStatistics > 0;
    return p;
}

int PrepareSignal(orvo_signal* pSignal, int nFrames, int B, const CPitchFile* pPitch,
                  const PrepSettings& prep)
{
    if (prep.bMeanStatistics)
        stage2a_proc(pSignal, nFrames, -1, pPitch);
    for (int k = 0; k < B; ++k)
        stage2a_proc(pSignal, nFrames, k, pPitch);
    std::vector<int> vCounts(static_cast<size_t>(nFrames)), vFlags(static_cast<size_t>(nFrames));
    AnalyzeNoise(pSignal, nFrames, B, prep.nNoiseMargin, vCounts.data());
    MedianFilter(vCounts.data(), nFrames, prep.nNoisyBands, vFlags.data());
    return AnalyzeSignalType(pSignal, nFrames, vFlags.data(), prep.nClassRun);
}

int MapResult(int nResult)
{
    const int nBits = -nResult;
    if (nBits & dtwcore::ORVO_NO_PATH)
        return kStatusNoPath;
    if (nBits & dtwcore::ORVO_POOL_EXHAUSTED)
        return kStatusPoolExhausted;
    return kStatusAlignerFailure;
}

// Writes emitted search values as 1-based Dub frames, negated on background Dub frames.
int WriteEmitted(CPathFile* pPath, int* pValues, int nCount, const orvo_signal* pDub,
                 int nDubFrames, int D0)
{
    if (nCount <= 0)
        return 0;
    for (int i = 0; i < nCount; ++i) {
        const int e = pValues[i];
        const int nFrame = D0 + e;
        const bool bSilent = nFrame >= 0 && nFrame < nDubFrames &&
                             pDub[nFrame].sigclass < dtwcore::ORVO_CLASS_SIGNAL;
        pValues[i] = bSilent ? -(D0 + 1 + e) : D0 + 1 + e;
    }
    return pPath->Write(-1, nCount, pValues);
}

void AlignUsingOrvo(TAS_parameter_block* pb, unsigned int sampleRate, int bands, int dubFrames,
                    int guideFrames, int2Vector* filterBuffer, CPathFile* path,
                    const CPitchFile* guidePitch, const CPitchFile* dubPitch,
                    const CTransientFile* transients, float transientSensitivity, unsigned int* out,
                    COrvoWaypoints* waypoints, COrvoAlignedRegions* regions, int& nStatus)
{
    const TAS_orvo_settings& S = pb->m_Orvo;

    // 1. Arguments.
    const int B = std::min(bands, OrDefault(S.m_nComparedBands, 4));
    if (dubFrames < 1 || guideFrames < 1 || sampleRate == 0 || out == nullptr ||
        filterBuffer == nullptr || path == nullptr || B < 1 || B > 4 || bands > 4) {
        nStatus = kStatusBadArguments;
        return;
    }
    {
        int nLow = 0, nHigh = -1;
        filterBuffer->GetIndexLimits(&nLow, &nHigh);
        init_fb_index(bands);
        const int nLongest = std::max(dubFrames, guideFrames);
        if (fb_index(1, 1, 1) < nLow || fb_index(nLongest, bands, 2) > nHigh) {
            nStatus = kStatusBadArguments;
            return;
        }
    }

    // 2. The search and its settings.
    COrvo orvo;
    if ((nStatus = orvo.init(OrDefault(S.m_nWindow, 1000), OrDefault(S.m_nMaxDubStep, 4),
                             OrDefault(S.m_nMaxGuideStep, 4), OrDefault(S.m_nNodePool, 3500000))) !=
        0)
        return;
    ApplySettings(S, orvo.m_Params);
    orvo.m_Params.bands = B;
    const PrepSettings prep = ReadPrepSettings(S);
    const int nMaxGuide = OrDefault(S.m_nMaxGuideStep, 4);

    // 3-4. Frame records.
    std::vector<orvo_signal> vGuide(static_cast<size_t>(guideFrames)),
        vDub(static_cast<size_t>(dubFrames));
    if ((nStatus = CopyFilteredSignal(filterBuffer, 1, guideFrames, bands, B, vGuide.data())) !=
            0 ||
        (nStatus = CopyFilteredSignal(filterBuffer, 2, dubFrames, bands, B, vDub.data())) != 0)
        return;
    if (guidePitch != nullptr && dubPitch != nullptr) {
        CopyPitchSignal(guidePitch, guideFrames, vGuide.data());
        CopyPitchSignal(dubPitch, dubFrames, vDub.data());
    }

    // 5-6. Levels and classes, Dub first.
    const CPitchFile* pDubPitch =
        (guidePitch != nullptr && dubPitch != nullptr) ? dubPitch : nullptr;
    const CPitchFile* pGuidePitch = pDubPitch != nullptr ? guidePitch : nullptr;
    if ((nStatus = PrepareSignal(vDub.data(), dubFrames, B, pDubPitch, prep)) != 0 ||
        (nStatus = PrepareSignal(vGuide.data(), guideFrames, B, pGuidePitch, prep)) != 0)
        return;
    if (S.m_nDebug > 0) {
        // A diagnostic that cannot be written does not stop the alignment.
        DumpStage2(vDub.data(), dubFrames, "orvo_stage2_dub");
        DumpStage2(vGuide.data(), guideFrames, "orvo_stage2_guide");
    }

    // 7. Transient locking.
    if (transients != nullptr && transients->IsOpen() && transientSensitivity > 0.0f)
        LockTransients(vDub.data(), dubFrames, transients, transientSensitivity);

    // 8. Outside aligned regions the Dub is not matched. The offsets of an earlier alignment must
    // not shift the untrimmed frames asked about here.
    if (regions != nullptr) {
        regions->SetOffsets(0, 0);
        for (int d = 0; d < dubFrames; ++d)
            vDub[static_cast<size_t>(d)].unmatched = regions->CheckDub(d) ? 0 : 1;
    }

    // 9. Lead-in trimming.
    const int nGuideOnset =
        FindLeadIn(vGuide.data(), guideFrames, B, prep.fActivityMargin, prep.nOnsetRun);
    const int nGuideLead = nGuideOnset < 0 ? 0 : std::max(nGuideOnset - prep.nOnsetRun, 0);
    const int nGuideSkip = std::max(0, nGuideLead - prep.nLeadMargin);
    int nDubLead = 0;
    if (regions == nullptr || !regions->HasAlignedRegions()) {
        const int nDubOnset =
            FindLeadIn(vDub.data(), dubFrames, B, prep.fActivityMargin, prep.nOnsetRun);
        if (nDubOnset < 0) {
            nStatus = kStatusNoDubStart;
            return;
        }
        nDubLead = std::max(nDubOnset - prep.nOnsetRun, 0);
    }
    const int D0 = std::max(0, nDubLead - prep.nLeadMargin);
    const int G0 = std::min(nGuideSkip, D0);

    // 10-11. Offsets of the forced-frame sources, then the search.
    const bool bWaypoints = waypoints != nullptr && S.m_nWaypoints > 0;
    if (bWaypoints)
        waypoints->SetOffsets(D0, G0);
    if (regions != nullptr)
        regions->SetOffsets(D0, G0);
    int nAccepted = -1;
    const int nReset = orvo.reset(vDub.data() + D0, dubFrames - D0, nAccepted,
                                  bWaypoints ? waypoints : nullptr, regions);
    if (nReset != 0 || nAccepted != dubFrames - D0) {
        nStatus = kStatusAlignerFailure;
        return;
    }

    // 12. Lead-in: Guide frame g plays Dub frame g.
    const int nRoom = std::max(prep.nChunk, 2 * nMaxGuide + 2);
    std::vector<int> vOut(static_cast<size_t>(std::max(nRoom, G0)));
    for (int g = 0; g < G0; ++g)
        vOut[static_cast<size_t>(g)] = -(g + 1);
    if (G0 > 0 && (nStatus = path->Write(-1, G0, vOut.data())) != 0)
        return;

    // 13. Chunks.
    AppProgress.Start(true, true, false);
    AppProgress.SetSteps(guideFrames);
    int p = G0;
    const int nChunk = std::max(prep.nChunk, 1);
    while (p < guideFrames && nStatus == 0) {
        if (AppProgress.IsCancel(p)) {
            nStatus = kStatusCancelled;
            break;
        }
        int nProcessed = 0, nEmitted = 0;
        const int r = orvo.proc_frames(vGuide.data() + p, std::min(nChunk, guideFrames - p),
                                       nProcessed, vOut.data(), nRoom, nEmitted);
        if (r < 0) {
            nStatus = MapResult(r);
            break;
        }
        if ((nStatus = WriteEmitted(path, vOut.data(), nEmitted, vDub.data(), dubFrames, D0)) != 0)
            break;
        if (r & dtwcore::ORVO_DUB_END)
            break;
        p += nProcessed;
    }
    AppProgress.Stop();

    // 14. Flush the rest of the path.
    if (nStatus == 0) {
        int r;
        do {
            int nEmitted = 0;
            r = orvo.flush(vOut.data(), nRoom, nEmitted);
            if (r < 0) {
                nStatus = MapResult(r);
                break;
            }
            if ((nStatus = WriteEmitted(path, vOut.data(), nEmitted, vDub.data(), dubFrames, D0)) !=
                0)
                break;
            if (r == dtwcore::ORVO_FLUSH_OUTPUT_FULL &&
                nEmitted == 0) // no room for the next step: would never finish
            {
                nStatus = kStatusAlignerFailure;
                break;
            }
        } while (r == dtwcore::ORVO_FLUSH_OUTPUT_FULL);
    }
    if (nStatus != 0)
        return;

    // 15. Tail: the rest of the Dub at normal speed, then the end marker.
    {
        int v = 0;
        const int nEntries = path->GetEntries();
        if (nEntries > 0 && path->Read(nEntries - 1, 1, &v) == 1)
            v = std::abs(v);
        std::vector<int> vTail;
        for (int f = v + 1; f <= dubFrames; ++f)
            vTail.push_back(f);
        vTail.push_back(-1);
        if ((nStatus = path->Write(-1, static_cast<int>(vTail.size()), vTail.data())) != 0)
            return;
    }

    // 16. Abort poll, then the lead-in warning: a much longer Guide lead whose first voice comes
    // long after the path starts moving means the Aligned Dub may start too early.
    if (checkabort() != 0) {
        nStatus = kStatusCancelled;
        return;
    }
    if (nGuideLead - nDubLead > std::min(4 * nDubLead, 150)) {
        const int nEntries = path->GetEntries();
        std::vector<int> vPath(static_cast<size_t>(nEntries));
        path->Read(0, nEntries, vPath.data());
        int i = -1;
        for (int k = 1; k < nEntries; ++k)
            if (vPath[static_cast<size_t>(k)] > 0 && vPath[static_cast<size_t>(k) - 1] > 0) {
                i = k;
                break;
            }
        int v = -1;
        for (int g = 0; g < guideFrames; ++g)
            if (vGuide[static_cast<size_t>(g)].sigclass >= dtwcore::ORVO_CLASS_SIGNAL) {
                v = g;
                break;
            }
        if (i >= 1 && v >= 0 && v - i >= 50)
            nStatus = kStatusLeadInWarning;
    }
}

} // namespace

void align_using_orvo(TAS_parameter_block* pb, unsigned int sampleRate, int bands, int dubFrames,
                      int guideFrames, int2Vector* filterBuffer, CPathFile* path,
                      const CPitchFile* guidePitch, const CPitchFile* dubPitch,
                      const CTransientFile* transients, float transientSensitivity,
                      unsigned int* out, COrvoWaypoints* waypoints, COrvoAlignedRegions* regions,
                      unsigned int* status)
{
    DebugLog("align_using_orvo Entry");
    int nStatus = 0;
    if (pb == nullptr)
        nStatus = kStatusBadArguments;
    else {
        // Work memory that cannot be had is reported like every other shortage of memory.
        try {
            AlignUsingOrvo(pb, sampleRate, bands, dubFrames, guideFrames, filterBuffer, path,
                           guidePitch, dubPitch, transients, transientSensitivity, out, waypoints,
                           regions, nStatus);
        } catch (const std::bad_alloc&) {
            nStatus = kStatusNoMemory;
        }
    }
    if (status != nullptr)
        *status = static_cast<unsigned int>(nStatus);
    DebugLog("align_using_orvo Exit");
}
