// mirrin align GUIDE.wav DUB.wav --out DIR: the host side of one alignment.
//
// It does what a workstation does for the plug-in: it cuts each selection (and, unless
// told not to, the excess background before the first sound) into a region file in the
// session's one sample format, hands the regions over with 'PXAS' together with their
// place on the timeline, lets the plug-in align and edit once, fetches the Aligned files
// ('PXEP') and copies them out of the temporary folder. With --preset auto it first
// aligns with every preset (the search is cheap next to analysis and editing) and keeps
// the path that matches the Guide best by a measure that no preset's costs influence.
// Outputs are written under temporary names in DIR and renamed only when all of them are
// complete, so a failure leaves nothing partial behind; everything the plug-in made in
// the temporary folder is deleted when the session ends.
// The alternative aligner takes part in the automatic choice as a sixth candidate, judged
// by the same measure; the host's settings for it (waypoints, protected stretches, its
// beam) go to the aligner through the settings a host may impose over the presets.
#include "Command.h"
#include "foundation/Status.h"

#include "host/HostAnalysis.h"
#include "host/JsonWriter.h"
#include "host/RegionFile.h"

#include "align/Align.h"
#include "align/TASPresets.h"
#include "align/orvo/OrvoAutoWaypoints.h"
#include "align/orvo/OrvoWaypoints.h"
#include "foundation/FileIO.h"
#include "host/HostSession.h"
#include "platform/Alert.h"
#include "platform/Progress.h"
#include "platform/ProgressWindow.h"
#include "platform/UsrError.h"
#include "process/Mirrin_Process.h"
#include "timemod/lpf_proc2.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace mirrin_cli;
using namespace mirrin_host;

