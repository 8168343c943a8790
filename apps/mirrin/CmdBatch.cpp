// mirrin batch: aligns a list of Guide/Dub pairs.
//
// The alignment engine keeps its settings in module state blocks (one alignment at a
// time per process), so each pair runs in its own child process (`mirrin align`); that
// also keeps one bad pair from taking the others down. The child's JSON report is kept
// whole and its status and message go into the summary.
#include "Command.h"
#include "host/JsonWriter.h"
#include "host/RegionFile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace mirrin_cli;

namespace {

struct BatchPair {
    int nLine = 0;
    std::string strGuide;
    std::string strDub;
    std::string strName; // output base name, empty for the default
    // Filled when the child ends.
    int nExit = -1;
    int nStatus = 0;
    std::string strMessage;
    std::string strReport; // the child's JSON object
    std::string strErrors; // the child's stderr
    double dSeconds = 0.0;
};

const char* const kBatchHelp =
    "usage: mirrin batch LIST.csv --out DIR [--jobs N] [--preset N|auto] [--aligner itwp|orvo]\n"
    "                    [--json] [--quiet]\n"
    "\n"
    "Aligns every pair of LIST.csv, one line per pair: guide,dub[,output name]\n"
    "Relative paths are read from the list's folder; empty lines and lines starting\n"
    "with '#' are skipped, and so is a first line whose first field is 'guide'.\n"
    "\n"
    "  --out DIR         folder for the Aligned files (created when missing)\n"
    "  --jobs N          pairs aligned at once (default: the number of cores)\n"
    "  --preset N|auto   passed to every 'mirrin align' (default auto)\n"
    "  --aligner NAME    passed to every 'mirrin align'\n"
    "  --json            print one JSON object with every pair's report\n"
    "  --quiet           no progress and no summary table\n"
    "\n"
    "A failing pair is reported with its status and does not stop the others; the\n"
    "exit code is 1 when any pair failed.\n"
    "\n"
    "example:\n"
    "  mirrin batch takes.csv --out aligned --jobs 2\n";

std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    size_t b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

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

std::string ResolvePath(const std::string& strBase, const std::string& strPath)
{
    if (strPath.empty() || strPath[0] == '/' || strBase.empty())
        return strPath;
    return strBase + "/" + strPath;
}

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

std::string ReadWholeFile(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Finds "key": in a flat JSON report and returns the raw value text (a number, or a
// string without its quotes and escapes undone for \" and \\ only).
std::string JsonField(const std::string& strJson, const char* pKey)
{
    std::string strKey = std::string("\"") + pKey + "\"";
    size_t p = strJson.find(strKey);
    if (p == std::string::npos)
        return std::string();
    p = strJson.find(':', p + strKey.size());
    if (p == std::string::npos)
        return std::string();
    ++p;
    while (p < strJson.size() && (strJson[p] == ' ' || strJson[p] == '\n'))
        ++p;
    std::string value;
    if (p < strJson.size() && strJson[p] == '"') {
        for (++p; p < strJson.size() && strJson[p] != '"'; ++p) {
            if (strJson[p] == '\\' && p + 1 < strJson.size()) {
                ++p;
                value += strJson[p] == 'n' ? '\n' : strJson[p];
            } else {
                value += strJson[p];
            }
        }
        return value;
    }
    while (p < strJson.size() && strJson[p] != ',' && strJson[p] != '}' && strJson[p] != '\n')
        value += strJson[p++];
    return Trim(value);
}

std::string SelfExecutable(const char* pArgv0)
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = 0;
        return buf;
    }
    return pArgv0;
}

struct Running {
    pid_t pid;
    size_t nIndex;
    std::string strOut, strErr;
    std::chrono::steady_clock::time_point start;
};

pid_t StartChild(const std::string& strExe, const std::vector<std::string>& args,
                 const std::string& strOut, const std::string& strErr)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    int fdOut = open(strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int fdErr = open(strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int fdNull = open("/dev/null", O_RDONLY);
    if (fdOut < 0 || fdErr < 0 || fdNull < 0)
        _exit(127);
    dup2(fdNull, 0);
    dup2(fdOut, 1);
    dup2(fdErr, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(strExe.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(strExe.c_str(), argv.data());
    _exit(127);
}

void PrintProgress(size_t nDone, size_t nTotal, size_t nFailed)
{
    const int kWidth = 30;
    int nFill = nTotal ? static_cast<int>(kWidth * nDone / nTotal) : kWidth;
    std::fprintf(stderr, "\r[%.*s%*s] %zu/%zu pairs%s", nFill, "##############################",
                 kWidth - nFill, "", nDone, nTotal,
                 nFailed ? (", " + std::to_string(nFailed) + " failed").c_str() : "");
    if (nDone == nTotal)
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

int RunBatch(int argc, char** argv)
{
    const char* pList = nullptr;
    std::string strOut, strPreset = "auto", strAligner;
    int nJobs = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    bool bJson = false, bQuiet = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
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
            if (*pEnd || n < 1 || n > 64) {
                std::fprintf(stderr, "mirrin batch: --jobs takes a number from 1 to 64\n");
                return kExitUsage;
            }
            nJobs = static_cast<int>(n);
        } else if (a == "--preset") {
            const char* v = value("--preset");
            if (!v)
                return kExitUsage;
            strPreset = v;
        } else if (a == "--aligner") {
            const char* v = value("--aligner");
            if (!v)
                return kExitUsage;
            strAligner = v;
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
    if (nJobs < 1)
        nJobs = 1;

    std::vector<BatchPair> pairs;
    std::string strError;
    if (!ReadList(pList, &pairs, &strError)) {
        std::fprintf(stderr, "mirrin batch: %s\n", strError.c_str());
        return kExitUsage;
    }

    // The output folder is made once here: the pairs' processes would race to make it.
    std::vector<std::string> madeFolders;
    if (!mirrin_host::MakeFolders(strOut, &madeFolders, &strError)) {
        std::fprintf(stderr, "mirrin batch: %s\n", strError.c_str());
        return kExitFailure;
    }

    // The children's reports go to a private folder that is removed at the end.
    const char* pTmp = std::getenv("TMPDIR");
    std::string strTemplate = std::string(pTmp && *pTmp ? pTmp : "/tmp") + "/mirrin_batch_XXXXXX";
    std::vector<char> work(strTemplate.begin(), strTemplate.end());
    work.push_back(0);
    if (!mkdtemp(work.data())) {
        std::fprintf(stderr, "mirrin batch: cannot make a working folder in %s: %s\n",
                     pTmp && *pTmp ? pTmp : "/tmp", std::strerror(errno));
        return kExitFailure;
    }
    const std::string strWork = work.data();

    const std::string strExe = SelfExecutable(argv[0]);
    const bool bProgress = !bQuiet && isatty(2);
    std::vector<Running> running;
    size_t nNext = 0, nDone = 0, nFailed = 0;
    if (bProgress)
        PrintProgress(0, pairs.size(), 0);
    while (nDone < pairs.size()) {
        while (nNext < pairs.size() && static_cast<int>(running.size()) < nJobs) {
            const BatchPair& pair = pairs[nNext];
            std::vector<std::string> args = {"align",  pair.strGuide, pair.strDub, "--out",  strOut,
                                             "--json", "--quiet",     "--preset",  strPreset};
            if (!strAligner.empty()) {
                args.push_back("--aligner");
                args.push_back(strAligner);
            }
            if (!pair.strName.empty()) {
                args.push_back("--output-name");
                args.push_back(pair.strName);
            }
            Running r;
            r.nIndex = nNext;
            r.strOut = strWork + "/" + std::to_string(nNext) + ".json";
            r.strErr = strWork + "/" + std::to_string(nNext) + ".err";
            r.start = std::chrono::steady_clock::now();
            r.pid = StartChild(strExe, args, r.strOut, r.strErr);
            if (r.pid < 0) {
                BatchPair& p = pairs[nNext];
                p.nExit = kExitFailure;
                p.strMessage = std::string("cannot start a process: ") + std::strerror(errno);
                ++nDone;
                ++nFailed;
            } else {
                running.push_back(r);
            }
            ++nNext;
        }
        if (running.empty())
            continue;
        int nWait = 0;
        pid_t pid = waitpid(-1, &nWait, 0);
        if (pid < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (size_t k = 0; k < running.size(); ++k) {
            if (running[k].pid != pid)
                continue;
            BatchPair& p = pairs[running[k].nIndex];
            p.dSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - running[k].start)
                    .count();
            p.nExit = WIFEXITED(nWait) ? WEXITSTATUS(nWait)
                                       : 128 + (WIFSIGNALED(nWait) ? WTERMSIG(nWait) : 0);
            p.strReport = Trim(ReadWholeFile(running[k].strOut));
            p.strErrors = Trim(ReadWholeFile(running[k].strErr));
            std::string strStatus = JsonField(p.strReport, "status");
            p.nStatus = strStatus.empty() ? 0 : std::atoi(strStatus.c_str());
            p.strMessage = JsonField(p.strReport, "message");
            if (p.nExit != 0 && p.strMessage.empty())
                p.strMessage =
                    p.strErrors.empty() ? "the alignment process ended abnormally" : p.strErrors;
            if (p.nExit != 0)
                ++nFailed;
            std::remove(running[k].strOut.c_str());
            std::remove(running[k].strErr.c_str());
            running.erase(running.begin() + k);
            ++nDone;
            break;
        }
        if (bProgress)
            PrintProgress(nDone, pairs.size(), nFailed);
    }
    rmdir(strWork.c_str());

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
        std::printf("%-5s %-6s %-7s %8s  %s\n", "line", "result", "status", "seconds",
                    "pair / message");
        for (const BatchPair& p : pairs) {
            std::string strMessage = p.strMessage;
            size_t nl = strMessage.find('\n');
            if (nl != std::string::npos)
                strMessage = strMessage.substr(0, nl);
            std::printf("%-5d %-6s %-7d %8.2f  %s -> %s%s%s\n", p.nLine,
                        p.nExit == 0 ? "ok" : "FAILED", p.nStatus, p.dSeconds, p.strGuide.c_str(),
                        p.strDub.c_str(), p.nExit == 0 ? "" : ": ",
                        p.nExit == 0 ? "" : strMessage.c_str());
        }
        std::printf("%zu pairs, %zu aligned, %zu failed\n", pairs.size(), pairs.size() - nFailed,
                    nFailed);
    }
    return nFailed ? kExitFailure : kExitOK;
}

} // namespace

MIRRIN_COMMAND("batch", "align a list of Guide/Dub pairs, several at once", RunBatch);
