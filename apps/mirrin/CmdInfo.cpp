// mirrin info FILE.wav [--json]: what the audio-file layer reads from a WAVE file.
//
// It opens the file exactly as an alignment would (CWaveFile::OpenRead), so a file that this
// command reports on is one the analysis can read, and a file it rejects fails there with the
// same status.
#include "Command.h"

#include "audiofile/WaveFile.h"
#include "host/JsonWriter.h"
#include "platform/UsrError.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace mirrin_cli;

namespace {

// Printed to stdout for --help and appended after every usage error on stderr.
const char* const kInfoHelp =
    "usage: mirrin info FILE.wav [--json]\n"
    "\n"
    "Reports the format of a WAVE file as the aligner reads it: channels, sample rate,\n"
    "bits per sample, sample encoding, range bits, number of sample frames, duration,\n"
    "cue regions (start, end, label, note) and host regions (start, end, name).\n"
    "\n"
    "  --json   one JSON object instead of text\n"
    "\n"
    "Encodings: 0 8-bit unsigned, 1 16-bit, 2 24-bit, 3 32-bit integer, 4 32-bit float,\n"
    "6 32-bit float on the 24-bit integer scale.\n"
    "A file that cannot be read gives exit code 1 and its status on stderr.\n"
    "\n"
    "example:\n"
    "  mirrin info examples/pair1/guide.wav --json\n";

// Maps the CWaveFile encoding constants to the names in the help; any other value reads "unknown".
const char* EncodingName(int nEncoding)
{
    switch (nEncoding) {
    case CWaveFile::kEncodingUnsigned8:
        return "8-bit unsigned integer";
    case CWaveFile::kEncodingInt16:
        return "16-bit integer";
    case CWaveFile::kEncodingInt24:
        return "24-bit integer";
    case CWaveFile::kEncodingInt32:
        return "32-bit integer";
    case CWaveFile::kEncodingFloat:
        return "32-bit float";
    case CWaveFile::kEncodingFloat24Scale:
        return "32-bit float on the 24-bit integer scale";
    default:
        return "unknown";
    }
}

// Why a status usually arises when opening a file; the alert text alone does not say.
const char* StatusReason(int nStatus)
{
    switch (nStatus) {
    case kStatusNotWave:
        return "not a RIFF WAVE file, or it has no \"fmt \" chunk";
    case kStatusUnsupportedWave:
        return "unsupported sample format, a format chunk cut short, or no \"data\" chunk";
    case kStatusFileOpen:
        return "the file cannot be opened: missing, a folder, or no permission";
    case kStatusFileRead:
        return "the file cannot be read";
    case kStatusNoMemory:
        return "not enough memory";
    default:
        return "the file cannot be read";
    }
}

// Texts from a file are not necessarily UTF-8: invalid bytes become U+FFFD so that the JSON
// stays valid.
std::string Quoted(const std::string& strText)
{
    return mirrin_host::JsonQuoted(strText);
}

// One object per cue region, in GetRegion order. The label and note go through Quoted, so bytes
// from the file cannot break the JSON.
std::string CuesJson(const CWaveFile& wave)
{
    std::string strJson = "[";
    for (int i = 0; i < wave.GetRegionCount(); ++i) {
        const CAudioFile::Region& region = wave.GetRegion(i);
        mirrin_host::CJsonObject cue;
        cue.Add("start", static_cast<long long>(region.m_nStart))
            .Add("end", static_cast<long long>(region.m_nEnd))
            .Raw("label", Quoted(region.m_strLabel))
            .Raw("note", Quoted(region.m_strNote));
        strJson += (i ? ", " : "") + cue.Str();
    }
    return strJson + "]";
}

// Host regions are copied out one by one into a PTRegion by index; the array is empty when there
// are none.
std::string RegionsJson(const CWaveFile& wave)
{
    std::string strJson = "[";
    for (int i = 0; i < wave.GetPTRegionCount(); ++i) {
        PTRegion region;
        wave.GetPTRegion(i, &region);
        mirrin_host::CJsonObject json;
        json.Add("start", static_cast<long long>(region.m_nStart))
            .Add("end", static_cast<long long>(region.m_nEnd))
            .Raw("name", Quoted(region.m_strName));
        strJson += (i ? ", " : "") + json.Str();
    }
    return strJson + "]";
}

// Sample frames divided by the sample rate, shown with six decimals. A rate of zero or less gives
// 0.000000 instead of a division by zero. Example: 96000 frames at 48000 Hz give "2.000000". The
// text is passed to Raw as a plain JSON number.
std::string Duration(const CWaveFile& wave)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f",
                  wave.GetSampleRate() > 0
                      ? static_cast<double>(wave.GetSamples()) / wave.GetSampleRate()
                      : 0.0);
    return buf;
}