namespace {

const char* const kAlignHelp =
    "usage: mirrin align GUIDE.wav DUB.wav --out DIR [options]\n"
    "\n"
    "Makes the Dub follow the timing of the Guide and writes the Aligned audio\n"
    "(24-bit WAVE) to DIR. By default the result lines up with the Guide file sample\n"
    "for sample: its sample 0 is the Guide file's sample 0.\n"
    "\n"
    "  --out DIR              folder for the Aligned audio (created when missing)\n"
    "  --preset N|auto        1 Maximum Compression, 2 Low Flexibility, 3 Normal\n"
    "                         Flexibility, 4 High Flexibility, 5 Maximum Expansion;\n"
    "                         auto (default) tries all five and the alternative\n"
    "                         aligner, and keeps the best match\n"
    "  --guide-range S:E      align only seconds S to E of the Guide (either may be left\n"
    "  --dub-range S:E        out: '2.5:' or ':10'); default the whole file\n"
    "  --guide-at SECONDS     where the Guide file starts on the session timeline (0)\n"
    "  --dub-at SECONDS       where the Dub file starts on the session timeline (0)\n"
    "  --keep-lead-in         keep all the audio before the first sound; by default each\n"
    "                         region starts 0.25 s before its first sound\n"
    "  --no-pad               write the Aligned audio alone, as the plug-in hands it over,\n"
    "                         instead of padding it to start at the Guide file's start\n"
    "  --mono-files           one mono file per Dub channel (NAME.aligned.1.wav, ...)\n"
    "                         instead of one file NAME.aligned.wav with the Dub's channels\n"
    "  --output-name NAME     base name of the output files (default: the Dub's name)\n"
    "  --aligner itwp|orvo    only the frame-level search (its five presets) or only the\n"
    "                         alternative aligner; default: both, the best match wins\n"
    "  --waypoint G:D         pin a sync point: Guide second G plays Dub second D\n"
    "                         (repeatable; seconds of the files, increasing on both axes)\n"
    "  --protect S:E          keep Dub seconds S to E at normal speed (repeatable)\n"
    "  --auto-waypoints       find sync points at matching voiced blocks first; they\n"
    "                         pull the path towards them (not with --waypoint); they\n"
    "                         can mislead it where the Dub's pauses differ much\n"
    "  --orvo-beam W          the alternative aligner's beam width (default 30000; wider\n"
    "                         searches more and is slower)\n"
    "                         Waypoints, protected stretches and --auto-waypoints hold\n"
    "                         only for the alternative aligner, which then runs alone.\n"
    "  --path-out FILE        also save the warping path: an int32 entry count, then one\n"
    "                         int32 Dub frame per Guide frame, ended by -1 (little-endian)\n"
    "  --json                 one JSON object on stdout (status, message, aligner,\n"
    "                         preset, aligned_files, start, end, aligned_length, ...)\n"
    "  --quiet                no progress bar and no text report\n"
    "  --verbose              say what each step does\n"
    "\n"
    "The report gives where the Aligned audio belongs on the Guide's timeline. Only the\n"
    "Dub's first two channels are aligned; each region must be 0.25 s to 120 s long.\n"
    "Exit codes: 0 success, 1 alignment or file failure (the alert on stderr),\n"
    "2 usage error.\n"
    "\n"
    "example:\n"
    "  mirrin align examples/pair1/guide.wav examples/pair1/dub.wav --out aligned\n"
    "  mirrin align guide.wav take3.wav --out aligned --preset 4 --dub-range 12.5:40\n"
    "  mirrin align guide.wav take3.wav --out aligned --aligner orvo --waypoint 3.2:3.9\n";

// The path's distance as a fraction of what a path that lost its place scores on the
// same pair (PathDistance::Ratio). On the quality material, takes followed within a
// frame or two measure 0.15 to 0.23, takes where the search lost its place for a second
// or more 0.3 to 0.7; two takes in different voices differ more in their levels, but
// the ratio stays put where the plain distance does not.
const double kSuspectRatio = 0.3;

// What the lead-in keeps before the first sound.
const double kLeadInSeconds = 0.25;

// The alternative aligner's beam on the command line. Too narrow a beam prunes the right
// path on takes whose pauses were lengthened or shortened, and the search loses its place
// for seconds (on such speech takes from about 5000 down); the aligner's own 10000 is close
// to that edge, 30000 keeps a wide margin at about a third more time per alignment and gives the
// same paths on takes that follow the Guide.
const float kCommandOrvoBeam = 30000.0f;

// The largest number of Dub frames one step of the alternative aligner advances.
const int kOrvoMaxDubStep = 4;

enum AlignerChoice { kAlignerBoth = -1, kAlignerItwp = 0, kAlignerOrvo = 1 };

struct SyncPoint {
    double dGuide = 0.0;
    double dDub = 0.0;
};

struct Range {
    double dStart = 0.0;
    double dEnd = -1.0; // -1: to the end of the file
};

struct AlignOptions {
    std::string strGuide;
    std::string strDub;
    std::string strOut;
    std::string strPathOut;
    std::string strOutputName;
    TASPreset nPreset = kTASPresetNormalFlexibility;
    bool bAutoPreset = true;
    Range guideRange, dubRange;
    double dGuideAt = 0.0, dDubAt = 0.0;
    bool bKeepLeadIn = false;
    bool bPad = true;
    bool bMonoFiles = false;
    bool bJson = false;
    bool bQuiet = false;
    bool bVerbose = false;
    int nAligner = kAlignerBoth;
    std::vector<SyncPoint> waypoints; // sorted by Guide second
    std::vector<Range> protectedSpans;
    bool bAutoWaypoints = false;
    float fOrvoBeam = kCommandOrvoBeam;
    // True when something holds only for the alternative aligner.
    bool HasConstraints() const
    {
        return !waypoints.empty() || !protectedSpans.empty() || bAutoWaypoints;
    }
};

// Shows every alert on stderr, as the headless host does, and keeps the first one for
// the report. While muted (trying presets) it only records.
class CReportingAlertSink : public CAlertSink {
public:
    void Show(const std::string& strTitle, const std::string& strText) override
    {
        if (!m_bMuted)
            m_stderr.Show(strTitle, strText);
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
    CStderrAlertSink m_stderr;
};

// Progress windows that keep their state but show nothing.
std::unique_ptr<CProgressWindow> MakeSilentWindow(void*)
{
    return std::unique_ptr<CProgressWindow>(new CTerminalProgressWindow(
        stderr, false, [] { return std::chrono::steady_clock::now(); }));
}

int Usage(const std::string& strWhat)
{
    std::fprintf(stderr, "mirrin align: %s\n\n%s", strWhat.c_str(), kAlignHelp);
    return kExitUsage;
}

bool ParseSeconds(const std::string& strText, double* pValue)
{
    if (strText.empty())
        return false;
    char* pEnd = nullptr;
    const double d = std::strtod(strText.c_str(), &pEnd);
    if (*pEnd || !std::isfinite(d))
        return false;
    *pValue = d;
    return true;
}

bool ParseRange(const std::string& strText, Range* pRange)
{
    const size_t nColon = strText.find(':');
    if (nColon == std::string::npos)
        return false;
    const std::string strStart = strText.substr(0, nColon);
    const std::string strEnd = strText.substr(nColon + 1);
    Range range;
    if (!strStart.empty() && !ParseSeconds(strStart, &range.dStart))
        return false;
    if (!strEnd.empty() && !ParseSeconds(strEnd, &range.dEnd))
        return false;
    if (range.dStart < 0.0 || (!strEnd.empty() && range.dEnd <= range.dStart))
        return false;
    *pRange = range;
    return true;
}

// "G:D" in seconds, both given and not negative.
bool ParseSyncPoint(const std::string& strText, SyncPoint* pPoint)
{
    const size_t nColon = strText.find(':');
    if (nColon == std::string::npos)
        return false;
    SyncPoint point;
    if (!ParseSeconds(strText.substr(0, nColon), &point.dGuide) ||
        !ParseSeconds(strText.substr(nColon + 1), &point.dDub) || point.dGuide < 0.0 ||
        point.dDub < 0.0)
        return false;
    *pPoint = point;
    return true;
}

std::string Seconds(double d)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", d);
    return buf;
}

int ParseOptions(int argc, char** argv, AlignOptions* pOptions, bool* pHelp)
{
    bool bBeamGiven = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        const bool bTakesValue =
            strArg == "--out" || strArg == "--path-out" || strArg == "--output-name" ||
            strArg == "--preset" || strArg == "--guide-range" || strArg == "--dub-range" ||
            strArg == "--guide-at" || strArg == "--dub-at" || strArg == "--aligner" ||
            strArg == "--waypoint" || strArg == "--protect" || strArg == "--orvo-beam";
        std::string strValue;
        if (bTakesValue) {
            if (i + 1 >= argc || !*argv[i + 1])
                return Usage(strArg + " needs a value");
            strValue = argv[++i];
        }
        if (strArg == "--help" || strArg == "-h") {
            *pHelp = true;
            return 0;
        } else if (strArg == "--out") {
            pOptions->strOut = strValue;
        } else if (strArg == "--path-out") {
            pOptions->strPathOut = strValue;
        } else if (strArg == "--output-name") {
            if (strValue.find('/') != std::string::npos)
                return Usage("--output-name takes a file name, not a path: " + strValue);
            pOptions->strOutputName = strValue;
        } else if (strArg == "--preset") {
            if (strValue == "auto") {
                pOptions->bAutoPreset = true;
            } else {
                char* pEnd = nullptr;
                const long nPreset = std::strtol(strValue.c_str(), &pEnd, 10);
                if (*pEnd || nPreset < kTASPresetMaxCompression || nPreset > kTASPresetMaxExpansion)
                    return Usage("--preset takes a number from 1 to 5 or 'auto', not '" + strValue +
                                 "'");
                pOptions->nPreset = static_cast<TASPreset>(nPreset);
                pOptions->bAutoPreset = false;
            }
        } else if (strArg == "--guide-range" || strArg == "--dub-range") {
            Range* pRange = strArg == "--guide-range" ? &pOptions->guideRange : &pOptions->dubRange;
            if (!ParseRange(strValue, pRange))
                return Usage(strArg + " takes START:END in seconds with START < END, not '" +
                             strValue + "'");
        } else if (strArg == "--guide-at" || strArg == "--dub-at") {
            double* pAt = strArg == "--guide-at" ? &pOptions->dGuideAt : &pOptions->dDubAt;
            if (!ParseSeconds(strValue, pAt) || *pAt < 0.0)
                return Usage(strArg + " takes a position in seconds of 0 or more, not '" +
                             strValue + "'");
        } else if (strArg == "--aligner") {
            if (strValue == "itwp")
                pOptions->nAligner = kAlignerItwp;
            else if (strValue == "orvo")
                pOptions->nAligner = kAlignerOrvo;
            else
                return Usage("--aligner takes 'itwp' or 'orvo', not '" + strValue + "'");
        } else if (strArg == "--waypoint") {
            SyncPoint point;
            if (!ParseSyncPoint(strValue, &point))
                return Usage("--waypoint takes GUIDE_SECONDS:DUB_SECONDS, both 0 or more, not '" +
                             strValue + "'");
            pOptions->waypoints.push_back(point);
        } else if (strArg == "--protect") {
            Range span;
            if (strValue.find(':') == 0 || strValue.back() == ':' || !ParseRange(strValue, &span))
                return Usage("--protect takes START:END in Dub seconds with START < END, not '" +
                             strValue + "'");
            pOptions->protectedSpans.push_back(span);
        } else if (strArg == "--auto-waypoints") {
            pOptions->bAutoWaypoints = true;
        } else if (strArg == "--orvo-beam") {
            double dBeam = 0.0;
            if (!ParseSeconds(strValue, &dBeam) || dBeam <= 0.0 || dBeam > 1e8)
                return Usage("--orvo-beam takes a width above 0 (up to 1e8), not '" + strValue +
                             "'");
            pOptions->fOrvoBeam = static_cast<float>(dBeam);
            bBeamGiven = true;
        } else if (strArg == "--keep-lead-in") {
            pOptions->bKeepLeadIn = true;
        } else if (strArg == "--no-pad") {
            pOptions->bPad = false;
        } else if (strArg == "--mono-files") {
            pOptions->bMonoFiles = true;
        } else if (strArg == "--json") {
            pOptions->bJson = true;
        } else if (strArg == "--quiet") {
            pOptions->bQuiet = true;
        } else if (strArg == "--verbose") {
            pOptions->bVerbose = true;
        } else if (strArg.size() > 1 && strArg[0] == '-') {
            return Usage("unknown option " + strArg);
        } else {
            positional.push_back(strArg);
        }
    }
    if (positional.size() != 2)
        return Usage(positional.size() < 2 ? "needs a GUIDE and a DUB file"
                                           : "takes one GUIDE and one DUB file");
    if (pOptions->strOut.empty())
        return Usage("needs --out DIR");
    if (pOptions->bAutoWaypoints && !pOptions->waypoints.empty())
        return Usage(
            "--auto-waypoints finds its own sync points, which only pull the path; it cannot be "
            "combined with --waypoint, which pins it");
    if (pOptions->nAligner == kAlignerItwp && (pOptions->HasConstraints() || bBeamGiven))
        return Usage(
            "--waypoint, --protect, --auto-waypoints and --orvo-beam hold only for the alternative "
            "aligner, not with --aligner itwp");
    // Sync points in Guide order must also follow each other in the Dub: a path cannot go back.
    std::stable_sort(pOptions->waypoints.begin(), pOptions->waypoints.end(),
                     [](const SyncPoint& a, const SyncPoint& b) { return a.dGuide < b.dGuide; });
    for (size_t i = 1; i < pOptions->waypoints.size(); ++i) {
        const SyncPoint& a = pOptions->waypoints[i - 1];
        const SyncPoint& b = pOptions->waypoints[i];
        if (!(b.dGuide > a.dGuide) || !(b.dDub > a.dDub))
            return Usage("waypoints must increase on both axes: " + Seconds(a.dGuide) + ":" +
                         Seconds(a.dDub) + " and " + Seconds(b.dGuide) + ":" + Seconds(b.dDub) +
                         " do not");
    }
    pOptions->strGuide = positional[0];
    pOptions->strDub = positional[1];
    return 0;
}

