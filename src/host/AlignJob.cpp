#include "host/AlignJob.h"

#include "host/HostPicture.h"
#include "host/HostSession.h"
#include "host/OutputSet.h"
#include "host/RegionPlan.h"

#include "foundation/FileIO.h"
#include "foundation/FrameRate.h"
#include "foundation/Status.h"
#include "platform/Alert.h"
#include "platform/Progress.h"
#include "platform/UsrError.h"
#include "platform/posix/PosixFiles.h"
#include "process/Mirrin_Process.h"
#include "timemod/lpf_proc2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mirrin_host {

namespace {

// Passes every alert on to the sink that was installed before it and keeps the first
// one for the result. While muted (trying candidates) it only records.
class CReportingAlertSink : public CAlertSink {
public:
    CReportingAlertSink() : m_pNext(&GetAlertSink()), m_Scope(this) {}

    void Show(const std::string& strTitle, const std::string& strText) override
    {
        if (!m_bMuted)
            m_pNext->Show(strTitle, strText);
        if (!m_bHave) {
            m_bHave = true;
            m_strTitle = strTitle;
            m_strText = strText;
        }
    }
    void Forget() { m_bHave = false; }

    bool m_bMuted = false;
    bool m_bHave = false;
    std::string m_strTitle;
    std::string m_strText;

private:
    CAlertSink* m_pNext;
    CScopedAlertSink m_Scope;
};

// The job's progress on the one progress object. The plug-in's own stages (its
// alignment, its edit) start and stop inside it, so one bar covers the whole job.
class CJobProgress {
public:
    CJobProgress() { AppProgress.Start(true, true, false); }
    ~CJobProgress() { AppProgress.Stop(); }
    CJobProgress(const CJobProgress&) = delete;
    CJobProgress& operator=(const CJobProgress&) = delete;

    // True when the job is to stop: the user cancelled, or the process was interrupted.
    bool Step(const char* pTitle)
    {
        m_nDone = std::min(m_nDone + 1, kSteps - 1);
        // A nested stage leaves the step count unknown when it stops.
        AppProgress.SetSteps(kSteps);
        AppProgress.SetTitle(pTitle);
        return AppProgress.IsCancel(m_nDone);
    }
    bool IsCancelled() const { return AppProgress.IsCancel(-1); }

private:
    // Reading, two analyses, six candidates, the chosen one again, editing, writing.
    static const int kSteps = 12;
    int m_nDone = 0;
};

// Both signals' levels over their selections, read once after the analyses: every
// candidate path is measured against the same frames.
struct SessionLevels {
    LevelSequence guide, dub;
    bool bValid = false;

    void Read(CHostSession* pSession)
    {
        bValid = pSession->GetLevels(true, &guide.levels, &guide.nBands) &&
                 pSession->GetLevels(false, &dub.levels, &dub.nBands);
    }
    // The preset-independent distance of a path.
    PathDistance Measure(const std::vector<int>& path) const
    {
        return bValid ? MeasurePathDistance(guide, dub, path) : PathDistance();
    }
};

std::string BaseName(const std::string& strPath)
{
    std::string strName = CFileName(strPath).GetName();
    const size_t nDot = strName.rfind('.');
    if (nDot != std::string::npos && nDot > 0)
        strName.erase(nDot);
    return strName;
}

std::string JoinPath(const std::string& strFolder, const std::string& strName)
{
    return CFileName(CDiskPath(strFolder), strName).GetFullPath();
}

// The Dub's decay kept after the line, the fade where it is cut, and the least Dub sound
// left out that is worth a word.
const double kMaxDecaySeconds = 0.5;
const double kTailFadeSeconds = 0.01;
const double kReportedTailSeconds = 0.25;

// The channels the editor writes, and how far the search for stale channel files looks.
const int kEditedChannels = 2;
const int kMaxChannelFiles = 16;

// The Aligned files' names: one interleaved file, or one mono file per channel.
std::vector<std::string> AlignedNames(const AlignRequest& request, int nChannels)
{
    const std::string strBase = OutputBaseName(request);
    std::vector<std::string> names;
    if (request.bMonoFiles) {
        for (int i = 0; i < nChannels; ++i)
            names.push_back(JoinPath(request.strOutFolder,
                                     strBase + ".aligned." + std::to_string(i + 1) + ".wav"));
    } else {
        names.push_back(JoinPath(request.strOutFolder, strBase + ".aligned.wav"));
    }
    return names;
}

// Files of the same name that an earlier run with other channel settings left: the other
// form (interleaved or per channel) and channel files beyond this run's.
std::vector<std::string> SiblingNames(const AlignRequest& request, int nChannels)
{
    const std::string strBase = OutputBaseName(request);
    std::vector<std::string> names;
    if (request.bMonoFiles)
        names.push_back(JoinPath(request.strOutFolder, strBase + ".aligned.wav"));
    for (int i = request.bMonoFiles ? nChannels + 1 : 1; i <= kMaxChannelFiles; ++i)
        names.push_back(
            JoinPath(request.strOutFolder, strBase + ".aligned." + std::to_string(i) + ".wav"));
    return names;
}

class CAlignJob {
public:
    CAlignJob(const AlignRequest& request, AlignResult* pResult)
        : m_Request(request), m_Result(*pResult)
    {}

