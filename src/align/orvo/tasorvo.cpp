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
    // Only a negative value counts as unset, so 0 is a real setting and is kept.
    return nValue < 0 ? nDefault : nValue;
}

// Copies every setting of the block that is set (non-negative) over the aligner's defaults.
void ApplySettings(const TAS_orvo_settings& S, dtwcore::orvo_params& P)
{
    if (S.m_fBeam >= 0.0f)
        P.beam = S.m_fBeam;
    if (S.m_nNodeCap >= 0)
        P.node_cap = S.m_nNodeCap;
    // Each of the 10 step-cost slots in a settings row names one cell of P.steps[t]: for example,
    // slot 0 sets P.steps[t][0][1] and slot 2 sets P.steps[t][1][2]. Cells that are not listed
    // keep the aligner's values.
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
        // A negative activity margin takes 3.0. Mean statistics are on only for values above 0, so
        // both 0 and unset leave them off.
        p.fActivityMargin[k] = S.m_fActivityMargin[k] < 0.0f ? 3.0f : S.m_fActivityMargin[k];
    }
    p.bMeanStatistics = S.m_nMeanStatistics > 0;
    return p;
}

int PrepareSignal(orvo_signal* pSignal, int nFrames, int B, const CPitchFile* pPitch,
                  const PrepSettings& prep)
{
    // Band -1 is processed before the per-band passes, and only when mean statistics are asked
    // for.
    if (prep.bMeanStatistics)
        stage2a_proc(pSignal, nFrames, -1, pPitch);
    for (int k = 0; k < B; ++k)
        stage2a_proc(pSignal, nFrames, k, pPitch);
    // There is one count and one flag per frame. AnalyzeNoise fills the counts, MedianFilter turns
    // them into flags using nNoisyBands, and AnalyzeSignalType uses those flags with nClassRun;
    // its status is returned.
    std::vector<int> vCounts(static_cast<size_t>(nFrames)), vFlags(static_cast<size_t>(nFrames));
    AnalyzeNoise(pSignal, nFrames, B, prep.nNoiseMargin, vCounts.data());
    MedianFilter(vCounts.data(), nFrames, prep.nNoisyBands, vFlags.data());
    return AnalyzeSignalType(pSignal, nFrames, vFlags.data(), prep.nClassRun);
}

int MapResult(int nResult)
{
    // Failures come back negative, with the flag bits in the magnitude. When both bits are set, no
    // path is reported ahead of pool exhaustion; any other bits map to the generic aligner
    // failure.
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
        // e is a Dub frame counted from the trimmed start. Example: D0 = 30 and e = 5 give
        // untrimmed frame 35, written as 36, or as -36 when frame 35 is classed below signal. A
        // frame outside the Dub is written positive. Values are rewritten in place in the shared
        // output buffer.
        const int e = pValues[i];
        const int nFrame = D0 + e;
        const bool bSilent = nFrame >= 0 && nFrame < nDubFrames &&
                             pDub[nFrame].sigclass < dtwcore::ORVO_CLASS_SIGNAL;
        pValues[i] = bSilent ? -(D0 + 1 + e) : D0 + 1 + e;
    }
    return pPath->Write(-1, nCount, pValues);
}

// One alignment's prepared records, lead-in trimming and output buffer. D0 Dub frames and G0
// Guide frames are trimmed from the front before the search.
struct OrvoJob {
    OrvoJob(int nGuide, int nDub, int nBands, const PrepSettings& settings, CPathFile* pPathFile)
        : nGuideFrames(nGuide), nDubFrames(nDub), B(nBands), prep(settings), pPath(pPathFile),
          vGuide(static_cast<size_t>(nGuide)), vDub(static_cast<size_t>(nDub))
    {}

    int nGuideFrames;
    int nDubFrames;
    int B; // bands compared
    PrepSettings prep;
    CPathFile* pPath;
    std::vector<orvo_signal> vGuide;
    std::vector<orvo_signal> vDub;
    // The lead values are the background frames before each onset; TrimLeadIn derives D0 and G0
    // from them, and both stay 0 until it runs.
    int nGuideLead = 0;
    int nDubLead = 0;
    int D0 = 0;
    int G0 = 0;
    int nRoom = 0; // output room of one search call
    std::vector<int> vOut;
};

