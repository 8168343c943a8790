// mirrin align GUIDE.wav DUB.wav --out DIR: the host side of one alignment.
//
// It drives the plug-in exactly as a workstation does, through its notifications: the
// Guide and then the Dub are analysed whole at timeline position 0 ('PXAS'), which makes
// the plug-in align and edit at once; the result is then read without editing again
// (see CHostSession), the Aligned files are fetched ('PXEP') and copied out of the
// temporary folder. Everything the plug-in made there is deleted when the session ends.
// Output files are written under temporary names in DIR and renamed only when all of
// them are complete, so a failure leaves nothing partial behind.
#include "Command.h"

#include "align/TASPresets.h"
#include "audiofile/AudioFile.h"
#include "foundation/FileIO.h"
#include "host/JsonWriter.h"
#include "platform/Alert.h"
#include "platform/ProgressWindow.h"
#include "process/HostSession.h"
#include "process/Mirrin_Process.h"
#include "process/UsrError.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace mirrin_cli;

namespace {

const char* const kAlignHelp =
    "usage: mirrin align GUIDE.wav DUB.wav --out DIR [--preset N] [--path-out FILE]\n"
    "                    [--mono-files] [--output-name NAME] [--json] [--quiet]\n"
    "\n"
    "Makes the Dub follow the timing of the Guide, as the plug-in does in the\n"
    "workstation: both files are analysed whole, placed at timeline position 0, the\n"
    "Dub is aligned to the Guide and edited into the Aligned audio (24-bit).\n"
    "\n"
    "  --out DIR          folder for the Aligned audio (created when missing)\n"
    "  --preset N         1 Maximum Compression, 2 Low Flexibility, 3 Normal Flexibility,\n"
    "                     4 High Flexibility, 5 Maximum Expansion (default 3)\n"
    "  --path-out FILE    also save the warping path: an int32 entry count, then one\n"
    "                     int32 Dub frame per Guide frame, ended by -1 (little-endian)\n"
    "  --mono-files       one mono file per Dub channel, as the plug-in hands them over\n"
    "                     (NAME.aligned.1.wav, NAME.aligned.2.wav) instead of one file\n"
    "                     NAME.aligned.wav with the Dub's channels\n"
    "  --output-name NAME base name of the output files (default: the Dub's file name\n"
    "                     without its extension)\n"
    "  --json             one JSON object on stdout: status, message, preset,\n"
    "                     aligned_files, start, end, aligned_length, sample_rate, ...\n"
    "  --quiet            no progress bar and no text report\n"
    "\n"
    "Only the Dub's first two channels are aligned. The report gives where the Aligned\n"
    "audio starts and ends on the Guide's timeline, in samples of the Aligned audio.\n"
    "Alignment needs 0.25 s to 120 s of each signal.\n"
    "Exit codes: 0 success, 1 alignment or file failure (the alert on stderr),\n"
    "2 usage error.\n"
    "\n"
    "example:\n"
    "  mirrin align examples/pair1/guide.wav examples/pair1/dub.wav --out aligned --preset 4\n";

struct AlignOptions {
    std::string strGuide;
    std::string strDub;
    std::string strOut;
    std::string strPathOut;
    std::string strOutputName;
    TASPreset nPreset = kTASPresetNormalFlexibility;
    bool bMonoFiles = false;
    bool bJson = false;
    bool bQuiet = false;
};

// Shows every alert on stderr, as the headless host does, and keeps the first one for
// the report.
class CReportingAlertSink : public CAlertSink {
public:
    void Show(const std::string& strTitle, const std::string& strText) override
    {
        m_stderr.Show(strTitle, strText);
        if (!m_bHave) {
            m_bHave = true;
            m_strTitle = strTitle;
            m_strText = strText;
        }
    }
    bool m_bHave = false;
    std::string m_strTitle;
    std::string m_strText;

private:
    CStderrAlertSink m_stderr;
};

// Progress windows that keep their state but show nothing.
std::unique_ptr<CProgressWindow> MakeSilentWindow(void*)
{
    return std::unique_ptr<CProgressWindow>(
        new CTerminalProgressWindow(stderr, false, [] { return std::chrono::steady_clock::now(); }));
}

int Usage(const char* pFormat, const char* pArgument)
{
    std::fprintf(stderr, "mirrin align: ");
    std::fprintf(stderr, pFormat, pArgument);
    std::fprintf(stderr, "\n\n%s", kAlignHelp);
    return kExitUsage;
}

int ParseOptions(int argc, char** argv, AlignOptions* pOptions, bool* pHelp)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        auto value = [&](const char* pName) -> const char* {
            if (i + 1 >= argc)
                return nullptr;
            (void)pName;
            return argv[++i];
        };
        if (strArg == "--help" || strArg == "-h") {
            *pHelp = true;
            return 0;
        } else if (strArg == "--out" || strArg == "--path-out" || strArg == "--output-name" || strArg == "--preset") {
            const char* pValue = value(strArg.c_str());
            if (!pValue || !*pValue)
                return Usage("%s needs a value", strArg.c_str());
            if (strArg == "--out") {
                pOptions->strOut = pValue;
            } else if (strArg == "--path-out") {
                pOptions->strPathOut = pValue;
            } else if (strArg == "--output-name") {
                if (std::strchr(pValue, '/'))
                    return Usage("--output-name takes a file name, not a path: %s", pValue);
                pOptions->strOutputName = pValue;
            } else {
                char* pEnd = nullptr;
                const long nPreset = std::strtol(pValue, &pEnd, 10);
                if (*pEnd || nPreset < kTASPresetMaxCompression || nPreset > kTASPresetMaxExpansion)
                    return Usage("--preset takes a number from 1 to 5, not '%s'", pValue);
                pOptions->nPreset = static_cast<TASPreset>(nPreset);
            }
        } else if (strArg == "--mono-files") {
            pOptions->bMonoFiles = true;
        } else if (strArg == "--json") {
            pOptions->bJson = true;
        } else if (strArg == "--quiet") {
            pOptions->bQuiet = true;
        } else if (strArg.size() > 1 && strArg[0] == '-') {
            return Usage("unknown option %s", strArg.c_str());
        } else {
            positional.push_back(strArg);
        }
    }
    if (positional.size() != 2)
        return Usage("%s", positional.size() < 2 ? "needs a GUIDE and a DUB file" : "takes one GUIDE and one DUB file");
    if (pOptions->strOut.empty())
        return Usage("%s", "needs --out DIR");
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
    const CFileName temporary = CFileName::MakeTemporaryFileName(&folder, ".mirrin-partial-", "tmp");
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