    int Run();

private:
    int RunSteps();
    void Narrate(const std::string& strWhat) const
    {
        if (m_Request.fnNarrate)
            m_Request.fnNarrate(strWhat);
    }
    int Refuse(const std::string& strWhy)
    {
        m_Result.bRequestRefused = true;
        m_Result.strMessage = strWhy;
        return kStatusSystemError;
    }
    int ReadSources();
    int CheckOutputs();
    int PlanRegions();
    int HandOverRegions(mirrin_posix::CScratchFolder* pScratch);
    int Analyse();
    int ChooseAligner();
    int RenderAndMeasure();
    int PlanTailCut(const std::vector<std::string>& files, long* pKeep, long* pFadeOut);
    double DubSecondOfAligned(long nAligned) const;
    int WriteTimeMap(const std::string& strTarget) const;
    int WriteExtras(const std::vector<std::string>& files, long nKeep, long nFadeOut);
    int WriteOutputs();

    const AlignRequest& m_Request;
    AlignResult& m_Result;
    CReportingAlertSink m_Sink;
    CJobProgress* m_pProgress = nullptr;
    CHostSession* m_pSession = nullptr;
    COutputSet m_Outputs;
    TAS_host_overrides m_Orvo, m_Itwp;
    SessionLevels m_Levels;
    std::vector<int> m_EditedPath;
};

int CAlignJob::ReadSources()
{
    const std::string* paths[2] = {&m_Request.strGuide, &m_Request.strDub};
    RegionPlan* plans[2] = {&m_Result.guide, &m_Result.dub};
    for (int i = 0; i < 2; ++i) {
        const int nStatus = ReadSourceInfo(*paths[i], &plans[i]->info);
        if (nStatus != 0) {
            std::string strWhy;
            CFileName(*paths[i]).CanFileBeOpened(&strWhy);
            if (!mirrin_posix::PathExists(*paths[i]))
                m_Result.strMessage = *paths[i] + " does not exist";
            else
                m_Result.strMessage = strWhy.empty()
                                          ? *paths[i] + " is not a WAVE file that can be read; "
                                                        "convert it first (for example: sox "
                                                        "take.flac take.wav)"
                                          : strWhy;
            return nStatus;
        }
    }
    if (m_Result.dub.info.nChannels > kEditedChannels) {
        m_Result.strMessage = m_Request.strDub + " has " +
                              std::to_string(m_Result.dub.info.nChannels) +
                              " channels; the editor writes two. Make a file of the channels to "
                              "align first (for example: sox dub.wav pair.wav remix 1 2)";
        return kStatusTooManyChannels;
    }
    const int nRate = m_Result.guide.info.nSampleRate;
    m_Result.nSampleRate = nRate;
    if (m_Result.dub.info.nSampleRate != nRate) {
        m_Result.strMessage = "the Guide (" + std::to_string(nRate) + " Hz) and the Dub (" +
                              std::to_string(m_Result.dub.info.nSampleRate) +
                              " Hz) must have the same sample rate; convert one of them first";
        return kStatusSystemError;
    }
    if (!FindLowPassTable(nRate)) {
        m_Result.strMessage =
            "the sample rate " + std::to_string(nRate) +
            " Hz is not supported for editing (supported: " + SupportedEditRatesText() + " Hz)";
        return kStatusUnsupportedEditRate;
    }
    return 0;
}

// Refused before any work: an output that would replace an input, a folder or a device,
// or a file without --overwrite, and files of an earlier run that would be mixed in.
int CAlignJob::CheckOutputs()
{
    const int nChannels = std::max(1, std::min(kEditedChannels, m_Result.dub.info.nChannels));
    std::vector<std::string> names = AlignedNames(m_Request, nChannels);
    for (const std::string* pExtra : {&m_Request.strPathOut, &m_Request.strViewOut,
                                      &m_Request.strMapOut, &m_Request.strCompareOut}) {
        if (!pExtra->empty())
            names.push_back(*pExtra);
    }
    for (const std::string& strName : names) {
        if (const int nStatus = m_Outputs.CheckFinal(strName, &m_Result.strMessage))
            return nStatus;
    }
    for (const std::string& strName : SiblingNames(m_Request, nChannels)) {
        if (const int nStatus = m_Outputs.AddStale(strName, &m_Result.strMessage))
            return nStatus;
    }
    return 0;
}

int CAlignJob::PlanRegions()
{
    RegionPlan& guide = m_Result.guide;
    RegionPlan& dub = m_Result.dub;
    std::string strError;
    if (!ResolveRange("Guide", m_Request.guideRange, guide.info, &guide, &strError) ||
        !ResolveRange("Dub", m_Request.dubRange, dub.info, &dub, &strError))
        return Refuse(strError);
    if (!m_Request.bKeepLeadIn) {
        if (int nStatus = FindRegionSound(m_Request.strGuide, &guide)) {
            m_Result.strMessage = "cannot read " + m_Request.strGuide;
            return nStatus;
        }
        if (int nStatus = FindRegionSound(m_Request.strDub, &dub)) {
            m_Result.strMessage = "cannot read " + m_Request.strDub;
            return nStatus;
        }
        TrimLeadIns(&guide, &dub);
    }
    // The aligner's limits, checked before any work: a long recording would otherwise be
    // copied and analysed before the plug-in refused it.
    const struct {
        const RegionPlan* pPlan;
        const char* pWhich;
        const char* pOption;
        int nTooShort, nTooLong;
    } limits[] = {{&guide, "Guide", "--guide-range", kStatusGuideTooShort, kStatusGuideTooLong},
                  {&dub, "Dub", "--dub-range", kStatusDubTooShort, kStatusDubTooLong}};
    for (const auto& limit : limits) {
        const long nFrames = limit.pPlan->nCount / PlanFrameSamples(*limit.pPlan);
        const double dSeconds =
            static_cast<double>(limit.pPlan->nCount) / limit.pPlan->info.nSampleRate;
        if (nFrames > kMaxSelectedFrames || nFrames < kMinSelectedFrames) {
            // The plug-in's own words, then what to do about it on the command line.
            const int nStatus = nFrames > kMaxSelectedFrames ? limit.nTooLong : limit.nTooShort;
            std::string strTitle, strText;
            FormatStatusAlert(nStatus, &strTitle, &strText);
            char buf[256];
            std::snprintf(buf, sizeof buf,
                          " (the %s's part to align is %.2f s long; choose it with %s "
                          "START:END)",
                          limit.pWhich, dSeconds, limit.pOption);
            m_Result.strMessage = strText + buf;
            return nStatus;
        }
    }
    // Constraints outside the audio handed over are refused before anything is analysed.
    m_Orvo.m_nUseOrvo = 1;
    m_Orvo.m_fOrvoBeam = m_Request.fOrvoBeam;
    m_Itwp.m_nUseOrvo = 0;
    if (!ConvertConstraints(m_Request, guide, dub, &m_Orvo, &strError))
        return Refuse(strError);
    const int nRate = m_Result.nSampleRate;
    guide.nTimeline = static_cast<int64_t>(std::llround(m_Request.dGuideAt * nRate)) + guide.nFirst;
    dub.nTimeline = static_cast<int64_t>(std::llround(m_Request.dDubAt * nRate)) + dub.nFirst;
    m_Result.bRegionsKnown = true;
    return 0;
}

// A workstation hands every region over in the session's one format: the analysis
// measures levels on each file's own integer scale, so a 16-bit Dub against a 24-bit
// Guide would look 48 dB quieter. Files that match go as they are.
int CAlignJob::HandOverRegions(mirrin_posix::CScratchFolder* pScratch)
{
    RegionPlan& guide = m_Result.guide;
    RegionPlan& dub = m_Result.dub;
    const bool bSameScale = guide.info.nRangeBits == dub.info.nRangeBits;
    const int nTargetBits = bSameScale ? 0 : 24;
    struct {
        const std::string* pPath;
        RegionPlan* pPlan;
        int nChannels;
        const char* pName;
    } handovers[2] = {{&m_Request.strGuide, &guide, 1, "guide.wav"},
                      {&m_Request.strDub, &dub, std::min(2, dub.info.nChannels), "dub.wav"}};
    for (auto& h : handovers) {
        const bool bWhole = h.pPlan->nFirst == 0 && h.pPlan->nCount == h.pPlan->info.nSamples;
        if (bWhole && bSameScale) {
            h.pPlan->strFile = *h.pPath;
            continue;
        }
        h.pPlan->strFile = pScratch->File(h.pName);
        Narrate("copying the selected part of " + *h.pPath + " for the plug-in");
        const int nStatus =
            WriteRegionFile(*h.pPath, h.pPlan->info, h.pPlan->nFirst, h.pPlan->nCount, h.nChannels,
                            nTargetBits, h.pPlan->strFile);
        if (nStatus != 0) {
            m_Result.strMessage =
                "cannot copy the selected part of " + *h.pPath + " into the temporary folder";
            return nStatus;
        }
    }

    if (m_Request.bAutoWaypoints) {
        Narrate("looking for sync points");
        const int nStatus = AddAutomaticWaypoints(guide, dub, &m_Orvo);
        if (nStatus != 0) {
            m_Result.strMessage = "cannot find sync points in the Guide and the Dub";
            return nStatus;
        }
    }
    // A sync point the user sets must hold exactly: as a mere pull the aligner's cost of a
    // few frames' distance is smaller than that of bending the path, and it would not move.
    // Found ones only pull: the generator places them at block edges to within a few
    // frames and now and then pairs the wrong blocks, and pinned there the search fails.
    if (!m_Orvo.m_vWaypoints.empty() && !m_Request.bAutoWaypoints)
        m_Orvo.m_nHardConstraints = 1;
    for (const COrvoWaypoint& point : m_Orvo.m_vWaypoints)
        m_Result.waypoints.push_back(
            SyncPoint{SecondOfFrame(guide, point.m_nGuide), SecondOfFrame(dub, point.m_nDub)});
    return 0;
}

// The Dub goes first: nothing renders until both are there, so the one edit happens
// after the aligner is settled.
int CAlignJob::Analyse()
{
    Narrate("analysing the Dub " + m_Request.strDub);
    if (m_pProgress->Step("Analyzing the Dub"))
        return kStatusCancelled;
    int nStatus = m_pSession->Analyse(false, m_Result.dub.strFile, m_Result.dub.nTimeline);
    if (nStatus == 0) {
        Narrate("analysing the Guide " + m_Request.strGuide);
        if (m_pProgress->Step("Analyzing the Guide"))
            return kStatusCancelled;
        nStatus = m_pSession->Analyse(true, m_Result.guide.strFile, m_Result.guide.nTimeline);
    }
    return nStatus;
}

// The frame-level search runs unless the request asks for the alternative aligner alone
// or gives constraints that only it honours; the alternative aligner runs unless the
// request asks for the frame-level search, or a preset without the alternative aligner.
int CAlignJob::ChooseAligner()
{
    const bool bItwp = m_Request.nAligner != kAlignerOrvo && !m_Request.HasConstraints();
    const bool bOrvo = m_Request.nAligner == kAlignerOrvo || m_Request.HasConstraints() ||
                       (m_Request.nAligner == kAlignerBoth && m_Request.bAutoPreset);
    m_Levels.Read(m_pSession);
    if (!m_Request.bAutoPreset || !bItwp) {
        m_Result.nPreset = m_Request.bAutoPreset ? kTASPresetNormalFlexibility : m_Request.nPreset;
        m_Result.bOrvo = bOrvo;
        m_Result.bOrvoTried = bOrvo;
        if (bOrvo)
            m_pSession->SetAlignerOverrides(&m_Orvo);
        m_pSession->SetPreset(m_Result.nPreset);
        return 0;
    }

    // Trying candidates must not alert the user about each one that fails; the best one
    // is aligned again below, and its alerts shown.
    std::vector<int> path;
    const TASPreset presets[] = {kTASPresetMaxCompression, 2, kTASPresetNormalFlexibility, 4,
                                 kTASPresetMaxExpansion};
    m_Sink.m_bMuted = true;
    m_pSession->SetAlignerOverrides(&m_Itwp);
    for (TASPreset nTry : presets) {
        Narrate("aligning with preset " + std::to_string(static_cast<int>(nTry)));
        if (m_pProgress->Step("Aligning"))
            return kStatusCancelled;
        CandidateTrial trial{nTry, false, m_pSession->AlignWithPreset(nTry, &path), -1.0};
        if (trial.nStatus == 0)
            trial.dDistance = m_Levels.Measure(path).dDistance;
        m_Result.trials.push_back(trial);
    }
    if (bOrvo) {
        // Its result does not depend on the preset; the view keeps the default one.
        Narrate("aligning with the alternative aligner");
        if (m_pProgress->Step("Aligning"))
            return kStatusCancelled;
        m_pSession->SetAlignerOverrides(&m_Orvo);
        m_Result.bOrvoTried = true;
        CandidateTrial trial{kTASPresetNormalFlexibility, true,
                             m_pSession->AlignWithPreset(kTASPresetNormalFlexibility, &path), -1.0};
        if (trial.nStatus == 0)
            trial.dDistance = m_Levels.Measure(path).dDistance;
        m_Result.trials.push_back(trial);
    }
    m_Sink.m_bMuted = false;
    m_Sink.Forget();
    const CandidateTrial* pBest = ChooseCandidate(m_Result.trials);
    m_Result.nPreset = pBest ? pBest->nPreset : kTASPresetNormalFlexibility;
    m_Result.bOrvo = pBest && pBest->bOrvo;
    // Again with the winner (or, when all failed, so that its alert is shown): the one
    // edit follows this path.
    m_pSession->SetAlignerOverrides(m_Result.bOrvo ? &m_Orvo : &m_Itwp);
    return m_pSession->AlignWithPreset(m_Result.nPreset, &path);
}

int CAlignJob::RenderAndMeasure()
{
    Narrate("editing the Dub");
    if (m_pProgress->Step("Editing Audio"))
        return kStatusCancelled;
    HostRenderResult render;
    const int nStatus = m_pSession->Render(&render);
    m_Result.nEdits = m_pSession->GetProcess()->GetEditCount();
    if (nStatus != 0)
        return nStatus;

    m_pSession->GetPath(&m_EditedPath);
    const PathDistance measure = m_Levels.Measure(m_EditedPath);
    m_Result.dDistance = measure.dDistance;
    m_Result.dDistanceRatio = measure.Ratio();
    m_Result.strWarning = TimingWarning(measure, m_Result.bOrvo);
    m_Result.nStart = render.m_nStart;
    m_Result.nEnd = render.m_nEnd;
    return 0;
}

// The Dub's file second that sounds at sample nAligned of the Aligned audio: the path
// names a Dub frame for every Guide frame, the part after the line included.
double CAlignJob::DubSecondOfAligned(long nAligned) const
{
    const RegionPlan& dub = m_Result.dub;
    // Path entry k belongs to Guide frame k + 1.
    const long nEntry = nAligned / PlanFrameSamples(m_Result.guide) - 1;
    long nDubFrame = 0;
    for (long k = std::min<long>(nEntry, static_cast<long>(m_EditedPath.size()) - 1); k >= 0; --k) {
        const int e = m_EditedPath[static_cast<size_t>(k)];
        if (e != -1 && e != 0x7FFFFFFF) {
            nDubFrame = std::abs(e) + (nEntry - k);
            break;
        }
    }
    return (dub.nFirst + static_cast<double>(nDubFrame) * PlanFrameSamples(dub)) /
           dub.info.nSampleRate;
}

// The plug-in pads the path to the end of the Dub, for a workstation that trims the region
// itself; the command line hands back the line and the Dub's own decay, and says what Dub
// sound it left out.
int CAlignJob::PlanTailCut(const std::vector<std::string>& files, long* pKeep, long* pFadeOut)
{
    std::vector<float> mix;
    if (const int nStatus = ReadMonoMix(files, &mix)) {
        m_Result.strMessage = "cannot read the Aligned audio back";
        return nStatus;
    }
    const long nLineEnd =
        static_cast<long>(RegionFrames(m_Result.guide)) * PlanFrameSamples(m_Result.guide);
    const TailPlan tail = PlanTail(mix.data(), mix.size(), m_Result.nSampleRate, nLineEnd,
                                   kMaxDecaySeconds, kTailFadeSeconds);
    *pKeep = tail.nKeep;
    *pFadeOut = tail.nFadeOut;
    const double dRate = m_Result.nSampleRate;
    if (tail.nSoundAfter >= static_cast<long>(kReportedTailSeconds * dRate)) {
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "the Dub holds %.1f s of sound after the aligned line, from %.1f s: not "
                      "included; --keep-tail keeps it",
                      tail.nSoundAfter / dRate, DubSecondOfAligned(tail.nFirstSoundAfter));
        m_Result.strTailWarning = buf;
    }
    return 0;
}