// The Dub's file name without its folder and extension.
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

// A file the command writes: made under a temporary name beside its final one.
struct OutputFile {
    std::string strTemporary;
    std::string strFinal;
};

// Made in the destination folder, so that the final rename never crosses file systems.
bool MakeTemporaryBeside(const std::string& strFinal, OutputFile* pFile)
{
    const CFileName finalName(strFinal);
    const CDiskPath folder = finalName.GetPath().Empty() ? CDiskPath(".") : finalName.GetPath();
    const CFileName temporary =
        CFileName::MakeTemporaryFileName(&folder, ".mirrin-partial-", "tmp");
    if (temporary.Empty())
        return false;
    if (temporary.GetPath() != folder) {
        // The folder is missing and the name was made elsewhere.
        temporary.FileDelete();
        return false;
    }
    pFile->strTemporary = temporary.GetFullPath();
    pFile->strFinal = strFinal;
    return true;
}

// One signal as the host hands it over.
struct RegionPlan {
    SourceInfo info;
    long nFirst = 0;       // first sample of the file in the region
    long nCount = 0;       // samples in the region
    long nFirstSound = -1; // where the lead-in search heard the first sound, -1 if nowhere
    int64_t nTimeline = 0; // timeline sample of the region's first sample
    std::string strFile;   // the file handed over: the source itself or a region file
};

struct PresetTrial {
    TASPreset nPreset;
    bool bOrvo; // the alternative aligner (its results do not depend on the preset)
    int nStatus;
    double dDistance;
};

struct AlignReport {
    int nStatus = 0;
    std::string strMessage;
    std::string strWarning;
    std::vector<std::string> alignedFiles;
    std::string strPathFile;
    TASPreset nPreset = kTASPresetNormalFlexibility;
    bool bOrvo = false;
    bool bOrvoTried = false;          // the alternative aligner ran, alone or as a candidate
    std::vector<SyncPoint> waypoints; // those handed to the aligner, in seconds of the files
    double dDistance = -1.0;
    double dDistanceRatio = -1.0;
    std::vector<PresetTrial> trials;
    int64_t nStart = 0;
    int64_t nEnd = 0;
    long nAlignedLength = 0;
    long nPad = 0;
    int nSampleRate = 0;
    int nChannels = 0;
    long nEdits = 0;
    RegionPlan guide, dub;
    bool bRegionsKnown = false;
};

void Say(const AlignOptions& options, const char* pFormat, const std::string& strArgument)
{
    if (options.bVerbose && !options.bQuiet) {
        std::fprintf(stderr, "mirrin align: ");
        std::fprintf(stderr, pFormat, strArgument.c_str());
        std::fputc('\n', stderr);
    }
}