// Interleaves the plug-in's mono Aligned files into one file. Status 0 or the failure.
int WriteInterleaved(const std::vector<std::string>& sources, const std::string& strTarget, std::string* pError)
{
    std::vector<std::unique_ptr<CAudioFile>> inputs;
    long nSamples = -1;
    for (const std::string& strSource : sources) {
        inputs.push_back(CAudioFile::CreateFromFile(CFileName(strSource), nullptr, false));
        if (!inputs.back()) {
            *pError = "cannot read the Aligned file " + strSource;
            return kStatusCannotOpenSource;
        }
        const long nLength = inputs.back()->GetSamples();
        nSamples = nSamples < 0 ? nLength : std::min(nSamples, nLength);
    }
    std::unique_ptr<CAudioFile> pOut = inputs[0]->CreateSimilar();
    int nStatus = pOut->OpenWrite(CFileName(strTarget), 3, inputs[0]->GetSampleRate(),
                                  static_cast<int>(inputs.size()), 0);
    const int nBlock = 16384;
    std::vector<int> buffer(nBlock);
    for (long nPosition = 0; nStatus == 0 && nPosition < nSamples; nPosition += nBlock) {
        const int nCount = static_cast<int>(std::min<long>(nBlock, nSamples - nPosition));
        for (size_t c = 0; nStatus == 0 && c < inputs.size(); ++c) {
            int nRead = 0;
            nStatus = inputs[c]->Read(0, nPosition, nCount, buffer.data(), &nRead, false);
            if (nStatus == 0 && nRead != nCount)
                nStatus = 3005;
            int nWritten = 0;
            if (nStatus == 0)
                nStatus = pOut->Write(static_cast<int>(c), nPosition, nCount, buffer.data(), &nWritten);
            if (nStatus == 0 && nWritten != nCount)
                nStatus = 3006;
        }
    }
    const int nClose = pOut->IsOpen() ? pOut->Close(nStatus != 0) : 0;
    if (nStatus == 0)
        nStatus = nClose;
    if (nStatus != 0)
        *pError = "cannot write " + strTarget;
    return nStatus;
}

