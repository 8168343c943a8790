/*
 * Converts times in seconds into sample positions and aligner frames within a selected region of
 * each file. It also turns the user's waypoints and protected stretches into frame-based overrides
 * for the aligner. A RegionPlan carries the file's SourceInfo, the region's first sample, its
 * sample count and the first sound found. ResolveRange sets the region and FindRegionSound fills
 * in the first sound. TrimLeadIns may then move the starts, so frame conversions must come after
 * it, since every frame number counts from nFirst. RegionFrames caps a region at
 * kMaxSelectedFrames, and every frame check here uses that capped length.
 */
#include "host/RegionPlan.h"

#include "align/orvo/OrvoAutoWaypoints.h"
#include "align/orvo/OrvoWaypoints.h"
#include "foundation/FileIO.h"
#include "foundation/FrameRate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mirrin_host {

namespace {

// Lets the region start nLead samples before its first sound, never earlier than it
// started.
void TrimLeadIn(long nLead, RegionPlan* pPlan)
{
    // nFirstSound -1 means no sound was found, and the region is left as it was.
    if (pPlan->nFirstSound < 0)
        return;
    // With nFirst 0, the first sound at 48000 and nLead 24000, the region starts at 24000 and its
    // count shrinks by 24000. A sound within nLead of nFirst leaves the start unchanged.
    const long nStart = std::max(pPlan->nFirst, pPlan->nFirstSound - nLead);
    pPlan->nCount -= nStart - pPlan->nFirst;
    pPlan->nFirst = nStart;
}

} // namespace

std::string Seconds(double d)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", d);
    return buf;
}

bool ResolveRange(const char* pWhich, const TimeRange& range, const SourceInfo& info,
                  RegionPlan* pPlan, std::string* pError)
{
    const double dRate = info.nSampleRate;
    const double dLength = info.nSamples / dRate;
    // The range is refused if its start is at or past the end of the file, or if an explicit end
    // lies past it, with a 1e-9 tolerance. A dEnd of 0 or less means up to the end of the file.
    if (range.dStart >= dLength || (range.dEnd > 0.0 && range.dEnd > dLength + 1e-9)) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "the %s range %.3f:%s lies outside the file (%.3f s long)",
                      pWhich, range.dStart,
                      range.dEnd > 0.0 ? std::to_string(range.dEnd).c_str() : "", dLength);
        *pError = buf;
        return false;
    }
    // Seconds are rounded to the nearest sample, so 1.5 s at 44100 Hz gives 66150.
    pPlan->nFirst = static_cast<long>(std::llround(range.dStart * dRate));
    const long nEnd =
        range.dEnd > 0.0
            ? std::min(info.nSamples, static_cast<long>(std::llround(range.dEnd * dRate)))
            : info.nSamples;
    pPlan->nCount = nEnd - pPlan->nFirst;
    return true;
}

int FindRegionSound(const std::string& strPath, RegionPlan* pPlan)
{
    // The search stays inside the region, from nFirst up to nFirst + nCount.
    return FindFirstSoundSample(strPath, pPlan->nFirst, pPlan->nFirst + pPlan->nCount,
                                &pPlan->nFirstSound);
}

// More background before the Guide than before the Dub is what makes the search start the
// Dub too early, and the aligner absorbs only a small difference.
void TrimLeadIns(RegionPlan* pGuide, RegionPlan* pDub)
{
    // The wanted lead-in is measured in Dub samples.
    const long nWanted = static_cast<long>(kLeadInSeconds * pDub->info.nSampleRate);
    long nDubLead = nWanted;
    // The Dub's lead is at most what it really has before its first sound. If 24000 samples are
    // wanted but the Dub's sound is only 10000 after its start, the Guide also gets 10000, so the
    // Guide never keeps more than the Dub.
    if (pDub->nFirstSound >= 0)
        nDubLead = std::min(nWanted, pDub->nFirstSound - pDub->nFirst);
    TrimLeadIn(nWanted, pDub);
    TrimLeadIn(nDubLead, pGuide);
}

int PlanFrameSamples(const RegionPlan& plan)
{
    // At least 1, so the divisions by the frame size below never divide by zero.
    return std::max(1, FrameSamples(plan.info.nSampleRate));
}

