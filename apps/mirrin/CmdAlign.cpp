// mirrin align GUIDE.wav DUB.wav --out DIR: one alignment from the command line.
//
// The host library does the work a workstation does around the plug-in (regions, lead-in,
// the automatic choice among the aligners, the outputs, all or nothing); this file turns
// the command line into its request and its result into words, JSON and an exit code.
#include "Command.h"

#include "foundation/Status.h"
#include "host/AlignJob.h"
#include "host/AlignReport.h"
#include "host/RegionPlan.h"
#include "platform/ProgressWindow.h"
#include "platform/UsrError.h"
#include "platform/posix/PosixFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace mirrin_cli;
using namespace mirrin_host;

namespace {

// Printed for --help and after every usage error. Its exit codes match the ones RunAlign returns.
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
    "  --keep-tail            keep all of the Dub after the aligned line, played as it is;\n"
    "                         by default the result ends with the Guide's line plus the\n"
    "                         Dub's own decay (at most 0.5 s), and Dub sound left out is\n"
    "                         reported\n"
    "  --no-pad               write the Aligned audio alone, starting where the Guide's\n"
    "                         selection starts, instead of padding it to the file's start\n"
    "  --mono-files           one mono file per Dub channel (NAME.aligned.1.wav, ...)\n"
    "                         instead of one file NAME.aligned.wav with the Dub's channels\n"
    "  --output-name NAME     base name of the output files (default: the Dub's name)\n"
    "  -y, --overwrite        replace output files that already exist (by default an\n"
    "                         existing file is left alone and the run refused)\n"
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
    "  --view-out FILE.png    also draw the window's view of the result (the Guide, Dub\n"
    "                         and Aligned traces) into a PNG picture\n"
    "  --map-out FILE.csv     also write the time map: guide_seconds,dub_seconds for every\n"
    "                         10 ms of the line, in seconds of the two files\n"
    "  --compare-out FILE.wav also write a stereo file with the Guide on the left and the\n"
    "                         Aligned audio on the right, on one timeline, to listen to\n"
    "  --json                 one JSON object on stdout (status, message, aligner,\n"
    "                         preset, aligned_files, start, end, aligned_length, ...)\n"
    "  --quiet                no progress bar and no text report\n"
    "  --verbose              say what each step does\n"
    "\n"
    "The report gives where the Aligned audio belongs on the Guide's timeline. A Dub of\n"
    "one or two channels is edited; each region must be 0.25 s to 120 s long. Outputs\n"
    "never replace an input, and a failed run leaves nothing behind.\n"
    "Exit codes: 0 success, 1 alignment or file failure (the alert on stderr),\n"
    "2 usage error.\n"
    "\n"
    "example:\n"
    "  mirrin align examples/pair1/guide.wav examples/pair1/dub.wav --out aligned\n"
    "  mirrin align guide.wav take3.wav --out aligned --preset 4 --dub-range 12.5:40\n"
    "  mirrin align guide.wav take3.wav --out aligned --aligner orvo --waypoint 3.2:3.9\n";

// The request and how the command shows its result.
struct CommandOptions {
    // Filled by ParseOptions and passed unchanged to RunAlignJob. The three flags only change how
    // the result is shown.
    AlignRequest request;
    bool bJson = false;
    bool bQuiet = false;
    bool bVerbose = false;
};

// Set when --json is among the arguments, so that a usage error is reported as JSON too.
bool s_bJsonUsage = false;

// The message and the help always go to stderr. With --json anywhere on the line, a refusal object
// also goes to stdout. The non-zero return is what ParseOptions passes back as the exit code.
int Usage(const std::string& strWhat)
{
    std::fprintf(stderr, "mirrin align: %s\n\n%s", strWhat.c_str(), kAlignHelp);
    if (s_bJsonUsage)
        std::printf("%s\n", RefusedRequestJson(strWhat).c_str());
    return kExitUsage;
}

bool ParseSeconds(const std::string& strText, double* pValue)
{
    // An empty string is rejected here, because strtod on it would leave pEnd at a terminating
    // zero and look like success.
    if (strText.empty())
        return false;
    char* pEnd = nullptr;
    const double d = std::strtod(strText.c_str(), &pEnd);
    // The whole text must be a finite number: "1.5s", "inf" and "nan" fail. Negative values pass,
    // and callers check the sign.
    if (*pEnd || !std::isfinite(d))
        return false;
    *pValue = d;
    return true;
}

bool ParseRange(const std::string& strText, TimeRange* pRange)
{
    // The text is split at the first colon. "2.5:" sets only the start and ":10" only the end;
    // each missing side keeps TimeRange's default.
    const size_t nColon = strText.find(':');
    if (nColon == std::string::npos)
        return false;
    const std::string strStart = strText.substr(0, nColon);
    const std::string strEnd = strText.substr(nColon + 1);
    TimeRange range;
    if (!strStart.empty() && !ParseSeconds(strStart, &range.dStart))
        return false;
    if (!strEnd.empty() && !ParseSeconds(strEnd, &range.dEnd))
        return false;
    // A negative start fails, and an end that is given must exceed the start, so "5:5" and "6:5"
    // are refused.
    if (range.dStart < 0.0 || (!strEnd.empty() && range.dEnd <= range.dStart))
        return false;
    *pRange = range;
    return true;
}

// "G:D" in seconds, both given and not negative.
bool ParseSyncPoint(const std::string& strText, SyncPoint* pPoint)
{
    // Both sides are required, because ParseSeconds rejects an empty string. "3.2:3.9" gives Guide
    // 3.2 s and Dub 3.9 s.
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

// Returns 0 on success or after --help, which sets *pHelp; otherwise it returns Usage's exit code.
// An option that takes a value consumes the next argument even when it starts with '-', so "--out
// --json" names a folder "--json".
int ParseOptions(int argc, char** argv, CommandOptions* pCommand, bool* pHelp)
{
    AlignRequest* pOptions = &pCommand->request;
    bool bBeamGiven = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        const bool bTakesValue =
            strArg == "--out" || strArg == "--path-out" || strArg == "--output-name" ||
            strArg == "--preset" || strArg == "--guide-range" || strArg == "--dub-range" ||
            strArg == "--guide-at" || strArg == "--dub-at" || strArg == "--aligner" ||
            strArg == "--waypoint" || strArg == "--protect" || strArg == "--orvo-beam" ||
            strArg == "--view-out" || strArg == "--map-out" || strArg == "--compare-out";
        std::string strValue;
        if (bTakesValue) {
            // A value option that is last, or followed by an empty argument, is a usage error.
            if (i + 1 >= argc || !*argv[i + 1])
                return Usage(strArg + " needs a value");
            strValue = argv[++i];
        }
        // --help returns at once, so it wins over anything after it. An error in an earlier
        // argument has already returned.
        if (strArg == "--help" || strArg == "-h") {
            *pHelp = true;
            return 0;
        } else if (strArg == "--out") {
            pOptions->strOutFolder = strValue;
        } else if (strArg == "--path-out") {
            pOptions->strPathOut = strValue;
        } else if (strArg == "--output-name") {
            // Only '/' is checked, so the name cannot lead out of the --out folder through a path.
            if (strValue.find('/') != std::string::npos)
                return Usage("--output-name takes a file name, not a path: " + strValue);
            pOptions->strOutputName = strValue;
        } else if (strArg == "--preset") {
            if (strValue == "auto") {
                pOptions->bAutoPreset = true;
            } else {
                char* pEnd = nullptr;
                const long nPreset = std::strtol(strValue.c_str(), &pEnd, 10);
                // Trailing characters fail ("3x"). The bounds come from the preset constants, and
                // the help describes them as 1 to 5.
                if (*pEnd || nPreset < kTASPresetMaxCompression || nPreset > kTASPresetMaxExpansion)
                    return Usage("--preset takes a number from 1 to 5 or 'auto', not '" + strValue +
                                 "'");
                pOptions->nPreset = static_cast<TASPreset>(nPreset);
                pOptions->bAutoPreset = false;
            }
        } else if (strArg == "--guide-range" || strArg == "--dub-range") {
            TimeRange* pRange =
                strArg == "--guide-range" ? &pOptions->guideRange : &pOptions->dubRange;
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
            TimeRange span;
            // Unlike --guide-range, both ends are required here, so the open forms "2:" and ":4"
            // are refused before ParseRange.
            if (strValue.find(':') == 0 || strValue.back() == ':' || !ParseRange(strValue, &span))
                return Usage("--protect takes START:END in Dub seconds with START < END, not '" +
                             strValue + "'");
            pOptions->protectedSpans.push_back(span);
        } else if (strArg == "--auto-waypoints") {
            pOptions->bAutoWaypoints = true;
        } else if (strArg == "--orvo-beam") {
            double dBeam = 0.0;
            // The width is read with the same number parser as seconds and must lie in (0, 1e8].
            if (!ParseSeconds(strValue, &dBeam) || dBeam <= 0.0 || dBeam > 1e8)
                return Usage("--orvo-beam takes a width above 0 (up to 1e8), not '" + strValue +
                             "'");
            pOptions->fOrvoBeam = static_cast<float>(dBeam);
            bBeamGiven = true;
        } else if (strArg == "--keep-lead-in") {
            pOptions->bKeepLeadIn = true;
        } else if (strArg == "--no-pad") {
            pOptions->bPad = false;
        } else if (strArg == "--view-out") {
            pOptions->strViewOut = strValue;
        } else if (strArg == "--map-out") {
            pOptions->strMapOut = strValue;
        } else if (strArg == "--compare-out") {
            pOptions->strCompareOut = strValue;
        } else if (strArg == "--keep-tail") {
            pOptions->bKeepTail = true;
        } else if (strArg == "--overwrite" || strArg == "-y") {
            pOptions->bOverwrite = true;
        } else if (strArg == "--mono-files") {
            pOptions->bMonoFiles = true;
        } else if (strArg == "--json") {
            pCommand->bJson = true;
        } else if (strArg == "--quiet") {
            pCommand->bQuiet = true;
        } else if (strArg == "--verbose") {
            pCommand->bVerbose = true;
        } else if (strArg.size() > 1 && strArg[0] == '-') {
            return Usage("unknown option " + strArg);
        } else {
            positional.push_back(strArg);
        }
    }
    // Exactly two files are needed, in the order Guide then Dub.
    if (positional.size() != 2)
        return Usage(positional.size() < 2 ? "needs a GUIDE and a DUB file"
                                           : "takes one GUIDE and one DUB file");
    if (pOptions->strOutFolder.empty())
        return Usage("needs --out DIR");
    if (pOptions->bAutoWaypoints && !pOptions->waypoints.empty())
        return Usage(
            "--auto-waypoints finds its own sync points, which only pull the path; it cannot be "
            "combined with --waypoint, which pins it");
    // Refuses constraints, as HasConstraints reports them, and an explicit beam when only the
    // frame-level search is asked for.
    if (pOptions->nAligner == kAlignerItwp && (pOptions->HasConstraints() || bBeamGiven))
        return Usage(
            "--waypoint, --protect, --auto-waypoints and --orvo-beam hold only for the alternative "
            "aligner, not with --aligner itwp");
    // Sync points in Guide order must also follow each other in the Dub: a path cannot go back.
    std::stable_sort(pOptions->waypoints.begin(), pOptions->waypoints.end(),
                     [](const SyncPoint& a, const SyncPoint& b) { return a.dGuide < b.dGuide; });
    // After the sort, neighbours must rise strictly on both axes. Equal Guide seconds fail, and so
    // do 3.2:3.9 followed by 5:3.5, because the Dub goes back.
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

void PrintText(const CommandOptions& command, const AlignResult& result)
{
    const AlignRequest& request = command.request;
    // A rate of 1.0 stands in when the result has no sample rate, so the seconds below never
    // divide by zero.
    const double dRate = result.nSampleRate > 0 ? result.nSampleRate : 1.0;
    for (const std::string& strFile : result.alignedFiles)
        std::printf("aligned audio: %s\n", strFile.c_str());
    if (!result.strPathFile.empty())
        std::printf("warping path:  %s\n", result.strPathFile.c_str());
    if (!result.strViewFile.empty())
        std::printf("view picture:  %s\n", result.strViewFile.c_str());
    if (!result.strMapFile.empty())
        std::printf("time map:      %s\n", result.strMapFile.c_str());
    if (!result.strCompareFile.empty())
        std::printf("comparison:    %s\n", result.strCompareFile.c_str());
    // "Chosen automatically" is shown only when auto was asked for and candidate trials were
    // recorded.
    const bool bChosen = request.bAutoPreset && !result.trials.empty();
    if (result.bOrvo)
        std::printf("aligner:       alternative (orvo), beam %g, %zu waypoint(s), %zu protected "
                    "stretch(es)%s\n",
                    static_cast<double>(request.fOrvoBeam), result.waypoints.size(),
                    request.protectedSpans.size(), bChosen ? " (chosen automatically)" : "");
    else
        std::printf("preset:        %d \"%s\"%s\n", static_cast<int>(result.nPreset),
                    GetTASPresetName(result.nPreset), bChosen ? " (chosen automatically)" : "");
    // With --verbose, each candidate's match distance or failure status is listed.
    if (bChosen && command.bVerbose) {
        for (const CandidateTrial& trial : result.trials) {
            const std::string strName =
                trial.bOrvo ? std::string("alternative aligner")
                            : "preset " + std::to_string(static_cast<int>(trial.nPreset));
            if (trial.nStatus == 0)
                std::printf("  %s: distance %.2f\n", strName.c_str(), trial.dDistance);
            else
                std::printf("  %s: failed with status %d\n", strName.c_str(), trial.nStatus);
        }
    }
    std::printf("channels:      %d at %d Hz, 24-bit\n", result.nChannels, result.nSampleRate);
    std::printf(
        "on the Guide's timeline: starts at sample %lld (%.3f s), ends at sample %lld (%.3f s)\n",
        static_cast<long long>(result.nStart), result.nStart / dRate,
        static_cast<long long>(result.nEnd), result.nEnd / dRate);
    // The temporary string lives until the end of the full expression, so its c_str is still valid
    // inside printf.
    std::printf("aligned length: %ld samples (%.3f s)%s\n", result.nAlignedLength,
                result.nAlignedLength / dRate,
                result.nPad > 0
                    ? (", after " + std::to_string(result.nPad) + " samples of padding").c_str()
                    : "");
    if (result.bRegionsKnown) {
        // The spans are given in each file's own seconds, so each uses its own file's sample rate.
        const double dG = result.guide.info.nSampleRate, dD = result.dub.info.nSampleRate;
        std::printf("aligned spans: Guide %.3f-%.3f s, Dub %.3f-%.3f s of their files\n",
                    result.guide.nFirst / dG, (result.guide.nFirst + result.guide.nCount) / dG,
                    result.dub.nFirst / dD, (result.dub.nFirst + result.dub.nCount) / dD);
    }
}

// A failure in words on stderr: the plug-in's own alert is already there; anything it did
// not show is told with its title, as the plug-in would.
void PrintFailure(const AlignResult& result)
{
    // The message is printed unless the plug-in's alert already showed exactly this text. The
    // title is added only when no alert was shown and FormatStatusAlert gives one.
    if (!result.bAlertShown || result.strMessage != result.strAlertText) {
        std::string strTitle, strText;
        if (!result.bAlertShown && FormatStatusAlert(result.nStatus, &strTitle, &strText))
            std::fprintf(stderr, "%s\n", strTitle.c_str());
        std::fprintf(stderr, "mirrin align: %s\n", result.strMessage.c_str());
    }
    // A search with no path and waypoints present gets a hint to widen the beam.
    if (result.nStatus == kStatusNoPath && !result.waypoints.empty())
        std::fprintf(stderr,
                     "mirrin align: the search gave up the paths through a waypoint far from where "
                     "the audio leads it; a wider --orvo-beam (e.g. 100000) searches further\n");
    std::fprintf(stderr, "mirrin align: failed with status %d\n", result.nStatus);
}

// Parses, runs the job under an interrupt guard, and maps the outcome to an exit code. Usage
// errors give kExitUsage, an interrupt gives 128 plus the signal, and otherwise the result gives
// kExitOK or kExitFailure.
int RunAlign(int argc, char** argv)
{
    CommandOptions command;
    bool bHelp = false;
    // --json is looked for before parsing, so a usage error in an earlier argument is still
    // reported as JSON.
    for (int i = 1; i < argc; ++i)
        s_bJsonUsage = s_bJsonUsage || std::string(argv[i]) == "--json";
    if (const int nUsage = ParseOptions(argc, argv, &command, &bHelp))
        return nUsage;
    if (bHelp) {
        std::fputs(kAlignHelp, stdout);
        return kExitOK;
    }
    // Step narration goes to stderr, and --quiet overrides --verbose.
    if (command.bVerbose && !command.bQuiet)
        command.request.fnNarrate = [](const std::string& strWhat) {
            std::fprintf(stderr, "mirrin align: %s\n", strWhat.c_str());
        };
    ProgressWindowFactory previousFactory = nullptr;
    // The previous factory is kept so it can be restored after the job.
    if (command.bQuiet)
        previousFactory = SetProgressWindowFactory(&MakeSilentProgressWindow);

    AlignResult result;
    int nSignal = 0;
    {
        // An interrupt stops the job at its next step; everything it made is removed as
        // for any failure.
        mirrin_posix::CInterruptGuard guard;
        // The guard lasts only as long as the job and the signal check, so an interrupt after this
        // block stops nothing.
        RunAlignJob(command.request, &result);
        // A signal that came after the outputs were committed stopped nothing.
        if (result.nStatus != 0)
            nSignal = mirrin_posix::InterruptSignal();
    }

    if (command.bQuiet)
        SetProgressWindowFactory(previousFactory);
    if (nSignal != 0) {
        std::fprintf(stderr, "mirrin align: stopped by %s; nothing was written\n",
                     mirrin_posix::SignalName(nSignal));
        // Uses the shell convention for signal exits: SIGINT, signal 2, gives 130.
        return 128 + nSignal;
    }
    // A request refused by the job counts as a usage error, and its JSON carries the refusal.
    if (result.bRequestRefused) {
        std::fprintf(stderr, "mirrin align: %s\n", result.strMessage.c_str());
        if (command.bJson)
            std::printf("%s\n", AlignResultJson(command.request, result).c_str());
        return kExitUsage;
    }
    // Warnings are shown even with --quiet: they are about the result, not the progress.
    if (result.nStatus == 0) {
        for (const std::string* pWarning : {&result.strWarning, &result.strTailWarning}) {
            if (!pWarning->empty())
                std::fprintf(stderr, "mirrin align: warning: %s\n", pWarning->c_str());
        }
    }
    if (result.nStatus != 0)
        PrintFailure(result);
    // JSON is printed for failures as well. The text report appears only on success and without
    // --quiet.
    if (command.bJson)
        std::printf("%s\n", AlignResultJson(command.request, result).c_str());
    else if (!command.bQuiet && result.nStatus == 0)
        PrintText(command, result);
    return result.nStatus == 0 ? kExitOK : kExitFailure;
}

} // namespace

// Registers the command under "align" with its one-line summary and entry point.
MIRRIN_COMMAND("align", "make the Dub follow the timing of the Guide", RunAlign);
