// Writes the seed corpora of the fuzz harnesses with our own writers, so that every seed is a
// file this program could have made itself, and the fuzzer starts from the inside of each format.
//
//   make_fuzz_seeds FOLDER     makes FOLDER/fuzz_wavefile, fuzz_filterfile, fuzz_pathfile and
//                              fuzz_hostbridge, each holding its seeds (existing seeds are
//                              replaced).
#include "audiofile/WaveFile.h"
#include "common/CueChunks.h"
#include "datafiles/FiltFile.h"
#include "datafiles/PathFile.h"

#include "BridgeSeeds.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool g_bFailed = false;

void Check(bool bOk, const std::string& strWhat)
{
    if (!bOk) {
        std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", strWhat.c_str());
        g_bFailed = true;
    }
}

// A short decaying tone in every channel, written through CWaveFile.
bool WriteWave(const std::string& strPath, int nBytes, int nChannels, int nSamples,
               const std::vector<PTRegion>& regions = {})
{
    CWaveFile wave(nullptr);
    for (const PTRegion& region : regions)
        wave.AddPTRegion(region);
    if (wave.OpenWrite(CFileName(strPath), nBytes, 48000, nChannels, 0) != 0)
        return false;
    const double dFull = std::ldexp(1.0, 8 * nBytes - 1) - 1.0;
    std::vector<int> samples(static_cast<size_t>(nSamples));
    for (int c = 0; c < nChannels; ++c) {
        for (int i = 0; i < nSamples; ++i)
            samples[static_cast<size_t>(i)] =
                static_cast<int>(dFull * std::exp(-i / 40.0) * std::sin(0.3 * (i + 1) * (c + 1)));
        int nWritten = 0;
        if (wave.Write(c, 0, nSamples, samples.data(), &nWritten) != 0)
            return false;
    }
    return wave.Close(false) == 0;
}

// Our writer makes integer PCM only; a float file is the same layout with the float tag and
// samples of +-1.0 scale.
bool WriteFloatWave(const std::string& strPath)
{
    if (!WriteWave(strPath, 4, 1, 16))
        return false;
    std::FILE* pFile = std::fopen(strPath.c_str(), "r+b");
    if (!pFile)
        return false;
    const unsigned char tag[2] = {3, 0};
    bool bOk = std::fseek(pFile, 20, SEEK_SET) == 0 && std::fwrite(tag, 1, 2, pFile) == 2;
    bOk = bOk && std::fseek(pFile, 44, SEEK_SET) == 0;
    for (int i = 0; bOk && i < 16; ++i) {
        const float f = static_cast<float>(std::sin(0.5 * i));
        bOk = std::fwrite(&f, 4, 1, pFile) == 1;
    }
    return std::fclose(pFile) == 0 && bOk;
}

void MakeWaveSeeds(const std::string& strFolder)
{
    const std::string s = strFolder + "/";
    Check(WriteWave(s + "mono8.wav", 1, 1, 40), "mono8.wav");
    Check(WriteWave(s + "mono16.wav", 2, 1, 64), "mono16.wav");
    Check(WriteWave(s + "mono24.wav", 3, 1, 48), "mono24.wav");
    Check(WriteWave(s + "mono32.wav", 4, 1, 32), "mono32.wav");
    Check(WriteWave(s + "stereo16.wav", 2, 2, 50), "stereo16.wav");
    Check(WriteWave(s + "three24.wav", 3, 3, 20), "three24.wav");
    Check(WriteFloatWave(s + "float.wav"), "float.wav");
    Check(WriteWave(s + "regions.wav", 2, 2, 30,
                    {PTRegion(0, 0, 0, 29, 29, "Take 1", 1, 2),
                     PTRegion(10, 0, 0, 20, 20, "Middle", 3, 4)}),
          "regions.wav");
    Check(WriteWave(s + "cues.wav", 2, 1, 64) &&
              cue_chunks::AppendChunks(s + "cues.wav", cue_chunks::MakeCueChunks(4, 64, true)),
          "cues.wav");
    // Many cues, each with a label and a note: the kind of file that once took quadratic time
    // (bench_audiofile times the large ones; a seed stays small enough to mutate quickly).
    Check(WriteWave(s + "cue_heavy.wav", 2, 1, 400) &&
              cue_chunks::AppendChunks(s + "cue_heavy.wav",
                                       cue_chunks::MakeCueChunks(200, 400, true)),
          "cue_heavy.wav");
}

void MakeFilterSeeds(const std::string& strFolder)
{
    struct Seed {
        const char* pName;
        int nBands;
        int nFrames;
    } seeds[] = {
        {"empty.filt", 4, 0}, {"four.filt", 4, 40}, {"two.filt", 2, 9}, {"one.filt", 1, 3}};
    for (const Seed& seed : seeds) {
        CFilterFile file(64);
        const CFileName name(strFolder + "/" + seed.pName);
        std::vector<int> levels(static_cast<size_t>(seed.nBands * seed.nFrames));
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i] = 1 + static_cast<int>((i * 29) % 144);
        bool bOk = file.OpenReadWrite(&name, seed.nBands, 120, 144) == 0 &&
                   file.WriteFrames(0, seed.nFrames, levels.data()) == 0;
        Check(file.Close() == 0 && bOk, seed.pName);
    }
}