int CAlignJob::WriteOutputs()
{
    const std::vector<std::string> files = m_pSession->GetAudioFiles();
    if (files.empty()) {
        m_Result.strMessage = "the plug-in handed over no Aligned file";
        return kStatusSystemError;
    }
    m_Result.nAlignedLength = m_pSession->GetProcess()->GetAlignedLength();
    m_Result.nChannels = static_cast<int>(files.size());
    long nKeep = -1, nFadeOut = 0;
    if (!m_Request.bKeepTail) {
        if (const int nStatus = PlanTailCut(files, &nKeep, &nFadeOut))
            return nStatus;
        if (nKeep < m_Result.nAlignedLength) {
            m_Result.nAlignedLength = nKeep;
            m_Result.nEnd = m_Result.nStart + nKeep;
        }
    }
    // The Aligned audio belongs at the Guide region's start; padding it with the part of
    // the Guide file before that makes it line up with the Guide file sample for sample.
    m_Result.nPad = m_Request.bPad ? m_Result.guide.nFirst : 0;

    const std::vector<std::string> names = AlignedNames(m_Request, static_cast<int>(files.size()));
    std::vector<std::vector<std::string>> groups;
    if (m_Request.bMonoFiles) {
        for (const std::string& strFile : files)
            groups.push_back({strFile});
    } else {
        groups.push_back(files);
    }
    for (size_t i = 0; i < groups.size(); ++i) {
        std::string strTemporary;
        int nStatus = m_Outputs.Add(names[i], &strTemporary, &m_Result.strMessage);
        if (nStatus != 0)
            return nStatus;
        nStatus = WritePaddedInterleaved(groups[i], m_Result.nPad, strTemporary, nKeep, nFadeOut);
        if (nStatus != 0) {
            m_Result.strMessage = "cannot write " + names[i];
            return nStatus;
        }
    }
    const size_t nAlignedFiles = m_Outputs.FinalNames().size();
    if (const int nStatus = WriteExtras(files, nKeep, nFadeOut))
        return nStatus;
    // The last moment to stop: after the commit the outputs are the user's.
    if (m_pProgress->IsCancelled())
        return kStatusCancelled;
    std::string strError;
    if (!m_Outputs.Commit(&strError)) {
        m_Result.strMessage = strError;
        return kStatusSystemError;
    }
    const std::vector<std::string> written = m_Outputs.FinalNames();
    m_Result.alignedFiles.assign(written.begin(), written.begin() + nAlignedFiles);
    m_Result.strViewFile = m_Request.strViewOut;
    m_Result.strPathFile = m_Request.strPathOut;
    m_Result.strMapFile = m_Request.strMapOut;
    m_Result.strCompareFile = m_Request.strCompareOut;
    return 0;
}