// Turns the user's range into samples of the file and checks it lies inside the file.
bool ResolveRange(const char* pWhich, const Range& range, const SourceInfo& info, RegionPlan* pPlan,
                  std::string* pError)
{
    const double dRate = info.nSampleRate;
    const double dLength = info.nSamples / dRate;
    if (range.dStart >= dLength || (range.dEnd > 0.0 && range.dEnd > dLength + 1e-9)) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "the %s range %.3f:%s lies outside the file (%.3f s long)",
                      pWhich, range.dStart,
                      range.dEnd > 0.0 ? std::to_string(range.dEnd).c_str() : "", dLength);
        *pError = buf;
        return false;
    }
    pPlan->nFirst = static_cast<long>(std::llround(range.dStart * dRate));
    const long nEnd =
        range.dEnd > 0.0
            ? std::min(info.nSamples, static_cast<long>(std::llround(range.dEnd * dRate)))
            : info.nSamples;
    pPlan->nCount = nEnd - pPlan->nFirst;
    return true;
}

// Finds where the region's first sound is (-1 when nothing stands out).
int FindRegionSound(const std::string& strPath, RegionPlan* pPlan)
{
    return FindFirstSoundSample(strPath, pPlan->nFirst, pPlan->nFirst + pPlan->nCount,
                                &pPlan->nFirstSound);
}

// Lets the region start nLead samples before its first sound, never earlier than it
// started.
void TrimLeadIn(long nLead, RegionPlan* pPlan)
{
    if (pPlan->nFirstSound < 0)
        return;
    const long nStart = std::max(pPlan->nFirst, pPlan->nFirstSound - nLead);
    pPlan->nCount -= nStart - pPlan->nFirst;
    pPlan->nFirst = nStart;
}

// Each region starts a quarter second before its first sound. A Dub that has less than
// that before its speech gets all it has, and the Guide no more than the Dub: more
// background before the Guide than before the Dub is what makes the search start the
// Dub too early, and the aligner absorbs only a small difference.
void TrimLeadIns(RegionPlan* pGuide, RegionPlan* pDub)
{
    const long nWanted = static_cast<long>(kLeadInSeconds * pDub->info.nSampleRate);
    long nDubLead = nWanted;
    if (pDub->nFirstSound >= 0)
        nDubLead = std::min(nWanted, pDub->nFirstSound - pDub->nFirst);
    TrimLeadIn(nWanted, pDub);
    TrimLeadIn(nDubLead, pGuide);
}

// Samples per analysis frame (10 ms) and whole frames in a region, as the plug-in's
// analysis counts them; the aligner takes at most 12000 frames of a signal.
int FrameSamples(const RegionPlan& plan)
{
    return std::max(1, plan.info.nSampleRate / 100);
}

int RegionFrames(const RegionPlan& plan)
{
    return static_cast<int>(std::min<long>(12000, plan.nCount / FrameSamples(plan)));
}

// The frame of the region that holds the file's second dSeconds; -1 outside the region.
int FrameOfSecond(const RegionPlan& plan, double dSeconds)
{
    // Far beyond any file: the sample number would not fit.
    if (dSeconds > static_cast<double>(plan.info.nSamples) / plan.info.nSampleRate + 1.0)
        return -1;
    const long nSample =
        static_cast<long>(std::llround(dSeconds * plan.info.nSampleRate)) - plan.nFirst;
    if (nSample < 0 || nSample >= plan.nCount)
        return -1;
    const int nFrame = static_cast<int>(nSample / FrameSamples(plan));
    return nFrame < RegionFrames(plan) ? nFrame : -1;
}

double SecondOfFrame(const RegionPlan& plan, int nFrame)
{
    return (plan.nFirst + static_cast<double>(nFrame) * FrameSamples(plan)) / plan.info.nSampleRate;
}

std::string SpanText(const RegionPlan& plan)
{
    return Seconds(plan.nFirst / static_cast<double>(plan.info.nSampleRate)) + "-" +
           Seconds((plan.nFirst + static_cast<double>(RegionFrames(plan)) * FrameSamples(plan)) /
                   plan.info.nSampleRate) +
           " s";
}

// The user's waypoints and protected stretches as the aligner's frames, relative to the
// aligned regions (whose starts the ranges and lead-in trimming moved). False with a
// message when one lies outside the regions or two waypoints fall in one frame.
bool ConvertConstraints(const AlignOptions& options, const RegionPlan& guide, const RegionPlan& dub,
                        TAS_host_overrides* pOverrides, std::string* pError)
{
    const std::string strHint = options.bKeepLeadIn
                                    ? std::string()
                                    : " (lead-in trimming moved their starts; --keep-lead-in keeps "
                                      "the audio before the first sound)";
    for (const SyncPoint& point : options.waypoints) {
        const int nGuide = FrameOfSecond(guide, point.dGuide);
        const int nDub = FrameOfSecond(dub, point.dDub);
        const std::string strPoint = Seconds(point.dGuide) + ":" + Seconds(point.dDub);
        if (nGuide < 0 || nDub < 0) {
            *pError = "the waypoint " + strPoint + " lies outside the aligned audio: Guide " +
                      SpanText(guide) + ", Dub " + SpanText(dub) + strHint;
            return false;
        }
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
        (dub.nFirst + static_cast<double>(RegionFrames(dub)) * FrameSamples(dub)) /
        dub.info.nSampleRate;
    const double dDubFileEnd = static_cast<double>(dub.info.nSamples) / dub.info.nSampleRate;
    for (const Range& span : options.protectedSpans) {
        const std::string strSpan =
            "the protected stretch " + Seconds(span.dStart) + ":" + Seconds(span.dEnd);
        if (span.dEnd > dDubFileEnd + 1e-9) {
            *pError = strSpan + " lies outside the Dub (" + Seconds(dDubFileEnd) + " s long)";
            return false;
        }
        if (span.dEnd <= dDubStart + 1e-9 || span.dStart >= dDubEnd - 1e-9) {
            *pError =
                strSpan + " lies outside the aligned Dub audio (" + SpanText(dub) + ")" + strHint;
            return false;
        }
        // What lies before or after the aligned Dub audio is not edited: only the rest counts.
        const int nFrameSamples = FrameSamples(dub);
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
        pOverrides->m_vProtected.emplace_back(nFirstFrame, std::max(nEndFrame, nFirstFrame + 1));
    }
    return true;
}

// The waypoints the generator finds at matching voiced blocks of the two region files,
// kept only while they increase on both axes. Returns the generator's status.
int AddAutomaticWaypoints(const RegionPlan& guide, const RegionPlan& dub,
                          TAS_host_overrides* pOverrides)
{
    TAS_parameter_block block{};
    LoadTasPreset(kTASPresetNormalFlexibility, &block);
    COrvoWaypoints found;
    CFileName dubName(dub.strFile), guideName(guide.strFile);
    const int nStatus = TasGenerateWaypoints(&block, &dubName, &guideName, 0, 0, RegionFrames(dub),
                                             RegionFrames(guide), nullptr, &found);
    if (nStatus != 0)
        return nStatus;
    std::vector<COrvoWaypoint> points;
    for (unsigned i = 0; i < found.GetCount(); ++i) {
        int nDub = -1, nGuide = -1;
        found.GetRawWaypoint(i, &nDub, &nGuide);
        if (nDub >= 0 && nGuide >= 0 && nDub < RegionFrames(dub) && nGuide < RegionFrames(guide))
            points.push_back(COrvoWaypoint{nGuide, nDub});
    }
    std::stable_sort(
        points.begin(), points.end(),
        [](const COrvoWaypoint& a, const COrvoWaypoint& b) { return a.m_nGuide < b.m_nGuide; });
    pOverrides->m_vWaypoints.clear();
    for (const COrvoWaypoint& point : points) {
        if (pOverrides->m_vWaypoints.empty() ||
            (point.m_nGuide > pOverrides->m_vWaypoints.back().m_nGuide &&
             point.m_nDub > pOverrides->m_vWaypoints.back().m_nDub))
            pOverrides->m_vWaypoints.push_back(point);
    }
    return 0;
}

std::string FormatNumber(double d)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", d);
    return buf;
}