// Labels are padded to one column width. Regions are numbered from 1, and their texts are printed
// between quotes as read.
void PrintText(const std::string& strPath, const CWaveFile& wave)
{
    std::printf("file:          %s\n", strPath.c_str());
    std::printf("channels:      %d\n", wave.GetNumberOfChannels());
    std::printf("sample rate:   %d Hz\n", wave.GetSampleRate());
    std::printf("bits:          %d\n", wave.GetSampleBits());
    std::printf("encoding:      %d (%s)\n", wave.GetEncoding(), EncodingName(wave.GetEncoding()));
    std::printf("range bits:    %d\n", wave.GetRangeBits());
    std::printf("samples:       %ld\n", wave.GetSamples());
    std::printf("duration:      %s s\n", Duration(wave).c_str());
    std::printf("cue regions:   %d\n", wave.GetRegionCount());
    for (int i = 0; i < wave.GetRegionCount(); ++i) {
        const CAudioFile::Region& region = wave.GetRegion(i);
        std::printf("  %d: start %u, end %u, label \"%s\", note \"%s\"\n", i + 1, region.m_nStart,
                    region.m_nEnd, region.m_strLabel.c_str(), region.m_strNote.c_str());
    }
    std::printf("host regions:  %d\n", wave.GetPTRegionCount());
    for (int i = 0; i < wave.GetPTRegionCount(); ++i) {
        PTRegion region;
        wave.GetPTRegion(i, &region);
        std::printf("  %d: start %lld, end %lld, name \"%s\"\n", i + 1,
                    static_cast<long long>(region.m_nStart), static_cast<long long>(region.m_nEnd),
                    region.m_strName.c_str());
    }
}

// Parses the arguments, then opens the file with the analysis reader. On failure it reports the
// status; otherwise it warns about truncated data and prints the report.
int RunInfo(int argc, char** argv)
{
    const char* pPath = nullptr;
    bool bJson = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kInfoHelp, stdout);
            return kExitOK;
        }
        if (!std::strcmp(argv[i], "--json")) {
            bJson = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "mirrin info: unknown option '%s'\n\n%s", argv[i], kInfoHelp);
            return kExitUsage;
        } else if (pPath) {
            std::fprintf(stderr, "mirrin info: expected one file, got '%s' and '%s'\n\n%s", pPath,
                         argv[i], kInfoHelp);
            return kExitUsage;
        } else {
            pPath = argv[i];
        }
    }
    // A file is required; "-" alone is taken as a file path, not an option.
    if (!pPath) {
        std::fprintf(stderr, "mirrin info: expected a WAVE file\n\n%s", kInfoHelp);
        return kExitUsage;
    }

    CWaveFile wave(nullptr);
    // OpenRead returns a status, and anything but 0 ends the command with kExitFailure.
    const int nStatus = wave.OpenRead(CFileName(pPath));
    if (nStatus != 0) {
        std::string strMessage;
        GetErrorExplination(nStatus, &strMessage);
        std::fprintf(stderr, "mirrin info: %s: status %d: %s (%s)\n", pPath, nStatus,
                     strMessage.c_str(), StatusReason(nStatus));
        // With --json the failure is also printed as one object on stdout, so a script can always
        // parse the output.
        if (bJson) {
            mirrin_host::CJsonObject json;
            json.Raw("file", Quoted(pPath))
                .Add("status", nStatus)
                .Add("message", strMessage)
                .Add("reason", StatusReason(nStatus));
            std::printf("%s\n", json.Str().c_str());
        }
        return kExitFailure;
    }
    // A data chunk shorter than it states is only a warning. The report goes on, with GetSamples
    // counting only the whole frames present.
    if (wave.IsDataTruncated())
        std::fprintf(
            stderr,
            "mirrin info: %s: warning: the data chunk states %u bytes but the file holds %llu;"
            " only the %ld whole sample frames present are read\n",
            pPath, wave.GetStatedDataBytes(), static_cast<unsigned long long>(wave.GetDataBytes()),
            wave.GetSamples());

    // data_truncated repeats the warning in the JSON, so scripts need not read stderr.
    if (bJson) {
        mirrin_host::CJsonObject json;
        json.Raw("file", Quoted(pPath))
            .Add("channels", wave.GetNumberOfChannels())
            .Add("sample_rate", wave.GetSampleRate())
            .Add("bits", wave.GetSampleBits())
            .Add("encoding", wave.GetEncoding())
            .Add("encoding_name", EncodingName(wave.GetEncoding()))
            .Add("range_bits", wave.GetRangeBits())
            .Add("samples", wave.GetSamples())
            .Raw("duration_s", Duration(wave))
            .Add("data_truncated", wave.IsDataTruncated())
            .Raw("cues", CuesJson(wave))
            .Raw("regions", RegionsJson(wave));
        std::printf("%s\n", json.Str().c_str());
    } else {
        PrintText(pPath, wave);
    }
    return kExitOK;
}

} // namespace

MIRRIN_COMMAND("info", "reports the format, length and regions of a WAVE file", RunInfo);