// The time map: for every Guide frame of the line, the Dub second the path plays there,
// both in seconds of the files. Path entry k belongs to the region's Guide frame k + 1.
int CAlignJob::WriteTimeMap(const std::string& strTarget) const
{
    const RegionPlan& guide = m_Result.guide;
    const RegionPlan& dub = m_Result.dub;
    std::FILE* pFile = std::fopen(strTarget.c_str(), "w");
    if (!pFile)
        return kStatusFileWrite;
    bool bOk = std::fprintf(pFile, "guide_seconds,dub_seconds\n") > 0;
    const int nLine = RegionFrames(guide);
    for (size_t k = 0; bOk && k < m_EditedPath.size() && static_cast<int>(k) + 1 < nLine; ++k) {
        const int e = m_EditedPath[k];
        if (e == -1 || e == 0x7FFFFFFF)
            continue;
        const double dGuide =
            (guide.nFirst + (static_cast<double>(k) + 1) * PlanFrameSamples(guide)) /
            guide.info.nSampleRate;
        const double dDub =
            (dub.nFirst + static_cast<double>(std::abs(e)) * PlanFrameSamples(dub)) /
            dub.info.nSampleRate;
        bOk = std::fprintf(pFile, "%.3f,%.3f\n", dGuide, dDub) > 0;
    }
    bOk = std::fclose(pFile) == 0 && bOk;
    return bOk ? 0 : kStatusFileWrite;
}