int CheckArguments(unsigned int sampleRate, int bands, int B, int dubFrames, int guideFrames,
                   int2Vector* filterBuffer, CPathFile* path, const unsigned int* out)
{
    if (dubFrames < 1 || guideFrames < 1 || sampleRate == 0 || out == nullptr ||
        filterBuffer == nullptr || path == nullptr || B < 1 || B > 4 || bands > 4)
        return kStatusBadArguments;
    int nLow = 0, nHigh = -1;
    filterBuffer->GetIndexLimits(&nLow, &nHigh);
    // init_fb_index(bands) must run before the fb_index calls; both ends of the index range the
    // copies will use must lie inside the buffer's index limits, or the arguments are rejected.
    init_fb_index(bands);
    const int nLongest = std::max(dubFrames, guideFrames);
    if (fb_index(1, 1, 1) < nLow || fb_index(nLongest, bands, 2) > nHigh)
        return kStatusBadArguments;
    return 0;
}

int StartSearch(COrvo& orvo, const TAS_orvo_settings& S, int B)
{
    int nStatus = 0;
    // Unset settings take a window of 1000, steps of 4 and a pool of 3500000 nodes; an init
    // failure is returned as it is.
    if ((nStatus = orvo.init(OrDefault(S.m_nWindow, 1000), OrDefault(S.m_nMaxDubStep, 4),
                             OrDefault(S.m_nMaxGuideStep, 4), OrDefault(S.m_nNodePool, 3500000))) !=
        0)
        return nStatus;
    // Settings are copied after init, and then bands is set to the compared count B, which no
    // setting overrides.
    ApplySettings(S, orvo.m_Params);
    orvo.m_Params.bands = B;
    return 0;
}

// Frame records with levels, running statistics and classes, the Dub first.
int MakeRecords(OrvoJob& job, int2Vector* filterBuffer, int bands, const CPitchFile* guidePitch,
                const CPitchFile* dubPitch, bool bDebug)
{
    int nStatus = 0;
    // Index 1 of the filter buffer is read as the Guide and index 2 as the Dub; a copy failure
    // stops before any pitch or classing.
    if ((nStatus = CopyFilteredSignal(filterBuffer, 1, job.nGuideFrames, bands, job.B,
                                      job.vGuide.data())) != 0 ||
        (nStatus = CopyFilteredSignal(filterBuffer, 2, job.nDubFrames, bands, job.B,
                                      job.vDub.data())) != 0)
        return nStatus;
    // Pitch is used for both signals or for neither.
    const bool bPitch = guidePitch != nullptr && dubPitch != nullptr;
    if (bPitch) {
        CopyPitchSignal(guidePitch, job.nGuideFrames, job.vGuide.data());
        CopyPitchSignal(dubPitch, job.nDubFrames, job.vDub.data());
    }
    // The Dub is prepared before the Guide; on the first failure its status is returned and the
    // Guide is left unprepared.
    if ((nStatus = PrepareSignal(job.vDub.data(), job.nDubFrames, job.B,
                                 bPitch ? dubPitch : nullptr, job.prep)) != 0 ||
        (nStatus = PrepareSignal(job.vGuide.data(), job.nGuideFrames, job.B,
                                 bPitch ? guidePitch : nullptr, job.prep)) != 0)
        return nStatus;
    if (bDebug) {
        // A diagnostic that cannot be written does not stop the alignment.
        DumpStage2(job.vDub.data(), job.nDubFrames, "orvo_stage2_dub");
        DumpStage2(job.vGuide.data(), job.nGuideFrames, "orvo_stage2_guide");
    }
    return 0;
}