int RegionFrames(const RegionPlan& plan)
{
    // Only whole frames count, so a trailing partial frame is dropped; the result is also capped
    // at kMaxSelectedFrames.
    return static_cast<int>(
        std::min<long>(kMaxSelectedFrames, plan.nCount / PlanFrameSamples(plan)));
}

int FrameOfSecond(const RegionPlan& plan, double dSeconds)
{
    // Far beyond any file: the sample number would not fit.
    if (!(dSeconds <= static_cast<double>(plan.info.nSamples) / plan.info.nSampleRate + 1.0))
        return -1;
    // The time becomes a file sample, then an offset from the region's start. Times before nFirst
    // or at or past nFirst + nCount give -1.
    const long nSample =
        static_cast<long>(std::llround(dSeconds * plan.info.nSampleRate)) - plan.nFirst;
    if (nSample < 0 || nSample >= plan.nCount)
        return -1;
    const int nFrame = static_cast<int>(nSample / PlanFrameSamples(plan));
    // A sample in the dropped partial frame, or beyond the frame cap, also gives -1.
    return nFrame < RegionFrames(plan) ? nFrame : -1;
}

double SecondOfFrame(const RegionPlan& plan, int nFrame)
{
    // This is the inverse of FrameOfSecond for a frame's first sample.
    return (plan.nFirst + static_cast<double>(nFrame) * PlanFrameSamples(plan)) /
           plan.info.nSampleRate;
}

std::string SpanText(const RegionPlan& plan)
{
    // The end shown is the end of the last whole frame, the same span FrameOfSecond accepts, not
    // nFirst + nCount.
    return Seconds(plan.nFirst / static_cast<double>(plan.info.nSampleRate)) + "-" +
           Seconds(
               (plan.nFirst + static_cast<double>(RegionFrames(plan)) * PlanFrameSamples(plan)) /
               plan.info.nSampleRate) +
           " s";
}

bool ConvertConstraints(const AlignRequest& request, const RegionPlan& guide, const RegionPlan& dub,
                        TAS_host_overrides* pOverrides, std::string* pError)
{
    // The hint is added only when lead-in trimming was used, since only then could it have moved
    // the starts.
    const std::string strHint = request.bKeepLeadIn
                                    ? std::string()
                                    : " (lead-in trimming moved their starts; --keep-lead-in keeps "
                                      "the audio before the first sound)";
    for (const SyncPoint& point : request.waypoints) {
        const int nGuide = FrameOfSecond(guide, point.dGuide);
        const int nDub = FrameOfSecond(dub, point.dDub);
        const std::string strPoint = Seconds(point.dGuide) + ":" + Seconds(point.dDub);
        if (nGuide < 0 || nDub < 0) {
            *pError = "the waypoint " + strPoint + " lies outside the aligned audio: Guide " +
                      SpanText(guide) + ", Dub " + SpanText(dub) + strHint;
            return false;
        }
        // Frames must rise strictly in both Guide and Dub, so waypoints must come in order, and
        // two that fall in the same frame are rejected.
        if (!pOverrides->m_vWaypoints.empty() &&
            (nGuide <= pOverrides->m_vWaypoints.back().m_nGuide ||
             nDub <= pOverrides->m_vWaypoints.back().m_nDub)) {
            *pError =
                "the waypoint " + strPoint + " lies in the same 10 ms frame as the one before it";
            return false;
        }
        pOverrides->m_vWaypoints.push_back(COrvoWaypoint{nGuide, nDub});
    }
    const double dDubStart = dub.nFirst / static_cast<double>(dub.info.nSampleRate);
    const double dDubEnd =
        (dub.nFirst + static_cast<double>(RegionFrames(dub)) * PlanFrameSamples(dub)) /
        dub.info.nSampleRate;
    const double dDubFileEnd = static_cast<double>(dub.info.nSamples) / dub.info.nSampleRate;
    for (const TimeRange& span : request.protectedSpans) {
        const std::string strSpan =
            "the protected stretch " + Seconds(span.dStart) + ":" + Seconds(span.dEnd);
        // The file's own length is checked first, so a stretch past the end of the Dub gets a
        // different message from one that only misses the region.
        if (span.dEnd > dDubFileEnd + 1e-9) {
            *pError = strSpan + " lies outside the Dub (" + Seconds(dDubFileEnd) + " s long)";
            return false;
        }
        // The stretch must overlap the aligned Dub span by more than the 1e-9 tolerance at either
        // edge.
        if (span.dEnd <= dDubStart + 1e-9 || span.dStart >= dDubEnd - 1e-9) {
            *pError =
                strSpan + " lies outside the aligned Dub audio (" + SpanText(dub) + ")" + strHint;
            return false;
        }
        // What lies before or after the aligned Dub audio is not edited: only the rest counts.
        const int nFrameSamples = PlanFrameSamples(dub);
        // The start is clipped to the aligned span, made relative to nFirst and then rounded down
        // to a frame. The end is clipped the same way and rounded up to a frame below.
        const long nStart =
            std::max(0L, static_cast<long>(std::llround(std::max(span.dStart, dDubStart) *
                                                        dub.info.nSampleRate)) -
                             dub.nFirst);
        const long nEnd =
            static_cast<long>(std::llround(std::min(span.dEnd, dDubEnd) * dub.info.nSampleRate)) -
            dub.nFirst;
        const int nFirstFrame = static_cast<int>(nStart / nFrameSamples);
        // The aligner lets the path into a protected frame only by the normal-speed step but
        // out of one by any step, so a jump from near the end would skip the last frames:
        // a stretch longer by all but one frame of the largest Dub step keeps them.
        const int nEndFrame = std::min(
            RegionFrames(dub),
            static_cast<int>((nEnd + nFrameSamples - 1) / nFrameSamples) + kOrvoMaxDubStep - 1);
        // Every stretch covers at least one frame. For example, an end at frame 12.3 rounds up to
        // 13, gains kOrvoMaxDubStep - 1 more frames, and is capped at RegionFrames.
        pOverrides->m_vProtected.emplace_back(nFirstFrame, std::max(nEndFrame, nFirstFrame + 1));
    }
    return true;
}