// Fills the JSON report's and the text report's description of a region.
std::string RegionJson(const RegionPlan& plan)
{
    const double dRate = plan.info.nSampleRate > 0 ? plan.info.nSampleRate : 1.0;
    CJsonObject json;
    json.Add("start", plan.nFirst / dRate).Add("end", (plan.nFirst + plan.nCount) / dRate);
    json.Add("first_sound", plan.nFirstSound >= 0 ? plan.nFirstSound / dRate : -1.0);
    return json.Str();
}

void PrintReport(const AlignOptions& options, const AlignReport& report)
{
    const double dRate = report.nSampleRate > 0 ? report.nSampleRate : 1.0;
    if (options.bJson) {
        CJsonObject json;
        json.Add("status", report.nStatus)
            .Add("message", report.strMessage)
            .Add("warning", report.strWarning)
            .Add("preset", static_cast<int>(report.nPreset))
            .Add("preset_name", GetTASPresetName(report.nPreset))
            .Add("preset_choice", options.bAutoPreset ? "auto" : "fixed")
            .Add("aligner", report.bOrvo ? "orvo" : "itwp")
            .Raw("orvo_beam", report.bOrvoTried ? FormatNumber(options.fOrvoBeam) : "null")
            .Add("distance", report.dDistance)
            .Add("distance_ratio", report.dDistanceRatio);
        std::string strTrials = "{";
        for (size_t i = 0; i < report.trials.size(); ++i) {
            const PresetTrial& trial = report.trials[i];
            const std::string strKey =
                trial.bOrvo ? "orvo" : std::to_string(static_cast<int>(trial.nPreset));
            char buf[96];
            if (trial.nStatus == 0)
                std::snprintf(buf, sizeof buf, "%s\"%s\": %.4g", i ? ", " : "", strKey.c_str(),
                              trial.dDistance);
            else
                std::snprintf(buf, sizeof buf, "%s\"%s\": null", i ? ", " : "", strKey.c_str());
            strTrials += buf;
        }
        strTrials += "}";
        std::string strWaypoints = "[";
        for (size_t i = 0; i < report.waypoints.size(); ++i) {
            CJsonObject point;
            point.Add("guide", report.waypoints[i].dGuide).Add("dub", report.waypoints[i].dDub);
            strWaypoints += (i ? ", " : "") + point.Str();
        }
        strWaypoints += "]";
        std::string strProtected = "[";
        for (size_t i = 0; i < options.protectedSpans.size(); ++i) {
            CJsonObject span;
            span.Add("start", options.protectedSpans[i].dStart)
                .Add("end", options.protectedSpans[i].dEnd);
            strProtected += (i ? ", " : "") + span.Str();
        }
        strProtected += "]";
        json.Raw("preset_distances", strTrials)
            .Raw("waypoints", strWaypoints)
            .Raw("protected", strProtected)
            .Add("guide", options.strGuide)
            .Add("dub", options.strDub)
            .Add("aligned_files", report.alignedFiles)
            .Add("channels", report.nChannels)
            .Add("sample_rate", report.nSampleRate)
            .Add("start", static_cast<long long>(report.nStart))
            .Add("end", static_cast<long long>(report.nEnd))
            .Add("start_seconds", report.nStart / dRate)
            .Add("end_seconds", report.nEnd / dRate)
            .Add("aligned_length", report.nAlignedLength)
            .Add("padding", report.nPad)
            .Add("edits", report.nEdits);
        if (report.bRegionsKnown)
            json.Raw("guide_region", RegionJson(report.guide))
                .Raw("dub_region", RegionJson(report.dub));
        if (!report.strPathFile.empty())
            json.Add("path_file", report.strPathFile);
        std::printf("%s\n", json.Str().c_str());
        return;
    }
    if (options.bQuiet || report.nStatus != 0)
        return;
    for (const std::string& strFile : report.alignedFiles)
        std::printf("aligned audio: %s\n", strFile.c_str());
    if (!report.strPathFile.empty())
        std::printf("warping path:  %s\n", report.strPathFile.c_str());
    const bool bChosen = options.bAutoPreset && !report.trials.empty();
    if (report.bOrvo)
        std::printf("aligner:       alternative (orvo), beam %g, %zu waypoint(s), %zu protected "
                    "stretch(es)%s\n",
                    static_cast<double>(options.fOrvoBeam), report.waypoints.size(),
                    options.protectedSpans.size(), bChosen ? " (chosen automatically)" : "");
    else
        std::printf("preset:        %d \"%s\"%s\n", static_cast<int>(report.nPreset),
                    GetTASPresetName(report.nPreset), bChosen ? " (chosen automatically)" : "");
    if (bChosen && options.bVerbose) {
        for (const PresetTrial& trial : report.trials) {
            const std::string strName =
                trial.bOrvo ? std::string("alternative aligner")
                            : "preset " + std::to_string(static_cast<int>(trial.nPreset));
            if (trial.nStatus == 0)
                std::printf("  %s: distance %.2f\n", strName.c_str(), trial.dDistance);
            else
                std::printf("  %s: failed with status %d\n", strName.c_str(), trial.nStatus);
        }
    }
    std::printf("channels:      %d at %d Hz, 24-bit\n", report.nChannels, report.nSampleRate);
    std::printf(
        "on the Guide's timeline: starts at sample %lld (%.3f s), ends at sample %lld (%.3f s)\n",
        static_cast<long long>(report.nStart), report.nStart / dRate,
        static_cast<long long>(report.nEnd), report.nEnd / dRate);
    std::printf("aligned length: %ld samples (%.3f s)%s\n", report.nAlignedLength,
                report.nAlignedLength / dRate,
                report.nPad > 0
                    ? (", after " + std::to_string(report.nPad) + " samples of padding").c_str()
                    : "");
    if (report.bRegionsKnown) {
        const double dG = report.guide.info.nSampleRate, dD = report.dub.info.nSampleRate;
        std::printf("aligned spans: Guide %.3f-%.3f s, Dub %.3f-%.3f s of their files\n",
                    report.guide.nFirst / dG, (report.guide.nFirst + report.guide.nCount) / dG,
                    report.dub.nFirst / dD, (report.dub.nFirst + report.dub.nCount) / dD);
    }
}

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