// Outside aligned regions the Dub is not matched. The offsets of an earlier alignment must not
// shift the untrimmed frames asked about here.
void MarkUnmatchedDub(OrvoJob& job, COrvoAlignedRegions* regions)
{
    if (regions == nullptr)
        return;
    // ResetSearch later replaces these 0 offsets with D0 and G0, so this call must come before it.
    regions->SetOffsets(0, 0);
    // A frame is flagged unmatched when it lies in a protected entry of the list, or outside every
    // region while the list holds an aligned region; without aligned regions, only protected
    // entries flag frames.
    for (int d = 0; d < job.nDubFrames; ++d)
        job.vDub[static_cast<size_t>(d)].unmatched = regions->CheckDub(d) ? 0 : 1;
}

// Background before each signal's onset is trimmed down to the lead margin; the Guide is never
// trimmed by more than the Dub. With aligned regions the Dub keeps its lead-in.
int TrimLeadIn(OrvoJob& job, const COrvoAlignedRegions* regions)
{
    const PrepSettings& prep = job.prep;
    const int nGuideOnset = FindLeadIn(job.vGuide.data(), job.nGuideFrames, job.B,
                                       prep.fActivityMargin, prep.nOnsetRun);
    // Worked numbers, with onset run 5 and lead margin 50: a Guide onset at 300 gives lead 295 and
    // skip 245; a negative onset (none found) gives lead 0 and no skip.
    job.nGuideLead = nGuideOnset < 0 ? 0 : std::max(nGuideOnset - prep.nOnsetRun, 0);
    const int nGuideSkip = std::max(0, job.nGuideLead - prep.nLeadMargin);
    job.nDubLead = 0;
    if (regions == nullptr || !regions->HasAlignedRegions()) {
        const int nDubOnset = FindLeadIn(job.vDub.data(), job.nDubFrames, job.B,
                                         prep.fActivityMargin, prep.nOnsetRun);
        // A Dub with no onset fails only when there are no aligned regions; with them nDubLead
        // stays 0, so D0 and G0 are both 0.
        if (nDubOnset < 0)
            return kStatusNoDubStart;
        job.nDubLead = std::max(nDubOnset - prep.nOnsetRun, 0);
    }
    job.D0 = std::max(0, job.nDubLead - prep.nLeadMargin);
    // Continuing the example: a Dub onset at 120 gives lead 115, D0 = 65 and G0 = min(245, 65) =
    // 65.
    job.G0 = std::min(nGuideSkip, job.D0);
    return 0;
}

// The forced-frame sources count from the trimmed starts, as the search does.
int ResetSearch(COrvo& orvo, OrvoJob& job, COrvoWaypoints* waypoints, COrvoAlignedRegions* regions)
{
    if (waypoints != nullptr)
        waypoints->SetOffsets(job.D0, job.G0);
    if (regions != nullptr)
        regions->SetOffsets(job.D0, job.G0);
    int nAccepted = -1;
    // The search sees the Dub from D0 on, and it must accept every remaining frame; otherwise the
    // alignment fails.
    const int nReset = orvo.reset(job.vDub.data() + job.D0, job.nDubFrames - job.D0, nAccepted,
                                  waypoints, regions);
    if (nReset != 0 || nAccepted != job.nDubFrames - job.D0)
        return kStatusAlignerFailure;
    return 0;
}

// Sizes the output buffer and writes the trimmed Guide lead-in: Guide frame g plays Dub frame g.
int StartPath(OrvoJob& job, int nMaxGuide)
{
    // The room for one search call is at least twice the maximum Guide step plus 2, and the buffer
    // also fits the G0 lead-in values. Example: chunk 200 and step 4 give room max(200, 10) = 200.
    job.nRoom = std::max(job.prep.nChunk, 2 * nMaxGuide + 2);
    job.vOut.assign(static_cast<size_t>(std::max(job.nRoom, job.G0)), 0);
    // Lead-in entries are negated 1-based frames, so they are written as background: G0 = 3 writes
    // -1, -2, -3. Since G0 never exceeds D0, these Dub frames all lie in the trimmed part.
    for (int g = 0; g < job.G0; ++g)
        job.vOut[static_cast<size_t>(g)] = -(g + 1);
    if (job.G0 > 0)
        return job.pPath->Write(-1, job.G0, job.vOut.data());
    return 0;
}