// Copies one file as it is.
int CopyFile(const std::string& strSource, const std::string& strTarget, std::string* pError)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> pIn(std::fopen(strSource.c_str(), "rb"), &std::fclose);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> pOut(std::fopen(strTarget.c_str(), "wb"), &std::fclose);
    if (!pIn || !pOut) {
        *pError = "cannot copy " + strSource + " to " + strTarget;
        return kStatusCannotOpenSource;
    }
    std::vector<char> buffer(1 << 16);
    size_t nRead;
    while ((nRead = std::fread(buffer.data(), 1, buffer.size(), pIn.get())) > 0) {
        if (std::fwrite(buffer.data(), 1, nRead, pOut.get()) != nRead) {
            *pError = "cannot write " + strTarget;
            return 3006;
        }
    }
    const bool bFailed = std::ferror(pIn.get()) != 0 || std::fclose(pOut.release()) != 0;
    if (bFailed) {
        *pError = "cannot write " + strTarget;
        return 3006;
    }
    return 0;
}

struct AlignReport {
    int nStatus = 0;
    std::string strMessage;
    std::vector<std::string> alignedFiles;
    std::string strPathFile;
    int64_t nStart = 0;
    int64_t nEnd = 0;
    long nAlignedLength = 0;
    int nSampleRate = 0;
    int nChannels = 0;
    long nEdits = 0;
};

