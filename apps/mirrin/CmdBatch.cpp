// mirrin batch: aligns a list of Guide/Dub pairs.
//
// The alignment engine keeps its settings in module state blocks (one alignment at a
// time per process), so each pair runs the host library's job in a child process of its
// own; that also keeps one bad pair from taking the others down. The child hands back its
// result as a record the parent decodes: status, message and the JSON report.
#include "Command.h"

#include "host/AlignJob.h"
#include "host/AlignReport.h"
#include "host/JsonWriter.h"
#include "platform/ProgressWindow.h"
#include "platform/posix/PosixFiles.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace mirrin_cli;

namespace {

// One entry per pair line of the list, filled first by ReadList and then by the main loop when the
// pair's child ends or cannot start. nExit stays -1 while a pair has not finished; after an
// interrupt, that negative value is how unstarted pairs are found and marked.
struct BatchPair {
    int nLine = 0;
    std::string strGuide;
    std::string strDub;
    std::string strName; // output base name, empty for the default
    // Filled when the child ends.
    int nExit = -1;
    // Copied from the child's decoded record; it stays 0 when the record cannot be decoded, so a
    // crashed child can show status 0 with a non-zero exit.
    int nStatus = 0;
    std::string strMessage;
    std::string strReport; // the child's JSON object
    std::string strWarning;
    // Empty when the child wrote no record or no output; the summary table then shows the Dub path
    // in its place.
    std::string strOutput;
    std::string strAligner;
    std::string strMatch;
    std::string strErrors; // the child's stderr
    // Wall time from starting the child to reaping it in the parent, so it includes any wait for
    // the parent to notice the exit.
    double dSeconds = 0.0;
};

const char* const kBatchHelp =
    "usage: mirrin batch LIST.csv --out DIR [--jobs N] [--preset N|auto] [--aligner itwp|orvo]\n"
    "                    [--overwrite] [--json] [--quiet]\n"
    "\n"
    "Aligns every pair of LIST.csv, one line per pair: guide,dub[,output name]\n"
    "Relative paths are read from the list's folder; empty lines and lines starting\n"
    "with '#' are skipped, and so is a first line whose first field is 'guide'.\n"
    "\n"
    "  --out DIR         folder for the Aligned files (created when missing)\n"
    "  --jobs N          pairs aligned at once (default: the number of cores)\n"
    "  --preset N|auto   passed to every 'mirrin align' (default auto)\n"
    "  --aligner NAME    passed to every 'mirrin align'\n"
    "  -y, --overwrite   replace output files that already exist\n"
    "  --json            print one JSON object with every pair's report\n"
    "  --quiet           no progress and no summary table\n"
    "\n"
    "Every pair must write its own output: two Dubs of one name (a/dub.wav, b/dub.wav)\n"
    "need names in the third column, or nothing runs.\n"
    "A failing pair is reported with its status and does not stop the others; the\n"
    "exit code is 1 when any pair failed.\n"
    "\n"
    "example:\n"
    "  mirrin batch takes.csv --out aligned --jobs 2\n";

// Strips spaces, tabs, CR and LF at both ends; an all-blank string gives an empty one. Example: "
// ab \r" gives a=2, b=3, so substr(2, 2) is "ab".
std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    size_t b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// A quote anywhere in an unquoted field switches to quoted mode, and an unclosed quote keeps the
// rest of the line in the field. Example: "a,b.wav",dub.wav gives the fields a,b.wav and dub.wav.
// Each field is trimmed after unquoting, so blanks at a quoted field's edges are lost. At least
// one field is returned, even for an empty line, so callers may read fields[0].
std::vector<std::string> SplitCsvLine(const std::string& line)
{
    // Plain fields or double-quoted fields (with "" for a quote): file names may hold commas.
    std::vector<std::string> fields;
    std::string field;
    bool bQuoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (bQuoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                bQuoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            bQuoted = true;
        } else if (c == ',') {
            fields.push_back(Trim(field));
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(Trim(field));
    return fields;
}

// Empty or absolute paths, or an empty base, are returned unchanged; otherwise the path is joined
// to the base. Example: base "lists" and "a/dub.wav" give "lists/a/dub.wav". An empty base means
// the list has no slash in its name, so relative paths stay relative to the current folder, which
// is then the list's folder too.
std::string ResolvePath(const std::string& strBase, const std::string& strPath)
{
    if (strPath.empty() || strPath[0] == '/' || strBase.empty())
        return strPath;
    return strBase + "/" + strPath;
}

// The output name of a pair, by the same rule as the job's.
std::string OutputName(const BatchPair& pair)
{
    mirrin_host::AlignRequest request;
    request.strDub = pair.strDub;
    request.strOutputName = pair.strName;
    return mirrin_host::OutputBaseName(request);
}

// Two pairs that would write the same output would overwrite each other's take: all such
// pairs are listed, and nothing runs.
bool CheckNamesUnique(const std::vector<BatchPair>& pairs, std::string* pError)
{
    std::map<std::string, std::vector<int>> lines;
    for (const BatchPair& pair : pairs)
        lines[OutputName(pair)].push_back(pair.nLine);
    std::string strClashes;
    for (const auto& entry : lines) {
        if (entry.second.size() < 2)
            continue;
        std::string strLines;
        for (size_t i = 0; i < entry.second.size(); ++i)
            strLines += (i ? (i + 1 == entry.second.size() ? " and " : ", ") : "") +
                        std::to_string(entry.second[i]);
        strClashes += "\n  lines " + strLines + " would all write " + entry.first + ".aligned.wav";
    }
    if (strClashes.empty())
        return true;
    *pError = "pairs would overwrite each other's output; give them names in a third column "
              "(guide,dub,name):" +
              strClashes;
    return false;
}

// Reads the whole list before anything runs and stops at the first malformed line with file:line
// in the error. The base folder for relative paths is everything before the last slash of the
// list's own path. A header is skipped only when it is the first line of the file and its first
// field is exactly "guide". An output name with '/' is refused, which keeps each output inside the
// --out folder.
bool ReadList(const char* pList, std::vector<BatchPair>* pPairs, std::string* pError)
{
    std::ifstream in(pList);
    if (!in) {
        *pError = std::string("cannot read the list ") + pList + ": " + std::strerror(errno);
        return false;
    }
    std::string strList(pList);
    size_t slash = strList.rfind('/');
    std::string strBase = slash == std::string::npos ? std::string() : strList.substr(0, slash);
    std::string line;
    int nLine = 0;
    while (std::getline(in, line)) {
        ++nLine;
        std::string t = Trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        std::vector<std::string> fields = SplitCsvLine(t);
        if (pPairs->empty() && nLine == 1 && fields[0] == "guide")
            continue;
        if (fields.size() < 2 || fields.size() > 3 || fields[0].empty() || fields[1].empty()) {
            *pError = strList + ":" + std::to_string(nLine) + ": expected guide,dub[,output name]";
            return false;
        }
        BatchPair pair;
        pair.nLine = nLine;
        pair.strGuide = ResolvePath(strBase, fields[0]);
        pair.strDub = ResolvePath(strBase, fields[1]);
        if (fields.size() == 3)
            pair.strName = fields[2];
        if (pair.strName.find('/') != std::string::npos) {
            *pError = strList + ":" + std::to_string(nLine) + ": an output name cannot hold '/'";
            return false;
        }
        pPairs->push_back(pair);
    }
    if (pPairs->empty()) {
        *pError = strList + ": no pairs in the list";
        return false;
    }
    return true;
}

// A missing or unreadable file yields an empty string rather than an error; the caller treats the
// content as whatever the child left.
std::string ReadWholeFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// What runs in a pair's child: the job, then its record on stdout. The exit code is the
// one 'mirrin align' would give.
int RunPairJob(const mirrin_host::AlignRequest& request)
{
    // A child's bar would mix with the batch's own.
    SetProgressWindowFactory(&MakeSilentProgressWindow);
    // The record is encoded even for a failed or interrupted job, so the parent always has a
    // status and message to decode when the child gets this far.
    mirrin_host::AlignResult result;
    mirrin_host::RunAlignJob(request, &result);
    // A signal that came after the outputs were committed stopped nothing.
    const int nSignal = result.nStatus != 0 ? mirrin_posix::InterruptSignal() : 0;
    mirrin_host::AlignRecord record = mirrin_host::MakeAlignRecord(request, result);
    if (nSignal != 0)
        record.strMessage = std::string("stopped by ") + mirrin_posix::SignalName(nSignal) +
                            "; nothing was written";
    const std::string strBytes = mirrin_host::EncodeAlignRecord(record);
    std::fwrite(strBytes.data(), 1, strBytes.size(), stdout);
    // 128 plus the signal number is the shell's usual code for a process ended by that signal, and
    // it is the same code the batch itself returns after an interrupt.
    if (nSignal != 0)
        return 128 + nSignal;
    if (result.bRequestRefused)
        return kExitUsage;
    return result.nStatus == 0 ? kExitOK : kExitFailure;
}

// A started child: nIndex points into the pairs vector, and the two files named by that index in
// the scratch folder receive its stdout (the record) and stderr.
struct Running {
    long nId;
    size_t nIndex;
    std::string strOut, strErr;
    std::chrono::steady_clock::time_point start;
};

void PrintProgress(size_t nDone, size_t nTotal, size_t nFailed)
{
    const int kWidth = 30;
    // Example: 3 of 10 done gives 30 * 3 / 10 = 9 hashes and 21 blanks. An empty total draws a
    // full bar instead of dividing by zero.
    int nFill = nTotal ? static_cast<int>(kWidth * nDone / nTotal) : kWidth;
    // The leading carriage return redraws the same terminal line; a newline is added only once
    // every pair is done.
    std::fprintf(stderr, "\r[%.*s%*s] %zu/%zu pairs%s", nFill, "##############################",
                 kWidth - nFill, "", nDone, nTotal,
                 nFailed ? (", " + std::to_string(nFailed) + " failed").c_str() : "");
    if (nDone == nTotal)
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Order of work: parse options into a base request, read and check the whole list, make the output
// folder, then run up to nJobs children at a time, reaping each in turn, and finally print JSON or
// the summary table. Usage errors return 2 before any folder is made.
int RunBatch(int argc, char** argv)
{
    const char* pList = nullptr;
    std::string strOut;
    mirrin_host::AlignRequest base;
    int nJobs = mirrin_posix::ProcessorCount();
    bool bJson = false, bQuiet = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Consumes the next argument by advancing i; at the end of argv it prints which option
        // lacked a value and returns null, and the caller then exits with the usage code.
        auto value = [&](const char* pName) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "mirrin batch: %s needs a value\n", pName);
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kBatchHelp, stdout);
            return kExitOK;
        } else if (a == "--out") {
            const char* v = value("--out");
            if (!v)
                return kExitUsage;
            strOut = v;
        } else if (a == "--jobs") {
            const char* v = value("--jobs");
            if (!v)
                return kExitUsage;
            char* pEnd = nullptr;
            long n = std::strtol(v, &pEnd, 10);
            // The *pEnd test rejects trailing text such as "4x". An empty value parses as 0 with
            // pEnd at the start, passes that test, and is rejected by n < 1.
            if (*pEnd || n < 1 || n > 64) {
                std::fprintf(stderr, "mirrin batch: --jobs takes a number from 1 to 64\n");
                return kExitUsage;
            }
            nJobs = static_cast<int>(n);
        } else if (a == "--preset") {
            const char* v = value("--preset");
            if (!v)
                return kExitUsage;
            const std::string strPreset = v;
            char* pEnd = nullptr;
            // "auto" is checked before the number. The *v test rejects an empty value, which
            // strtol would otherwise read as 0 with nothing left over.
            const long nPreset = std::strtol(v, &pEnd, 10);
            if (strPreset == "auto") {
                base.bAutoPreset = true;
            } else if (*v && !*pEnd && nPreset >= kTASPresetMaxCompression &&
                       nPreset <= kTASPresetMaxExpansion) {
                base.bAutoPreset = false;
                base.nPreset = static_cast<TASPreset>(nPreset);
            } else {
                std::fprintf(stderr,
                             "mirrin batch: --preset takes a number from 1 to 5 or 'auto', not "
                             "'%s'\n",
                             v);
                return kExitUsage;
            }
        } else if (a == "--aligner") {
            const char* v = value("--aligner");
            if (!v)
                return kExitUsage;
            const std::string strAligner = v;
            if (strAligner == "itwp") {
                base.nAligner = mirrin_host::kAlignerItwp;
            } else if (strAligner == "orvo") {
                base.nAligner = mirrin_host::kAlignerOrvo;
            } else {
                std::fprintf(stderr, "mirrin batch: --aligner takes 'itwp' or 'orvo', not '%s'\n",
                             v);
                return kExitUsage;
            }
        } else if (a == "--overwrite" || a == "-y") {
            base.bOverwrite = true;
        } else if (a == "--json") {
            bJson = true;
        } else if (a == "--quiet") {
            bQuiet = true;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "mirrin batch: unknown option %s\n%s", a.c_str(), kBatchHelp);
            return kExitUsage;
        } else if (!pList) {
            pList = argv[i];
        } else {
            std::fprintf(stderr, "mirrin batch: one list only (got %s)\n", argv[i]);
            return kExitUsage;
        }
    }
    if (!pList || strOut.empty()) {
        std::fprintf(stderr, "mirrin batch: needs LIST.csv and --out DIR\n%s", kBatchHelp);
        return kExitUsage;
    }
    // Keeps at least one job running when the processor count comes back below one.
    if (nJobs < 1)
        nJobs = 1;

    std::vector<BatchPair> pairs;
    std::string strError;
    // A clash of output names is treated as a usage error like a malformed list: nothing is run
    // and no folder is made.
    if (!ReadList(pList, &pairs, &strError) || !CheckNamesUnique(pairs, &strError)) {
        std::fprintf(stderr, "mirrin batch: %s\n", strError.c_str());
        return kExitUsage;
    }

    // An interrupt starts no more pairs, passes the signal on to the running ones (which
    // clean up as a single alignment does), waits for them, and still prints the summary.
    mirrin_posix::CInterruptGuard guard;

    // The output folder is made once here: the pairs' processes would race to make it.
    std::vector<std::string> madeFolders;
    // madeFolders records only the folders this call created, so that after an interrupt just
    // those are removed and an existing --out folder is left in place.
    if (!mirrin_posix::MakeFolders(strOut, &madeFolders, &strError)) {
        std::fprintf(stderr, "mirrin batch: %s\n", strError.c_str());
        return kExitFailure;
    }

    // The children's records go to a private folder that is removed at the end.
    mirrin_posix::CScratchFolder work;
    if (!work.IsValid()) {
        std::fprintf(stderr,
                     "mirrin batch: cannot make a working folder in the temporary folder\n");
        return kExitFailure;
    }

    // Zero until the first interrupt is seen; once set, no further pairs are started and later
    // interrupts change nothing.
    int nSignal = 0;
    const bool bProgress = !bQuiet && mirrin_posix::IsTerminal(2);
    std::vector<Running> running;
    size_t nNext = 0, nDone = 0, nFailed = 0;
    if (bProgress)
        PrintProgress(0, pairs.size(), 0);
    // nDone counts pairs that have ended or could not be started; the loop runs until it reaches
    // the pair count, or stops early when no children remain to wait for.
    while (nDone < pairs.size()) {
        // Tops the running set up to nJobs, in list order.
        while (nSignal == 0 && nNext < pairs.size() && static_cast<int>(running.size()) < nJobs) {
            const BatchPair& pair = pairs[nNext];
            mirrin_host::AlignRequest request = base;
            request.strGuide = pair.strGuide;
            request.strDub = pair.strDub;
            request.strOutFolder = strOut;
            request.strOutputName = pair.strName;
            Running r;
            r.nIndex = nNext;
            r.strOut = work.File(std::to_string(nNext) + ".record");
            r.strErr = work.File(std::to_string(nNext) + ".err");
            r.start = std::chrono::steady_clock::now();
            mirrin_posix::CChildProcess child;
            // The child runs RunPairJob with its stdout sent to the record file and its stderr to
            // the error file. A pair whose child cannot start fails at once with the start error
            // as its message and counts as done.
            if (!child.Start([&request] { return RunPairJob(request); }, r.strOut, r.strErr,
                             &strError)) {
                BatchPair& p = pairs[nNext];
                p.nExit = kExitFailure;
                p.strMessage = strError;
                ++nDone;
                ++nFailed;
            } else {
                r.nId = child.GetId();
                running.push_back(r);
            }
            ++nNext;
        }
        // With nothing running, the loop only re-tests its condition; this happens when the last
        // pairs all failed to start, and then nDone has reached the total. After an interrupt
        // there is nothing left to wait for.
        if (running.empty()) {
            if (nSignal != 0)
                break;
            continue;
        }
        long nId = 0;
        int nExit = 0;
        const mirrin_posix::WaitResult nWait =
            mirrin_posix::WaitForAnyChild(&nId, &nExit, nSignal == 0);
        if (nWait == mirrin_posix::kNoChildren)
            break;
        // On the first interrupt, the signal is stored and SIGTERM is passed to every running
        // child; the loop then keeps reaping them, so each one cleans up and is reported.
        if (nWait == mirrin_posix::kWaitInterrupted) {
            if (nSignal == 0) {
                nSignal = mirrin_posix::InterruptSignal();
                for (const Running& r : running)
                    mirrin_posix::SignalChild(r.nId, SIGTERM);
            }
            continue;
        }
        // Matches the reaped child to its entry; an id not found in the running set changes
        // nothing but the progress line.
        for (size_t k = 0; k < running.size(); ++k) {
            if (running[k].nId != nId)
                continue;
            BatchPair& p = pairs[running[k].nIndex];
            p.dSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - running[k].start)
                    .count();
            p.nExit = nExit;
            p.strErrors = Trim(ReadWholeFile(running[k].strErr));
            mirrin_host::AlignRecord record;
            // When the record cannot be decoded, the fields keep their defaults and the message
            // falls back to the child's stderr below.
            if (mirrin_host::DecodeAlignRecord(ReadWholeFile(running[k].strOut), &record)) {
                p.nStatus = record.nStatus;
                p.strMessage = record.strMessage;
                p.strReport = record.strReportJson;
                p.strWarning = record.strWarning;
                p.strOutput = record.strOutput;
                p.strAligner = record.strAligner;
                p.strMatch = record.strMatch;
            }
            // A failed pair always ends with a message: the record's own, else the child's stderr,
            // else a generic text.
            if (p.nExit != 0 && p.strMessage.empty())
                p.strMessage =
                    p.strErrors.empty() ? "the alignment process ended abnormally" : p.strErrors;
            if (p.nExit != 0)
                ++nFailed;
            // Each child's scratch files are removed as soon as it is reaped.
            mirrin_posix::RemoveFile(running[k].strOut);
            mirrin_posix::RemoveFile(running[k].strErr);
            // The entry is erased before the break, so the shifted vector is not indexed again in
            // this pass.
            running.erase(running.begin() + k);
            ++nDone;
            break;
        }
        if (bProgress)
            PrintProgress(nDone, pairs.size(), nFailed);
    }

    // Pairs still at nExit -1 never ran; they get the signal's exit code, a "not started" message,
    // and count as failed in the totals.
    if (nSignal != 0) {
        for (BatchPair& p : pairs) {
            if (p.nExit < 0) {
                p.nExit = 128 + nSignal;
                p.strMessage =
                    std::string("not started: stopped by ") + mirrin_posix::SignalName(nSignal);
                ++nFailed;
            }
        }
        // A folder made for the outputs goes again when nothing was written into it.
        mirrin_posix::RemoveFolders(madeFolders);
        std::fprintf(stderr, "mirrin batch: stopped by %s\n", mirrin_posix::SignalName(nSignal));
    }

    // Every string is escaped, but the child's report is embedded as raw JSON, and only when it
    // starts with '{'; otherwise null is written. Elements after the first are prefixed with a
    // comma.
    if (bJson) {
        std::printf(
            "{\"list\": \"%s\", \"out\": \"%s\", \"pairs\": %zu, \"failed\": %zu, \"results\": [",
            mirrin_host::JsonEscape(pList).c_str(), mirrin_host::JsonEscape(strOut).c_str(),
            pairs.size(), nFailed);
        for (size_t i = 0; i < pairs.size(); ++i) {
            const BatchPair& p = pairs[i];
            std::printf("%s\n {\"line\": %d, \"guide\": \"%s\", \"dub\": \"%s\", \"exit\": %d, "
                        "\"status\": %d, "
                        "\"message\": \"%s\", \"seconds\": %.3f, \"report\": %s}",
                        i ? "," : "", p.nLine, mirrin_host::JsonEscape(p.strGuide).c_str(),
                        mirrin_host::JsonEscape(p.strDub).c_str(), p.nExit, p.nStatus,
                        mirrin_host::JsonEscape(p.strMessage).c_str(), p.dSeconds,
                        p.strReport.empty() || p.strReport[0] != '{' ? "null"
                                                                     : p.strReport.c_str());
        }
        std::printf("\n]}\n");
    } else if (!bQuiet) {
        // One row per pair: what was written, by which aligner, how well it matches; a
        // failure's reason and any warning follow on their own lines.
        std::printf("%-5s %-6s %-7s %8s  %-9s %-9s %s\n", "line", "result", "status", "seconds",
                    "aligner", "match", "output (or Dub)");
        for (const BatchPair& p : pairs) {
            // The output column falls back to the Dub path when the pair wrote nothing.
            const std::string strOutput = p.strOutput.empty() ? p.strDub : p.strOutput;
            std::printf("%-5d %-6s %-7d %8.2f  %-9s %-9s %s\n", p.nLine,
                        p.nExit == 0 ? "ok" : "FAILED", p.nStatus, p.dSeconds,
                        p.strAligner.empty() ? "-" : p.strAligner.c_str(),
                        p.strMatch.empty() ? "-" : p.strMatch.c_str(), strOutput.c_str());
            if (p.nExit != 0)
                std::printf("      why: %s\n", p.strMessage.c_str());
            // A warning may span several lines; each gets its own "warning:" line under the pair's
            // row.
            std::istringstream warnings(p.strWarning);
            for (std::string strLine; std::getline(warnings, strLine);)
                std::printf("      warning: %s\n", strLine.c_str());
        }
        // Aligned is the total minus the failed count, so pairs that were never started count as
        // failed here too.
        std::printf("%zu pairs, %zu aligned, %zu failed\n", pairs.size(), pairs.size() - nFailed,
                    nFailed);
    }
    // An interrupt takes precedence over the ordinary failure code, even when every pair that ran
    // succeeded.
    if (nSignal != 0)
        return 128 + nSignal;
    return nFailed ? kExitFailure : kExitOK;
}

} // namespace

MIRRIN_COMMAND("batch", "align a list of Guide/Dub pairs, several at once", RunBatch);