// Feeds the trimmed Guide to the search in chunks, with progress and cancel, writing the settled
// path as it comes; stops early when the path reaches the Dub's end.
int RunSearch(COrvo& orvo, OrvoJob& job)
{
    int nStatus = 0;
    AppProgress.Start(true, true, false);
    AppProgress.SetSteps(job.nGuideFrames);
    // The search starts at the first untrimmed Guide frame, while progress counts all Guide
    // frames, so a trimmed lead-in shows as work already done.
    int p = job.G0;
    const int nChunk = std::max(job.prep.nChunk, 1);
    while (p < job.nGuideFrames && nStatus == 0) {
        if (AppProgress.IsCancel(p)) {
            nStatus = kStatusCancelled;
            break;
        }
        int nProcessed = 0, nEmitted = 0;
        // Each call takes at most one chunk, and p advances by nProcessed, not by the chunk size.
        // A negative result maps to a status; a non-negative one can still carry the Dub-end flag.
        const int r =
            orvo.proc_frames(job.vGuide.data() + p, std::min(nChunk, job.nGuideFrames - p),
                             nProcessed, job.vOut.data(), job.nRoom, nEmitted);
        if (r < 0) {
            nStatus = MapResult(r);
            break;
        }
        if ((nStatus = WriteEmitted(job.pPath, job.vOut.data(), nEmitted, job.vDub.data(),
                                    job.nDubFrames, job.D0)) != 0)
            break;
        // Once the path has reached the Dub's end, the rest of the Guide is not fed; FlushPath and
        // WriteTail then finish the path.
        if (r & dtwcore::ORVO_DUB_END)
            break;
        p += nProcessed;
    }
    AppProgress.Stop();
    return nStatus;
}

int FlushPath(COrvo& orvo, OrvoJob& job)
{
    int nStatus = 0;
    int r;
    do {
        int nEmitted = 0;
        // Flushing repeats while the search reports its output full, and each batch is written
        // before the next call reuses the buffer.
        r = orvo.flush(job.vOut.data(), job.nRoom, nEmitted);
        if (r < 0)
            return MapResult(r);
        if ((nStatus = WriteEmitted(job.pPath, job.vOut.data(), nEmitted, job.vDub.data(),
                                    job.nDubFrames, job.D0)) != 0)
            return nStatus;
        // No room for the next step would never finish.
        if (r == dtwcore::ORVO_FLUSH_OUTPUT_FULL && nEmitted == 0)
            return kStatusAlignerFailure;
    } while (r == dtwcore::ORVO_FLUSH_OUTPUT_FULL);
    return 0;
}

// The rest of the Dub at normal speed, then the end marker.
int WriteTail(const OrvoJob& job)
{
    CPathFile* path = job.pPath;
    int v = 0;
    const int nEntries = path->GetEntries();
    // The magnitude of the last entry is the last Dub frame written, whether background or not. An
    // empty path or a failed read leaves 0, so the tail then covers every Dub frame.
    if (nEntries > 0 && path->Read(nEntries - 1, 1, &v) == 1)
        v = std::abs(v);
    std::vector<int> vTail;
    for (int f = v + 1; f <= job.nDubFrames; ++f)
        vTail.push_back(f);
    // Example: a last entry of -480 with 500 Dub frames appends 481 to 500 and then the -1 end
    // marker.
    vTail.push_back(-1);
    return path->Write(-1, static_cast<int>(vTail.size()), vTail.data());
}