void PrintReport(const AlignOptions& options, const AlignReport& report)
{
    if (options.bJson) {
        mirrin_host::CJsonObject json;
        json.Add("status", report.nStatus)
            .Add("message", report.strMessage)
            .Add("preset", static_cast<int>(options.nPreset))
            .Add("preset_name", GetTASPresetName(options.nPreset))
            .Add("guide", options.strGuide)
            .Add("dub", options.strDub)
            .Add("aligned_files", report.alignedFiles)
            .Add("channels", report.nChannels)
            .Add("sample_rate", report.nSampleRate)
            .Add("start", static_cast<long long>(report.nStart))
            .Add("end", static_cast<long long>(report.nEnd))
            .Add("aligned_length", report.nAlignedLength)
            .Add("start_seconds", report.nSampleRate > 0 ? static_cast<double>(report.nStart) / report.nSampleRate : 0.0)
            .Add("end_seconds", report.nSampleRate > 0 ? static_cast<double>(report.nEnd) / report.nSampleRate : 0.0)
            .Add("edits", report.nEdits);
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
    const double dRate = report.nSampleRate > 0 ? report.nSampleRate : 1.0;
    std::printf("preset:        %d \"%s\"\n", static_cast<int>(options.nPreset), GetTASPresetName(options.nPreset));
    std::printf("channels:      %d at %d Hz, 24-bit\n", report.nChannels, report.nSampleRate);
    std::printf("on the Guide's timeline: starts at sample %lld (%.3f s), ends at sample %lld (%.3f s)\n",
                static_cast<long long>(report.nStart), report.nStart / dRate, static_cast<long long>(report.nEnd),
                report.nEnd / dRate);
    std::printf("aligned length: %ld samples (%.3f s)\n", report.nAlignedLength, report.nAlignedLength / dRate);
}

// Runs the host's requests and copies the output out; fills the report. Returns the
// status (0 on success).
int RunSession(const AlignOptions& options, AlignReport* pReport, std::vector<OutputFile>* pOutputs)
{
    CHostSession session;
    session.SetPreset(options.nPreset);

    int nStatus = session.Analyse(true, options.strGuide);
    if (nStatus == 0)
        nStatus = session.Analyse(false, options.strDub);
    HostRenderResult result;
    if (nStatus == 0)
        nStatus = session.Render(&result);
    pReport->nEdits = session.GetProcess()->GetEditCount();
    if (nStatus != 0)
        return nStatus;

    const std::vector<std::string> files = session.GetAudioFiles();
    if (files.empty()) {
        pReport->strMessage = "the plug-in handed over no Aligned file";
        return kStatusSystemError;
    }
    pReport->nStart = result.m_nStart;
    pReport->nEnd = result.m_nEnd;
    pReport->nAlignedLength = session.GetProcess()->GetAlignedLength();
    pReport->nSampleRate = session.GetProcess()->GetSampleRate();
    pReport->nChannels = static_cast<int>(files.size());

    const std::string strBase = options.strOutputName.empty() ? BaseName(options.strDub) : options.strOutputName;
    std::string strError;
    if (options.bMonoFiles) {
        for (size_t i = 0; nStatus == 0 && i < files.size(); ++i) {
            OutputFile output;
            if (!MakeTemporaryBeside(JoinPath(options.strOut, strBase + ".aligned." + std::to_string(i + 1) + ".wav"),
                                     &output)) {
                strError = "cannot write in " + options.strOut;
                nStatus = kStatusSystemError;
                break;
            }
            pOutputs->push_back(output);
            nStatus = CopyFile(files[i], output.strTemporary, &strError);
        }
    } else {
        OutputFile output;
        if (!MakeTemporaryBeside(JoinPath(options.strOut, strBase + ".aligned.wav"), &output)) {
            strError = "cannot write in " + options.strOut;
            nStatus = kStatusSystemError;
        } else {
            pOutputs->push_back(output);
            nStatus = WriteInterleaved(files, output.strTemporary, &strError);
        }
    }
    if (nStatus == 0 && !options.strPathOut.empty()) {
        OutputFile output;
        if (!MakeTemporaryBeside(options.strPathOut, &output)) {
            strError = "cannot write " + options.strPathOut;
            nStatus = kStatusSystemError;
        } else {
            pOutputs->push_back(output);
            nStatus = session.SavePath(output.strTemporary);
            if (nStatus != 0)
                strError = "cannot write the warping path to " + options.strPathOut;
        }
    }
    if (nStatus != 0)
        pReport->strMessage = strError;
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

    // The output folder is made when missing, and removed again if the run fails.
    bool bMadeFolder = false;
    AlignReport report;
    const CDiskPath outFolder(options.strOut);
    if (!outFolder.Exists()) {
        if (outFolder.Create() != 0) {
            report.nStatus = 4020;
            report.strMessage = "cannot make the folder " + options.strOut + ": " + std::strerror(errno);
        } else {
            bMadeFolder = true;
        }
    } else {
        struct stat info;
        if (stat(options.strOut.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            report.nStatus = 4016;
            report.strMessage = options.strOut + " is not a folder";
        }
    }

    std::vector<OutputFile> outputs;
    if (report.nStatus == 0)
        report.nStatus = RunSession(options, &report, &outputs);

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
                report.strMessage = "cannot rename " + output.strTemporary + " to " + output.strFinal;
                break;
            }
        }
    }
    if (report.nStatus == 0) {
        for (size_t i = 0; i + (options.strPathOut.empty() ? 0 : 1) < outputs.size(); ++i)
            report.alignedFiles.push_back(outputs[i].strFinal);
        if (!options.strPathOut.empty())
            report.strPathFile = options.strPathOut;
    } else {
        // Nothing partial stays behind: neither the outputs of this run nor a folder made
        // for them.
        for (size_t i = 0; i < outputs.size(); ++i)
            std::remove(i < nRenamed ? outputs[i].strFinal.c_str() : outputs[i].strTemporary.c_str());
        if (bMadeFolder)
            outFolder.DirDelete();
        if (report.strMessage.empty()) {
            if (sink.m_bHave)
                report.strMessage = sink.m_strText;
            else
                GetErrorExplination(report.nStatus, &report.strMessage);
        }
        if (!sink.m_bHave || report.strMessage != sink.m_strText)
            std::fprintf(stderr, "mirrin align: %s\n", report.strMessage.c_str());
        std::fprintf(stderr, "mirrin align: failed with status %d\n", report.nStatus);
    }

    PrintReport(options, report);
    if (options.bQuiet)
        SetProgressWindowFactory(previousFactory);
    return report.nStatus == 0 ? kExitOK : kExitFailure;
}

} // namespace

MIRRIN_COMMAND("align", "make the Dub follow the timing of the Guide", RunAlign);
