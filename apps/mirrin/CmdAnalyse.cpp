// mirrin analyse FILE.wav -o OUT.filt | --csv: runs channel 0 of a whole WAVE file through the
// octave filter bank, as the analysis of a Guide or Dub region does, and writes the frames of
// band levels as a filter file or prints them.
//
// The frames are cut exactly as the process controller cuts them: R/100 samples each, the last
// one padded with zeros, so a file of n samples gives ceil(n / (R/100)) frames.
#include "Command.h"
#include "foundation/Status.h"

#include "analysis/ASFilter.h"
#include "analysis/FrameAnalyser.h"
#include "audiofile/AudioFile.h"
#include "audiofile/WaveFile.h"
#include "datafiles/FiltFile.h"
#include "foundation/FileIO.h"
#include "foundation/FrameRate.h"
#include "foundation/Vectors.h"
#include "host/OutputSet.h"
#include "platform/UsrError.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace mirrin_cli;

namespace {

const char* const kAnalyseHelp =
    "usage: mirrin analyse FILE.wav -o OUT.filt\n"
    "       mirrin analyse FILE.wav --csv\n"
    "\n"
    "Analyses channel 0 of the whole WAVE file FILE.wav (8, 16, 24 or 32-bit integer or\n"
    "32-bit float) into 10 ms frames of four band levels (250-500 Hz, 500-1000 Hz,\n"
    "1-2 kHz, 2-4 kHz; integers 1..144 on a decibel scale).\n"
    "\n"
    "options:\n"
    "  -o OUT.filt   write the frames as a filter file: a 16-byte header (frame count,\n"
    "                bands, dB scaled, dB original; little-endian int32) and one byte\n"
    "                per band and frame\n"
    "  -y, --overwrite  replace OUT.filt when it exists (never the input)\n"
    "  --csv         instead print one line per frame: time in seconds, then the four\n"
    "                levels, lowest band first\n"
    "  -h, --help    show this help\n"
    "\n"
    "The sample rate must be 16032 Hz or more: the lowest band is analysed at 1/32 of\n"
    "the rate, which must exceed twice its 250 Hz edge.\n"
    "\n"
    "examples:\n"
    "  mirrin analyse guide.wav -o guide.filt\n"
    "  mirrin analyse dub.wav --csv > dub.csv\n"
    "\n"
    "exit codes: 0 success, 1 the file could not be read or analysed, 2 usage error\n";

int Usage(const char* pWhy)
{
    std::fprintf(stderr, "mirrin analyse: %s\n\n%s", pWhy, kAnalyseHelp);
    return kExitUsage;
}

// What went wrong, in words, for the statuses this command meets; the alert table has rows
// for few of them.
const char* Describe(int nStatus)
{
    switch (nStatus) {
    case kStatusNoMemory:
        return "not enough memory";
    case kStatusDataCannotOpen:
        return "the filter file cannot be created";
    case kStatusDataWriteFailed:
        return "the filter file cannot be written";
    case kStatusFilterBadOrder:
    case kStatusFilterBadBands:
    case kStatusFilterBadLowEdge:
    case kStatusFilterBadHighEdge:
        return "the filter bank cannot analyse this sample rate";
    case kStatusNotWave:
        return "not a WAVE file";
    case kStatusFileRead:
        return "reading the file failed";
    case kStatusFileOpen:
        return "the file cannot be opened";
    case kStatusUnsupportedWave:
        return "unsupported WAVE format";
    default:
        return "failed";
    }
}

// The status with its alert text, naming the file concerned.
int Fail(const std::string& strFile, int nStatus)
{
    std::string strTitle, strText;
    if (!FormatStatusAlert(nStatus, &strTitle, &strText))
        strText.clear();
    std::fprintf(stderr, "mirrin analyse: %s: %s (status %d: %s)\n", strFile.c_str(),
                 Describe(nStatus), nStatus, strText.c_str());
    return kExitFailure;
}

// Opens the source; on failure *pStatus says why (3008 cannot be opened, else the WAVE
// reader's own status for a file it does not accept).
std::unique_ptr<CAudioFile> OpenSource(const CFileName& name, int* pStatus)
{
    *pStatus = 0;
    std::string strWhy;
    if (!name.CanFileBeOpened(&strWhy)) {
        *pStatus = kStatusFileOpen;
        return nullptr;
    }
    std::unique_ptr<CAudioFile> pFile = CAudioFile::CreateFromFile(name, nullptr, false);
    if (pFile)
        return pFile;
    // The factory only says no; a second look tells which way the file is wrong.
    int nStatus = kStatusNotWave;
    try {
        CWaveFile probe(nullptr);
        nStatus = probe.OpenRead(name);
        probe.Close(false);
    } catch (...) {
        nStatus = kStatusNotWave;
    }
    *pStatus = nStatus != 0 ? nStatus : kStatusNotWave;
    return nullptr;
}

int PrintCsv(const CFilterFile& frames)
{
    const int nFrames = frames.GetFrames();
    int2Vector levels(0, 4 * 256 - 1);
    for (int nFirst = 0; nFirst < nFrames; nFirst += 256) {
        int n = frames.ReadFrames(nFirst, 256, 0, 1, &levels);
        if (!levels.Lock())
            return kStatusNoMemory;
        for (int f = 0; f < n; ++f) {
            const int nFrame = nFirst + f;
            std::printf("%d.%02d,%d,%d,%d,%d\n", nFrame / kFramesPerSecond,
                        nFrame % kFramesPerSecond, levels[4 * f], levels[4 * f + 1],
                        levels[4 * f + 2], levels[4 * f + 3]);
        }
        levels.Unlock();
    }
    return std::fflush(stdout) == 0 ? 0 : kStatusSystemError;
}

int RunAnalyse(int argc, char** argv)
{
    const char* pSource = nullptr;
    const char* pOutput = nullptr;
    bool bCsv = false;
    bool bOverwrite = false;
    for (int i = 1; i < argc; ++i) {
        const char* pArg = argv[i];
        if (!std::strcmp(pArg, "--help") || !std::strcmp(pArg, "-h")) {
            std::fputs(kAnalyseHelp, stdout);
            return kExitOK;
        }
        if (!std::strcmp(pArg, "-o")) {
            if (i + 1 >= argc)
                return Usage("-o needs an output file name");
            if (pOutput)
                return Usage("-o given twice");
            pOutput = argv[++i];
        } else if (!std::strcmp(pArg, "--csv")) {
            bCsv = true;
        } else if (!std::strcmp(pArg, "--overwrite") || !std::strcmp(pArg, "-y")) {
            bOverwrite = true;
        } else if (pArg[0] == '-' && pArg[1] != '\0') {
            return Usage((std::string("unknown option '") + pArg + "'").c_str());
        } else if (pSource) {
            return Usage("expected one input file");
        } else {
            pSource = pArg;
        }
    }
    if (!pSource)
        return Usage("expected an input file");
    if (!pOutput && !bCsv)
        return Usage("expected -o OUT.filt or --csv");
    if (pOutput && bCsv)
        return Usage("-o and --csv exclude each other");
    if (!*pSource || (pOutput && !*pOutput))
        return Usage("file names must not be empty");

    const CFileName sourceName(pSource);
    int nStatus = 0;
    std::unique_ptr<CAudioFile> pSourceFile = OpenSource(sourceName, &nStatus);
    if (!pSourceFile)
        return Fail(pSource, nStatus);
    if (pSourceFile->GetNumberOfChannels() < 1)
        return Fail(pSource, kStatusNotWave);

    CFrameAnalyser analyser;
    if ((nStatus = analyser.Start(pSourceFile->GetSampleRate())) != 0) {
        std::fprintf(stderr, "mirrin analyse: %s: sample rate %d Hz\n", pSource,
                     pSourceFile->GetSampleRate());
        return Fail(pSource, nStatus);
    }

    CFilterFile frames(48000);
    if (bCsv) {
        if ((nStatus = CFrameAnalyser::OpenWrite(&frames)) != 0)
            return Fail(pSource, nStatus);
        if ((nStatus = analyser.AnalyseChannel(*pSourceFile, 0, &frames)) != 0)
            return Fail(pSource, nStatus);
        if ((nStatus = PrintCsv(frames)) != 0)
            return Fail("stdout", nStatus);
        return kExitOK;
    }

    // Written under a temporary name and renamed when complete: a half-written filter file
    // would look like a short but valid one, and the input is never replaced.
    mirrin_host::COutputSet outputs;
    outputs.SetOverwrite(bOverwrite);
    outputs.ProtectInput(pSource);
    std::string strTemporary, strError;
    if ((nStatus = outputs.Add(pOutput, &strTemporary, &strError)) != 0) {
        std::fprintf(stderr, "mirrin analyse: %s\n", strError.c_str());
        // No file can be made there: the filter file's own status for that.
        return Fail(pOutput, nStatus == kStatusSystemError ? kStatusDataCannotOpen : nStatus);
    }
    const CFileName outputName(strTemporary);
    if ((nStatus = frames.OpenReadWrite(&outputName, kFilterBands, GetNormaliseddBRange(),
                                        GetNormaliseddBRange())) != 0)
        return Fail(pOutput, nStatus);
    if ((nStatus = analyser.AnalyseChannel(*pSourceFile, 0, &frames)) != 0) {
        frames.Delete();
        return Fail(pSource, nStatus);
    }
    if ((nStatus = frames.Close()) != 0)
        return Fail(pOutput, nStatus);
    if (!outputs.Commit(&strError)) {
        std::fprintf(stderr, "mirrin analyse: %s\n", strError.c_str());
        return Fail(pOutput, kStatusSystemError);
    }
    return kExitOK;
}

} // namespace

MIRRIN_COMMAND("analyse", "analyses a WAVE file into frames of band levels", RunAnalyse);
