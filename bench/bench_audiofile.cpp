// Reading WAVE files through the audio-file layer.
//
// The file is 120 seconds of stereo 24-bit audio at 48 kHz (about 33 MB), made once in a
// temporary folder. Each channel is read through CWaveFile::Read into 32-bit integers in blocks
// of 16384 samples, as the time modification reads its inputs. The multi-channel path fetches
// one sample at a time at a stride of one frame, so the 64 KiB cache window is what keeps it
// from making a system call per sample. The baselines explain the figure: the same bytes read
// raw in 64 KiB blocks with the C library, and a mono file read through the same interface.
//
// Counters: bytes_per_second counts the stored bytes of the channels delivered or written;
// x_realtime is the seconds of audio read per second of wall time.
//
// Cue-heavy files: opening a file of N cues, each with a label and a note (40 000 cues and
// 80 000 texts is the largest, about 3 MB), must cost time in proportion to N; the fitted
// complexity says whether it does, and items_per_second (cues read per second) should stay flat
// as N grows.
#include "audiofile/WaveFile.h"
#include "common/CueChunks.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kSeconds = 120;
constexpr long kFrames = static_cast<long>(kRate) * kSeconds;
constexpr int kBlock = 16384;

// The benchmark's files, made on first use and removed when the program ends.
class CBenchFiles {
public:
    CBenchFiles()
    {
        const char* pTmp = std::getenv("TMPDIR");
        std::string strTemplate =
            std::string(pTmp && *pTmp ? pTmp : "/tmp") + "/mirrin_bench_XXXXXX";
        std::vector<char> buffer(strTemplate.begin(), strTemplate.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()))
            m_strFolder = buffer.data();
        m_strStereo = m_strFolder + "/stereo24.wav";
        m_strMono = m_strFolder + "/mono24.wav";
        m_bReady = !m_strFolder.empty() && Make(m_strStereo, 2) && Make(m_strMono, 1);
    }
    ~CBenchFiles()
    {
        std::error_code ec;
        if (!m_strFolder.empty())
            std::filesystem::remove_all(m_strFolder, ec);
    }
    bool Ready() const { return m_bReady; }
    const std::string& Stereo() const { return m_strStereo; }
    const std::string& Mono() const { return m_strMono; }

private:
    // Noise, written block by block through our own writer.
    static bool Make(const std::string& strPath, int nChannels)
    {
        CWaveFile wave(nullptr);
        if (wave.OpenWrite(CFileName(strPath), 3, kRate, nChannels, 0) != 0)
            return false;
        std::mt19937 rng(1234);
        std::uniform_int_distribution<int> dist(-4000000, 4000000);
        std::vector<int> block(kBlock);
        for (int c = 0; c < nChannels; ++c) {
            for (long nStart = 0; nStart < kFrames; nStart += kBlock) {
                const int nCount = static_cast<int>(std::min<long>(kBlock, kFrames - nStart));
                for (int i = 0; i < nCount; ++i)
                    block[static_cast<size_t>(i)] = dist(rng);
                int nWritten = 0;
                if (wave.Write(c, nStart, nCount, block.data(), &nWritten) != 0 ||
                    nWritten != nCount)
                    return false;
            }
        }
        return wave.Close(false) == 0;
    }

    std::string m_strFolder;
    std::string m_strStereo;
    std::string m_strMono;
    bool m_bReady = false;
};

const CBenchFiles& Files()
{
    static CBenchFiles s_files;
    return s_files;
}