int AddAutomaticWaypoints(const RegionPlan& guide, const RegionPlan& dub,
                          TAS_host_overrides* pOverrides)
{
    TAS_parameter_block block{};
    // The waypoint search always runs with the normal-flexibility preset.
    LoadTasPreset(kTASPresetNormalFlexibility, &block);
    COrvoWaypoints found;
    CFileName dubName(dub.strFile), guideName(guide.strFile);
    // The search covers both regions from frame 0 over their capped whole-frame lengths.
    const int nStatus = TasGenerateWaypoints(&block, &dubName, &guideName, 0, 0, RegionFrames(dub),
                                             RegionFrames(guide), nullptr, &found);
    if (nStatus != 0)
        return nStatus;
    std::vector<COrvoWaypoint> points;
    for (unsigned i = 0; i < found.GetCount(); ++i) {
        int nDub = -1, nGuide = -1;
        found.GetRawWaypoint(i, &nDub, &nGuide);
        // Raw points outside either region's frames are dropped.
        if (nDub >= 0 && nGuide >= 0 && nDub < RegionFrames(dub) && nGuide < RegionFrames(guide))
            points.push_back(COrvoWaypoint{nGuide, nDub});
    }
    // The stable sort orders by Guide frame and keeps the found order among points with equal
    // Guide frames.
    std::stable_sort(
        points.begin(), points.end(),
        [](const COrvoWaypoint& a, const COrvoWaypoint& b) { return a.m_nGuide < b.m_nGuide; });
    // Any waypoints already in the overrides are replaced.
    pOverrides->m_vWaypoints.clear();
    for (const COrvoWaypoint& point : points) {
        // A point is kept only when it moves forward in both files from the last point kept. For
        // example, (10,5), (12,4), (15,9) keeps (10,5) and (15,9).
        if (pOverrides->m_vWaypoints.empty() ||
            (point.m_nGuide > pOverrides->m_vWaypoints.back().m_nGuide &&
             point.m_nDub > pOverrides->m_vWaypoints.back().m_nDub))
            pOverrides->m_vWaypoints.push_back(point);
    }
    return 0;
}

} // namespace mirrin_host