// Everything asked for beside the Aligned audio, each under its temporary name.
int CAlignJob::WriteExtras(const std::vector<std::string>& files, long nKeep, long nFadeOut)
{
    struct {
        const std::string* pFinal;
        const char* pWhat;
    } extras[] = {{&m_Request.strViewOut, "the view picture"},
                  {&m_Request.strPathOut, "the warping path"},
                  {&m_Request.strMapOut, "the time map"},
                  {&m_Request.strCompareOut, "the comparison file"}};
    for (auto& extra : extras) {
        if (extra.pFinal->empty())
            continue;
        std::string strTemporary;
        int nStatus = m_Outputs.Add(*extra.pFinal, &strTemporary, &m_Result.strMessage);
        if (nStatus != 0)
            return nStatus;
        if (extra.pFinal == &m_Request.strViewOut)
            nStatus = RenderViewPicture(m_pSession, strTemporary, m_Request.dViewScale);
        else if (extra.pFinal == &m_Request.strPathOut)
            nStatus = m_pSession->SavePath(strTemporary);
        else if (extra.pFinal == &m_Request.strMapOut)
            nStatus = WriteTimeMap(strTemporary);
        else
            nStatus = WriteCompareFile(m_Request.strGuide, m_Result.guide.info, files[0],
                                       m_Result.guide.nFirst, nKeep, nFadeOut, strTemporary);
        if (nStatus != 0) {
            m_Result.strMessage =
                std::string("cannot write ") + extra.pWhat + " to " + *extra.pFinal;
            return nStatus;
        }
    }
    return 0;
}