// Runs the host's requests and copies the output out; fills the report. Returns the
// status (0 on success), or -1 for a usage error already printed.
// The job's progress on the one progress object. The plug-in's own stages (its
// alignment, its edit) start and stop inside it, so one bar covers the whole job; it is
// drawn on stderr only when that is a terminal (and not with --quiet).
class CJobProgress {
public:
    CJobProgress() { AppProgress.Start(true, true, false); }
    ~CJobProgress() { AppProgress.Stop(); }
    CJobProgress(const CJobProgress&) = delete;
    CJobProgress& operator=(const CJobProgress&) = delete;

    void Step(const char* pTitle)
    {
        m_nDone = std::min(m_nDone + 1, kSteps - 1);
        // A nested stage leaves the step count unknown when it stops.
        AppProgress.SetSteps(kSteps);
        AppProgress.SetTitle(pTitle);
        AppProgress.IsCancel(m_nDone);
    }

private:
    // Reading, two analyses, six candidates, the chosen one again, editing, writing.
    static const int kSteps = 12;
    int m_nDone = 0;
};

int RunSession(const AlignOptions& options, CReportingAlertSink* pSink, AlignReport* pReport,
               std::vector<OutputFile>* pOutputs)
{
    RegionPlan& guide = pReport->guide;
    RegionPlan& dub = pReport->dub;
    std::string strError;

    // What the files hold, before anything is handed over.
    struct {
        const std::string* pPath;
        RegionPlan* pPlan;
    } sources[2] = {{&options.strGuide, &guide}, {&options.strDub, &dub}};
    for (auto& source : sources) {
        const int nStatus = ReadSourceInfo(*source.pPath, &source.pPlan->info);
        if (nStatus != 0) {
            std::string strWhy;
            CFileName(*source.pPath).CanFileBeOpened(&strWhy);
            pReport->strMessage =
                strWhy.empty() ? *source.pPath + " is not a WAVE file that can be read" : strWhy;
            return nStatus;
        }
    }
    const int nRate = guide.info.nSampleRate;
    pReport->nSampleRate = nRate;
    if (dub.info.nSampleRate != nRate) {
        pReport->strMessage = "the Guide (" + std::to_string(nRate) + " Hz) and the Dub (" +
                              std::to_string(dub.info.nSampleRate) +
                              " Hz) must have the same sample rate; convert one of them first";
        return kStatusSystemError;
    }
    if (!FindLowPassTable(nRate)) {
        pReport->strMessage =
            "the sample rate " + std::to_string(nRate) +
            " Hz is not supported for editing (supported: 22050, 24000, 32000, 44100, 48000, "
            "88200, 96000, 176400 and 192000 Hz)";
        return kStatusUnsupportedEditRate;
    }
    if (!ResolveRange("Guide", options.guideRange, guide.info, &guide, &strError) ||
        !ResolveRange("Dub", options.dubRange, dub.info, &dub, &strError)) {
        std::fprintf(stderr, "mirrin align: %s\n", strError.c_str());
        return -1;
    }
    if (!options.bKeepLeadIn) {
        for (auto& source : sources) {
            const int nStatus = FindRegionSound(*source.pPath, source.pPlan);
            if (nStatus != 0) {
                pReport->strMessage = "cannot read " + *source.pPath;
                return nStatus;
            }
        }
        TrimLeadIns(&guide, &dub);
    }
    // Constraints outside the audio handed over are refused before anything is analysed.
    TAS_host_overrides orvo;
    orvo.m_nUseOrvo = 1;
    orvo.m_fOrvoBeam = options.fOrvoBeam;
    if (!ConvertConstraints(options, guide, dub, &orvo, &strError)) {
        std::fprintf(stderr, "mirrin align: %s\n", strError.c_str());
        return -1;
    }
    guide.nTimeline = static_cast<int64_t>(std::llround(options.dGuideAt * nRate)) + guide.nFirst;
    dub.nTimeline = static_cast<int64_t>(std::llround(options.dDubAt * nRate)) + dub.nFirst;
    pReport->bRegionsKnown = true;

    // A workstation hands every region over in the session's one format: the analysis
    // measures levels on each file's own integer scale, so a 16-bit Dub against a 24-bit
    // Guide would look 48 dB quieter. Files that match go as they are.
    CJobProgress progress;
    progress.Step("Reading");
    CScratchFolder scratch;
    if (!scratch.IsValid()) {
        pReport->strMessage = "cannot make a folder in the temporary folder";
        return kStatusSystemError;
    }
    const bool bSameScale = guide.info.nRangeBits == dub.info.nRangeBits;
    const int nTargetBits = bSameScale ? 0 : 24;
    struct {
        const std::string* pPath;
        RegionPlan* pPlan;
        int nChannels;
        const char* pName;
    } handovers[2] = {{&options.strGuide, &guide, 1, "guide.wav"},
                      {&options.strDub, &dub, std::min(2, dub.info.nChannels), "dub.wav"}};
    for (auto& h : handovers) {
        const bool bWhole = h.pPlan->nFirst == 0 && h.pPlan->nCount == h.pPlan->info.nSamples;
        if (bWhole && bSameScale) {
            h.pPlan->strFile = *h.pPath;
            continue;
        }
        h.pPlan->strFile = scratch.File(h.pName);
        Say(options, "writing the region file %s", h.pPlan->strFile);
        const int nStatus =
            WriteRegionFile(*h.pPath, h.pPlan->info, h.pPlan->nFirst, h.pPlan->nCount, h.nChannels,
                            nTargetBits, h.pPlan->strFile);
        if (nStatus != 0) {
            pReport->strMessage =
                "cannot write a region file of " + *h.pPath + " in the temporary folder";
            return nStatus;
        }
    }

    if (options.bAutoWaypoints) {
        Say(options, "looking for sync points%s", "");
        const int nStatus = AddAutomaticWaypoints(guide, dub, &orvo);
        if (nStatus != 0) {
            pReport->strMessage = "cannot find sync points in the Guide and the Dub";
            return nStatus;
        }
    }
    // A sync point the user sets must hold exactly: as a mere pull the aligner's cost of a
    // few frames' distance is smaller than that of bending the path, and it would not move.
    // Found ones only pull: the generator places them at block edges to within a few
    // frames and now and then pairs the wrong blocks, and pinned there the search fails.
    if (!orvo.m_vWaypoints.empty() && !options.bAutoWaypoints)
        orvo.m_nHardConstraints = 1;
    for (const COrvoWaypoint& point : orvo.m_vWaypoints)
        pReport->waypoints.push_back(
            SyncPoint{SecondOfFrame(guide, point.m_nGuide), SecondOfFrame(dub, point.m_nDub)});

    CHostSession session;
    // The Dub goes first: nothing renders until both are there, so the one edit happens
    // after the preset is settled.
    Say(options, "analysing the Dub %s", options.strDub);
    progress.Step("Analysing the Dub");
    int nStatus = session.Analyse(false, dub.strFile, dub.nTimeline);
    if (nStatus == 0) {
        Say(options, "analysing the Guide %s", options.strGuide);
        progress.Step("Analysing the Guide");
        nStatus = session.Analyse(true, guide.strFile, guide.nTimeline);
    }
    if (nStatus != 0)
        return nStatus;

    // The frame-level search runs unless the user asked for the alternative aligner alone
    // or gave constraints that only it honours; the alternative aligner runs unless the
    // user asked for the frame-level search, or a preset without --aligner orvo.
    const bool bItwp = options.nAligner != kAlignerOrvo && !options.HasConstraints();
    const bool bOrvo = options.nAligner == kAlignerOrvo || options.HasConstraints() ||
                       (options.nAligner == kAlignerBoth && options.bAutoPreset);
    TAS_host_overrides itwp;
    itwp.m_nUseOrvo = 0;
    SessionLevels levels;
    levels.Read(&session);
    std::vector<int> path;
    if (options.bAutoPreset && bItwp) {
        // Trying presets must not alert the user about each one that fails; the best one
        // is aligned again below, and its alerts shown.
        const TASPreset presets[] = {kTASPresetMaxCompression, 2, kTASPresetNormalFlexibility, 4,
                                     kTASPresetMaxExpansion};
        pSink->m_bMuted = true;
        session.SetAlignerOverrides(&itwp);
        for (TASPreset nTry : presets) {
            Say(options, "aligning with preset %s", std::to_string(static_cast<int>(nTry)));
            progress.Step("Aligning");
            PresetTrial trial{nTry, false, session.AlignWithPreset(nTry, &path), -1.0};
            if (trial.nStatus == 0)
                trial.dDistance = levels.Measure(path).dDistance;
            pReport->trials.push_back(trial);
        }
        if (bOrvo) {
            // Its result does not depend on the preset; the view keeps the default one.
            Say(options, "aligning with the alternative aligner%s", "");
            progress.Step("Aligning");
            session.SetAlignerOverrides(&orvo);
            pReport->bOrvoTried = true;
            PresetTrial trial{kTASPresetNormalFlexibility, true,
                              session.AlignWithPreset(kTASPresetNormalFlexibility, &path), -1.0};
            if (trial.nStatus == 0)
                trial.dDistance = levels.Measure(path).dDistance;
            pReport->trials.push_back(trial);
        }
        pSink->m_bMuted = false;
        pSink->Forget();
        const PresetTrial* pBest = nullptr;
        for (const PresetTrial& trial : pReport->trials) {
            if (trial.nStatus == 0 && trial.dDistance >= 0.0 &&
                (!pBest || trial.dDistance < pBest->dDistance))
                pBest = &trial;
        }
        pReport->nPreset = pBest ? pBest->nPreset : kTASPresetNormalFlexibility;
        pReport->bOrvo = pBest && pBest->bOrvo;
        // Again with the winner (or, when all failed, so that its alert is shown): the
        // one edit below follows this path.
        session.SetAlignerOverrides(pReport->bOrvo ? &orvo : &itwp);
        nStatus = session.AlignWithPreset(pReport->nPreset, &path);
        if (nStatus != 0)
            return nStatus;
    } else {
        pReport->nPreset = options.bAutoPreset ? kTASPresetNormalFlexibility : options.nPreset;
        pReport->bOrvo = bOrvo;
        pReport->bOrvoTried = bOrvo;
        if (bOrvo)
            session.SetAlignerOverrides(&orvo);
        session.SetPreset(pReport->nPreset);
    }

    Say(options, "editing the Dub%s", "");
    progress.Step("Editing Audio");
    HostRenderResult result;
    nStatus = session.Render(&result);
    pReport->nEdits = session.GetProcess()->GetEditCount();
    if (nStatus != 0)
        return nStatus;

    // The measure of the path that was edited.
    std::vector<int> editedPath;
    session.GetPath(&editedPath);
    const PathDistance measure = levels.Measure(editedPath);
    pReport->dDistance = measure.dDistance;
    pReport->dDistanceRatio = measure.Ratio();
    if (pReport->dDistanceRatio > kSuspectRatio) {
        char buf[512];
        std::snprintf(
            buf, sizeof buf,
            "the Dub matches the Guide poorly in places (distance %.1f, %.0f%% of a misplaced "
            "path's): the "
            "timing may be wrong there. A narrower selection (--guide-range, --dub-range) or the "
            "alternative aligner (--aligner orvo) may help.",
            pReport->dDistance, 100.0 * pReport->dDistanceRatio);
        pReport->strWarning = buf;
    }

    const std::vector<std::string> files = session.GetAudioFiles();
    if (files.empty()) {
        pReport->strMessage = "the plug-in handed over no Aligned file";
        return kStatusSystemError;
    }
    pReport->nStart = result.m_nStart;
    pReport->nEnd = result.m_nEnd;
    pReport->nAlignedLength = session.GetProcess()->GetAlignedLength();
    pReport->nChannels = static_cast<int>(files.size());
    // The Aligned audio belongs at the Guide region's start; padding it with the part of
    // the Guide file before that makes it line up with the Guide file sample for sample.
    pReport->nPad = options.bPad ? guide.nFirst : 0;

    const std::string strBase =
        options.strOutputName.empty() ? BaseName(options.strDub) : options.strOutputName;
    std::vector<std::vector<std::string>> groups;
    std::vector<std::string> names;
    if (options.bMonoFiles) {
        for (size_t i = 0; i < files.size(); ++i) {
            groups.push_back({files[i]});
            names.push_back(strBase + ".aligned." + std::to_string(i + 1) + ".wav");
        }
    } else {
        groups.push_back(files);
        names.push_back(strBase + ".aligned.wav");
    }
    for (size_t i = 0; nStatus == 0 && i < groups.size(); ++i) {
        OutputFile output;
        if (!MakeTemporaryBeside(JoinPath(options.strOut, names[i]), &output)) {
            pReport->strMessage = "cannot write in " + options.strOut;
            return kStatusSystemError;
        }
        pOutputs->push_back(output);
        nStatus = WritePaddedInterleaved(groups[i], pReport->nPad, output.strTemporary);
        if (nStatus != 0)
            pReport->strMessage = "cannot write " + output.strFinal;
    }
    if (nStatus == 0 && !options.strPathOut.empty()) {
        OutputFile output;
        if (!MakeTemporaryBeside(options.strPathOut, &output)) {
            pReport->strMessage = "cannot write " + options.strPathOut;
            return kStatusSystemError;
        }
        pOutputs->push_back(output);
        nStatus = session.SavePath(output.strTemporary);
        if (nStatus != 0)
            pReport->strMessage = "cannot write the warping path to " + options.strPathOut;
    }
    return nStatus;
}