// A much longer Guide lead whose first voice comes long after the path starts moving means the
// Aligned Dub may start too early: kStatusLeadInWarning, else 0.
int CheckGuideLeadIn(const OrvoJob& job)
{
    // The threshold is the smaller of four times the Dub lead and 150 frames. Example: a Dub lead
    // of 20 gives 80, so a Guide lead of 120 (a difference of 100) goes on to the path check; a
    // Dub lead of 0 lets any longer Guide lead through.
    if (!(job.nGuideLead - job.nDubLead > std::min(4 * job.nDubLead, 150)))
        return 0;
    CPathFile* path = job.pPath;
    const int nEntries = path->GetEntries();
    std::vector<int> vPath(static_cast<size_t>(nEntries));
    path->Read(0, nEntries, vPath.data());
    int i = -1;
    // The path counts as moving at the first pair of consecutive positive (non-background)
    // entries; i stays -1 when there is no such pair.
    for (int k = 1; k < nEntries; ++k)
        if (vPath[static_cast<size_t>(k)] > 0 && vPath[static_cast<size_t>(k) - 1] > 0) {
            i = k;
            break;
        }
    int v = -1;
    for (int g = 0; g < job.nGuideFrames; ++g)
        if (job.vGuide[static_cast<size_t>(g)].sigclass >= dtwcore::ORVO_CLASS_SIGNAL) {
            v = g;
            break;
        }
    // The warning is returned when the first voiced Guide frame comes 50 or more entries after i;
    // without such a pair or voiced frame, the result is 0.
    if (i >= 1 && v >= 0 && v - i >= 50)
        return kStatusLeadInWarning;
    return 0;
}

int AlignUsingOrvo(TAS_parameter_block* pb, unsigned int sampleRate, int bands, int dubFrames,
                   int guideFrames, int2Vector* filterBuffer, CPathFile* path,
                   const CPitchFile* guidePitch, const CPitchFile* dubPitch,
                   const CTransientFile* transients, float transientSensitivity, unsigned int* out,
                   COrvoWaypoints* waypoints, COrvoAlignedRegions* regions)
{
    const TAS_orvo_settings& S = pb->m_Orvo;
    // B is the compared band count: the setting, or 4 when unset, but never more than the bands
    // present.
    const int B = std::min(bands, OrDefault(S.m_nComparedBands, 4));
    int nStatus = 0;
    if ((nStatus = CheckArguments(sampleRate, bands, B, dubFrames, guideFrames, filterBuffer, path,
                                  out)) != 0)
        return nStatus;
    COrvo orvo;
    if ((nStatus = StartSearch(orvo, S, B)) != 0)
        return nStatus;

    OrvoJob job(guideFrames, dubFrames, B, ReadPrepSettings(S), path);
    if ((nStatus = MakeRecords(job, filterBuffer, bands, guidePitch, dubPitch, S.m_nDebug > 0)) !=
        0)
        return nStatus;
    // LockTransients runs only when the transient file is open and the sensitivity is positive.
    if (transients != nullptr && transients->IsOpen() && transientSensitivity > 0.0f)
        LockTransients(job.vDub.data(), dubFrames, transients, transientSensitivity);
    MarkUnmatchedDub(job, regions);

    // Waypoints reach the search only when the settings enable them; regions are always passed on.
    COrvoWaypoints* pWaypoints = waypoints != nullptr && S.m_nWaypoints > 0 ? waypoints : nullptr;
    // The steps run in this order and stop at the first non-zero status; the path file keeps
    // whatever was written up to that point.
    if ((nStatus = TrimLeadIn(job, regions)) != 0 ||
        (nStatus = ResetSearch(orvo, job, pWaypoints, regions)) != 0 ||
        (nStatus = StartPath(job, OrDefault(S.m_nMaxGuideStep, 4))) != 0 ||
        (nStatus = RunSearch(orvo, job)) != 0 || (nStatus = FlushPath(orvo, job)) != 0 ||
        (nStatus = WriteTail(job)) != 0)
        return nStatus;
    // A cancel noticed after the path is complete still returns the cancelled status.
    if (checkabort() != 0)
        return kStatusCancelled;
    // The lead-in check runs only after every step has succeeded, and its warning becomes the
    // final status.
    return CheckGuideLeadIn(job);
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
            nStatus = AlignUsingOrvo(pb, sampleRate, bands, dubFrames, guideFrames, filterBuffer,
                                     path, guidePitch, dubPitch, transients, transientSensitivity,
                                     out, waypoints, regions);
        } catch (const std::bad_alloc&) {
            nStatus = kStatusNoMemory;
        }
    }
    // The status reaches the caller only through this pointer; a null pointer discards it, any
    // warning included.
    if (status != nullptr)
        *status = static_cast<unsigned int>(nStatus);
    DebugLog("align_using_orvo Exit");
}