int CAlignJob::Run()
{
    const int nStatus = RunSteps();
    m_Result.bAlertShown = m_Sink.m_bHave;
    m_Result.strAlertTitle = m_Sink.m_strTitle;
    m_Result.strAlertText = m_Sink.m_strText;
    // A failure without words of its own is told in the words of its alert.
    if (nStatus != 0 && !m_Result.bRequestRefused && m_Result.strMessage.empty()) {
        std::string strTitle, strText;
        if (m_Sink.m_bHave)
            m_Result.strMessage = m_Sink.m_strText;
        else if (FormatStatusAlert(nStatus, &strTitle, &strText))
            m_Result.strMessage = strText;
    }
    return nStatus;
}

int CAlignJob::RunSteps()
{
    std::string strError;
    int nStatus = m_Outputs.PrepareFolder(m_Request.strOutFolder, &strError);
    if (nStatus != 0) {
        m_Result.strMessage = strError;
        return nStatus;
    }
    m_Outputs.SetOverwrite(m_Request.bOverwrite);
    m_Outputs.ProtectInput(m_Request.strGuide);
    m_Outputs.ProtectInput(m_Request.strDub);
    if ((nStatus = ReadSources()) != 0 || (nStatus = CheckOutputs()) != 0 ||
        (nStatus = PlanRegions()) != 0)
        return nStatus;

    CJobProgress progress;
    m_pProgress = &progress;
    if (progress.Step("Reading"))
        return kStatusCancelled;
    mirrin_posix::CScratchFolder scratch;
    if (!scratch.IsValid()) {
        m_Result.strMessage = "cannot make a folder in the temporary folder";
        return kStatusSystemError;
    }
    if ((nStatus = HandOverRegions(&scratch)) != 0)
        return nStatus;
    if (progress.IsCancelled())
        return kStatusCancelled;
    CHostSession session;
    m_pSession = &session;
    if ((nStatus = Analyse()) != 0)
        return nStatus;
    // The picture's view is laid out before the first alignment, as a window's would be.
    if (!m_Request.strViewOut.empty())
        LayOutViewPicture(&session);
    if ((nStatus = ChooseAligner()) != 0 || (nStatus = RenderAndMeasure()) != 0 ||
        (nStatus = WriteOutputs()) != 0)
        return nStatus;
    return 0;
}

} // namespace