void ReadChannels(benchmark::State& state, const std::string& strPath, int nChannels)
{
    if (!Files().Ready()) {
        state.SkipWithError("cannot make the benchmark's files");
        return;
    }
    std::vector<int> block(kBlock);
    for (auto _ : state) {
        CWaveFile wave(nullptr);
        if (wave.OpenRead(CFileName(strPath)) != 0) {
            state.SkipWithError("cannot open the file");
            return;
        }
        long nTotal = 0;
        for (int c = 0; c < nChannels; ++c) {
            for (long nStart = 0; nStart < kFrames; nStart += kBlock) {
                int nRead = 0;
                wave.Read(c, nStart, kBlock, block.data(), &nRead, false);
                nTotal += nRead;
            }
        }
        benchmark::DoNotOptimize(block.data());
        if (nTotal != kFrames * nChannels)
            state.SkipWithError("short read");
    }
    const double dSeconds = static_cast<double>(kSeconds) * nChannels;
    state.SetBytesProcessed(state.iterations() * kFrames * 3 * nChannels);
    state.counters["x_realtime"] = benchmark::Counter(
        dSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_StereoReadOneChannelAtATime(benchmark::State& state)
{
    ReadChannels(state, Files().Stereo(), 2);
}

// Both channels in one pass (ReadChannels), as a caller that wants them all can read them.
void BM_StereoReadAllChannelsAtOnce(benchmark::State& state)
{
    if (!Files().Ready()) {
        state.SkipWithError("cannot make the benchmark's files");
        return;
    }
    std::vector<int> left(kBlock), right(kBlock);
    int* pointers[2] = {left.data(), right.data()};
    for (auto _ : state) {
        CWaveFile wave(nullptr);
        if (wave.OpenRead(CFileName(Files().Stereo())) != 0) {
            state.SkipWithError("cannot open the file");
            return;
        }
        long nTotal = 0;
        for (long nStart = 0; nStart < kFrames; nStart += kBlock) {
            int nRead = 0;
            wave.ReadChannels(nStart, kBlock, pointers, &nRead);
            nTotal += nRead;
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        if (nTotal != kFrames)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(state.iterations() * kFrames * 3 * 2);
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(kSeconds) * 2 *
                                                          static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

void BM_MonoRead(benchmark::State& state)
{
    ReadChannels(state, Files().Mono(), 1);
}

// Writing: a new stereo 24-bit file of the same length, one channel after the other in blocks of
// 16384 samples as the edit writes its output, against the same bytes written raw with the C
// library. The second channel's blocks merge into frames already on disk.
void BM_StereoWriteOneChannelAtATime(benchmark::State& state)
{
    if (!Files().Ready()) {
        state.SkipWithError("cannot make the benchmark's files");
        return;
    }
    const std::string strPath = Files().Stereo() + ".out.wav";
    std::vector<int> block(kBlock);
    for (int i = 0; i < kBlock; ++i)
        block[static_cast<size_t>(i)] = (i * 7919) % 8000000 - 4000000;
    for (auto _ : state) {
        CWaveFile wave(nullptr);
        if (wave.OpenWrite(CFileName(strPath), 3, kRate, 2, 0) != 0) {
            state.SkipWithError("cannot open the file");
            return;
        }
        for (int c = 0; c < 2; ++c) {
            for (long nStart = 0; nStart < kFrames; nStart += kBlock) {
                const int nCount = static_cast<int>(std::min<long>(kBlock, kFrames - nStart));
                int nWritten = 0;
                if (wave.Write(c, nStart, nCount, block.data(), &nWritten) != 0 ||
                    nWritten != nCount) {
                    state.SkipWithError("short write");
                    return;
                }
            }
        }
        wave.Close(false);
    }
    std::remove(strPath.c_str());
    state.SetBytesProcessed(state.iterations() * kFrames * 3 * 2);
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(kSeconds) * 2 *
                                                          static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

void BM_RawFileWrite(benchmark::State& state)
{
    if (!Files().Ready()) {
        state.SkipWithError("cannot make the benchmark's files");
        return;
    }
    const std::string strPath = Files().Stereo() + ".raw";
    std::vector<unsigned char> buffer(65536, 0x5A);
    const size_t nTotal = static_cast<size_t>(kFrames) * 3 * 2;
    for (auto _ : state) {
        FILE* pFile = std::fopen(strPath.c_str(), "wb");
        if (!pFile) {
            state.SkipWithError("cannot open the file");
            return;
        }
        for (size_t nDone = 0; nDone < nTotal; nDone += buffer.size())
            std::fwrite(buffer.data(), 1, std::min(buffer.size(), nTotal - nDone), pFile);
        std::fclose(pFile);
    }
    std::remove(strPath.c_str());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(nTotal));
}

// Baseline: the stereo file's bytes through the C library in 64 KiB blocks, no conversion.
void BM_RawFileRead(benchmark::State& state)
{
    if (!Files().Ready()) {
        state.SkipWithError("cannot make the benchmark's files");
        return;
    }
    std::vector<unsigned char> buffer(65536);
    size_t nBytes = 0;
    for (auto _ : state) {
        FILE* pFile = std::fopen(Files().Stereo().c_str(), "rb");
        if (!pFile) {
            state.SkipWithError("cannot open the file");
            return;
        }
        nBytes = 0;
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pFile)) > 0)
            nBytes += n;
        std::fclose(pFile);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(nBytes));
}

// One file per cue count, made on first use in the benchmark's folder.
std::string CueHeavyFile(int nCues)
{
    static std::vector<std::pair<int, std::string>> s_made;
    for (const auto& made : s_made)
        if (made.first == nCues)
            return made.second;
    std::string strPath;
    if (Files().Ready()) {
        const std::string strCandidate = Files().Mono() + ".cues" + std::to_string(nCues) + ".wav";
        CWaveFile wave(nullptr);
        std::vector<int> samples(48000, 0);
        int nWritten = 0;
        if (wave.OpenWrite(CFileName(strCandidate), 2, kRate, 1, 0) == 0 &&
            wave.Write(0, 0, 48000, samples.data(), &nWritten) == 0 && wave.Close(false) == 0 &&
            cue_chunks::AppendChunks(strCandidate, cue_chunks::MakeCueChunks(nCues, 48000, true)))
            strPath = strCandidate;
    }
    s_made.emplace_back(nCues, strPath);
    return strPath;
}

void BM_OpenCueHeavyFile(benchmark::State& state)
{
    const int nCues = static_cast<int>(state.range(0));
    const std::string strPath = CueHeavyFile(nCues);
    if (strPath.empty()) {
        state.SkipWithError("cannot make the cue-heavy file");
        return;
    }
    for (auto _ : state) {
        CWaveFile wave(nullptr);
        if (wave.OpenRead(CFileName(strPath)) != 0 || wave.GetRegionCount() != nCues) {
            state.SkipWithError("the file does not read back");
            return;
        }
        benchmark::DoNotOptimize(wave.GetRegion(nCues - 1).m_strLabel.data());
    }
    state.SetComplexityN(nCues);
    state.SetItemsProcessed(state.iterations() * nCues);
}

} // namespace

BENCHMARK(BM_OpenCueHeavyFile)
    ->RangeMultiplier(2)
    ->Range(2500, 40000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);
BENCHMARK(BM_RawFileRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StereoReadOneChannelAtATime)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StereoReadAllChannelsAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MonoRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawFileWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StereoWriteOneChannelAtATime)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