void MakePathSeeds(const std::string& strFolder)
{
    struct Seed {
        const char* pName;
        std::vector<int> entries;
    } seeds[] = {
        {"empty.path", {}},
        // Holds, skips and the end marker, as an alignment writes them.
        {"aligned.path", {1, 2, 2, 3, 5, 6, 7, 7, 7, 8, 10, 11, 12, 13, -1}},
        {"marks.path", {-3, 0x7FFFFFFF, 4, 0, 6, -1}},
    };
    for (const Seed& seed : seeds) {
        CPathFile path(16);
        const CFileName name(strFolder + "/" + seed.pName);
        bool bOk = path.OpenReadWrite(const_cast<CFileName*>(&name), 4) == 0 &&
                   path.Write(0, static_cast<int>(seed.entries.size()), seed.entries.data()) == 0;
        Check(path.Close() == 0 && bOk, seed.pName);
    }
}

void WriteSeed(const std::string& strPath, const std::vector<uint8_t>& bytes)
{
    std::FILE* pFile = std::fopen(strPath.c_str(), "wb");
    bool bOk = pFile && std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    Check(pFile && std::fclose(pFile) == 0 && bOk, strPath);
}

void MakeBridgeSeeds(const std::string& strFolder)
{
    using namespace bridge_input;
    paramGetEstimatedOutput estimate = {};
    paramRenderSelectedRegion render = {};
    paramGetAudioFiles files = {};
    const uint8_t bUse = 1;
    const int64_t nCount = 0;

    // The road of one alignment: Guide, Dub (which renders), then every question the host asks.
    std::vector<uint8_t> road;
    AppendMode(&road, true);
    Append(&road, kSelectPostAnalyze, Analyse("g.wav", kGuideSamples, kSampleRate));
    AppendMode(&road, false);
    Append(&road, kSelectPostAnalyze, Analyse("d.wav", kDubSamples, kSampleRate));
    Append(&road, kSelectEstimatedOutput, estimate);
    Append(&road, kSelectRenderSelected, render);
    Append(&road, kSelectGetAudioFiles, files);
    Append(&road, kSelectUseAlignedLength, bUse);
    Append(&road, kSelectChangeCount, nCount);
    WriteSeed(strFolder + "/road.bin", road);

    // Questions before anything was analysed, and a render without signals.
    std::vector<uint8_t> early;
    Append(&early, kSelectEstimatedOutput, estimate);
    Append(&early, kSelectRenderSelected, render);
    Append(&early, kSelectGetAudioFiles, files);
    Append(&early, kSelectChangeCount, nCount);
    WriteSeed(strFolder + "/early.bin", early);

    // A selection inside the region, a region starting late on the timeline, and a rate that
    // differs from the file's.
    std::vector<uint8_t> selection;
    paramPostAnalyze guide = Analyse("g.wav", kGuideSamples, kSampleRate);
    guide.m_Region.m_dStart = 96000.0;
    guide.m_Region.m_dSelectionStart = 2205.0;
    guide.m_Region.m_dSelectionEnd = 16000.0;
    AppendMode(&selection, true);
    Append(&selection, kSelectPostAnalyze, guide);
    AppendMode(&selection, false);
    Append(&selection, kSelectPostAnalyze, Analyse("d.wav", kDubSamples, 48000));
    Append(&selection, kSelectRenderSelected, render);
    WriteSeed(strFolder + "/selection.bin", selection);

    // Inputs that are not audio: a missing file, the FIFO, a folder.
    std::vector<uint8_t> missing;
    Append(&missing, kSelectPostAnalyze, Analyse("missing.wav", 1000, kSampleRate));
    Append(&missing, kSelectPostAnalyze, Analyse("fifo", 1000, kSampleRate));
    Append(&missing, kSelectPostAnalyze, Analyse("", 1000, kSampleRate));
    WriteSeed(strFolder + "/missing.bin", missing);

    // An identifier the bridge does not know.
    std::vector<uint8_t> unknown = {kSelectUnknown, 'Q', 'X', 'P', 'X'};
    unknown.resize(unknown.size() + 16, 0xA5);
    WriteSeed(strFolder + "/unknown.bin", unknown);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "usage: make_fuzz_seeds FOLDER\n"
                     "Writes the seed corpora of the fuzz harnesses into FOLDER/<harness>/.\n");
        return argc == 2 ? 0 : 2;
    }
    const std::string strRoot = argv[1];
    struct Corpus {
        const char* pHarness;
        void (*pMake)(const std::string&);
    } corpora[] = {{"fuzz_wavefile", MakeWaveSeeds},
                   {"fuzz_filterfile", MakeFilterSeeds},
                   {"fuzz_pathfile", MakePathSeeds},
                   {"fuzz_hostbridge", MakeBridgeSeeds}};
    for (const Corpus& corpus : corpora) {
        const std::string strFolder = strRoot + "/" + corpus.pHarness;
        std::error_code ec;
        std::filesystem::create_directories(strFolder, ec);
        if (ec) {
            std::fprintf(stderr, "make_fuzz_seeds: cannot make %s: %s\n", strFolder.c_str(),
                         ec.message().c_str());
            return 1;
        }
        corpus.pMake(strFolder);
    }
    return g_bFailed ? 1 : 0;
}