std::string OutputBaseName(const AlignRequest& request)
{
    return request.strOutputName.empty() ? BaseName(request.strDub) : request.strOutputName;
}

const CandidateTrial* ChooseCandidate(const std::vector<CandidateTrial>& trials)
{
    const CandidateTrial* pBest = nullptr;
    for (const CandidateTrial& trial : trials) {
        if (trial.nStatus == 0 && trial.dDistance >= 0.0 &&
            (!pBest || trial.dDistance < pBest->dDistance))
            pBest = &trial;
    }
    return pBest;
}

std::string TimingWarning(const PathDistance& measure, bool bOrvoUsed)
{
    if (!(measure.Ratio() > kSuspectRatio))
        return std::string();
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "the Dub matches the Guide poorly in places (distance %.1f, %.0f%% of a "
                  "misplaced path's): the timing may be wrong there. %s",
                  measure.dDistance, 100.0 * measure.Ratio(),
                  bOrvoUsed ? "A narrower selection (--guide-range, --dub-range) or waypoints "
                              "(--waypoint) may help."
                            : "A narrower selection (--guide-range, --dub-range) or the "
                              "alternative aligner (--aligner orvo) may help.");
    return buf;
}

int RunAlignJob(const AlignRequest& request, AlignResult* pResult)
{
    CAlignJob job(request, pResult);
    int nStatus = job.Run();
    pResult->nStatus = nStatus;
    return nStatus;
}

} // namespace mirrin_host