int RunAlign(int argc, char** argv)
{
    AlignOptions options;
    bool bHelp = false;
    if (const int nUsage = ParseOptions(argc, argv, &options, &bHelp))
        return nUsage;
    if (bHelp) {
        std::fputs(kAlignHelp, stdout);
        return kExitOK;
    }

    CReportingAlertSink sink;
    CScopedAlertSink scopedSink(&sink);
    ProgressWindowFactory previousFactory;
    if (options.bQuiet)
        previousFactory = SetProgressWindowFactory(&MakeSilentWindow);

    // The output folder is made when missing, with any missing folders above it, and
    // those it made are removed again if the run fails.
    std::vector<std::string> madeFolders;
    AlignReport report;
    const CDiskPath outFolder(options.strOut);
    if (!outFolder.Exists()) {
        if (!MakeFolders(options.strOut, &madeFolders, &report.strMessage))
            report.nStatus = kStatusCannotMakeFolder;
    } else {
        struct stat info;
        if (stat(options.strOut.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            report.nStatus = kStatusNameIsFolder;
            report.strMessage = options.strOut + " is not a folder";
        }
    }

    std::vector<OutputFile> outputs;
    if (report.nStatus == 0)
        report.nStatus = RunSession(options, &sink, &report, &outputs);
    const bool bUsage = report.nStatus == -1;

    size_t nRenamed = 0;
    const mode_t nMask = umask(0);
    umask(nMask);
    if (report.nStatus == 0) {
        for (const OutputFile& output : outputs) {
            // Temporary names are made private; the results get the usual permissions.
            chmod(output.strTemporary.c_str(), 0666 & ~nMask);
            if (std::rename(output.strTemporary.c_str(), output.strFinal.c_str()) == 0) {
                ++nRenamed;
            } else {
                report.nStatus = kStatusSystemError;
                report.strMessage =
                    "cannot rename " + output.strTemporary + " to " + output.strFinal;
                break;
            }
        }
    }
    if (report.nStatus == 0) {
        for (size_t i = 0; i + (options.strPathOut.empty() ? 0 : 1) < outputs.size(); ++i)
            report.alignedFiles.push_back(outputs[i].strFinal);
        if (!options.strPathOut.empty())
            report.strPathFile = options.strPathOut;
        if (!report.strWarning.empty() && !options.bQuiet)
            std::fprintf(stderr, "mirrin align: warning: %s\n", report.strWarning.c_str());
    } else {
        // Nothing partial stays behind: neither the outputs of this run nor a folder made
        // for them.
        for (size_t i = 0; i < outputs.size(); ++i)
            std::remove(i < nRenamed ? outputs[i].strFinal.c_str()
                                     : outputs[i].strTemporary.c_str());
        for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it)
            CDiskPath(*it).DirDelete();
        if (!bUsage) {
            std::string strTitle, strText;
            if (report.strMessage.empty()) {
                if (sink.m_bHave)
                    report.strMessage = sink.m_strText;
                else if (FormatStatusAlert(report.nStatus, &strTitle, &strText))
                    report.strMessage = strText;
            }
            if (!sink.m_bHave || report.strMessage != sink.m_strText) {
                // An alert the plug-in did not show itself: title and text, as it would.
                if (!sink.m_bHave && FormatStatusAlert(report.nStatus, &strTitle, &strText))
                    std::fprintf(stderr, "%s\n", strTitle.c_str());
                std::fprintf(stderr, "mirrin align: %s\n", report.strMessage.c_str());
            }
            if (report.nStatus == kStatusNoPath && !report.waypoints.empty())
                std::fprintf(
                    stderr,
                    "mirrin align: the search gave up the paths through a waypoint far from where "
                    "the audio leads it; a wider --orvo-beam (e.g. 100000) searches further\n");
            std::fprintf(stderr, "mirrin align: failed with status %d\n", report.nStatus);
        }
    }

    if (bUsage) {
        if (options.bQuiet)
            SetProgressWindowFactory(previousFactory);
        return kExitUsage;
    }
    PrintReport(options, report);
    if (options.bQuiet)
        SetProgressWindowFactory(previousFactory);
    return report.nStatus == 0 ? kExitOK : kExitFailure;
}

} // namespace

MIRRIN_COMMAND("align", "make the Dub follow the timing of the Guide", RunAlign);
