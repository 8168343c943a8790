// The alternative aligner on 120 s of speech-like Guide against a 120 s Dub that is a warped,
// slightly changed copy of it (frame data built in code), reported as times faster than real time
// ("x_realtime": seconds of Guide aligned per second of wall time) with the search's memory.
//
// OrvoSearch: the search alone (dtwcore::COrvo with its default sizes) on prepared frame records.
// AlignUsingOrvo: the whole front end from the interleaved filter buffer to the path: records,
// level statistics, classes, lead-in trimming, the search and the path file. TasOrvo /
// TasFrameLevel: the whole alignment run (`tas`) from two filter files with the alternative-aligner
// flag set and clear: the ratio of the two is the price of the alternative aligner against the
// frame-level search of the presets, on the same material in the same process. Memory counters:
// search_MB is what init() allocates (columns, node pool, traceback array) and is fixed whatever
// the signals; nodes_high_water the most path nodes in use at once; peak_rss_MB the process's
// resident peak.
#include "align/TASPresets.h"
#include "align/Tas.h"
#include "align/orvo/Orvo.h"
#include "align/orvo/tasorvo.h"
#include "datafiles/FiltFile.h"
#include "datafiles/PathFile.h"
#include "foundation/Vectors.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <array>
#include <random>
#include <vector>

namespace {

const int kSeconds = 120;
const int kFrames = kSeconds * 100;

using Frame = std::array<int, 4>;

struct Material {
    std::vector<Frame> vGuide;
    std::vector<Frame> vDub;
};

// Syllable-like bursts of band levels with pauses; the Dub repeats or drops a frame now and then
// (at most one per Guide frame) and changes levels by a decibel or two.
const Material& GetMaterial()
{
    static const Material m = [] {
        Material r;
        std::mt19937 rng(2024);
        std::uniform_int_distribution<int> noise(12, 16), level(50, 78), syllable(12, 30),
            pause(4, 40);
        while (static_cast<int>(r.vGuide.size()) < kFrames) {
            const int n = syllable(rng);
            for (int i = 0; i < n; ++i)
                r.vGuide.push_back({level(rng), level(rng) - 5, level(rng) - 10, level(rng) - 15});
            const int p = pause(rng);
            for (int i = 0; i < p; ++i)
                r.vGuide.push_back({noise(rng), noise(rng), noise(rng), noise(rng)});
        }
        r.vGuide.resize(kFrames);
        std::uniform_int_distribution<int> warp(0, 24), change(-2, 2);
        for (size_t i = 0; i < r.vGuide.size() && static_cast<int>(r.vDub.size()) < kFrames; ++i) {
            const int w = warp(rng);
            if (w == 0)
                continue; // dropped
            const int nCopies = w == 1 ? 2 : 1;
            for (int c = 0; c < nCopies; ++c) {
                Frame f = r.vGuide[i];
                for (int& v : f)
                    v = std::max(1, v + change(rng));
                r.vDub.push_back(f);
            }
        }
        while (static_cast<int>(r.vDub.size()) < kFrames)
            r.vDub.push_back(r.vDub.back());
        r.vDub.resize(kFrames);
        return r;
    }();
    return m;
}

void FillBuffer(int2Vector* pBuffer, const Material& m)
{
    pBuffer->Lock();
    int32_t* p = pBuffer->GetPtr();
    for (int f = 0; f < kFrames; ++f)
        for (int b = 0; b < 4; ++b) {
            p[f * 8 + 2 * (b + 1) + 1 - 2 - 1] =
                m.vGuide[static_cast<size_t>(f)][static_cast<size_t>(b)];
            p[f * 8 + 2 * (b + 1) + 2 - 2 - 1] =
                m.vDub[static_cast<size_t>(f)][static_cast<size_t>(b)];
        }
    pBuffer->Unlock();
}

double PeakRssMB()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Records prepared by the front end's own preparation steps.
void Prepare(const std::vector<Frame>& frames, std::vector<dtwcore::orvo_signal>* pOut)
{
    const int n = static_cast<int>(frames.size());
    pOut->assign(frames.size(), dtwcore::orvo_signal{});
    for (int i = 0; i < n; ++i) {
        int nSum = 0;
        for (int k = 0; k < 4; ++k) {
            (*pOut)[static_cast<size_t>(i)].signal[k] =
                static_cast<int16_t>(frames[static_cast<size_t>(i)][static_cast<size_t>(k)]);
            nSum += frames[static_cast<size_t>(i)][static_cast<size_t>(k)];
        }
        (*pOut)[static_cast<size_t>(i)].mean_signal = static_cast<int16_t>(nSum / 4);
    }
    for (int k = 0; k < 4; ++k)
        stage2a_proc(pOut->data(), n, k, nullptr);
    const int kMargins[4] = {0, 0, 1, 1};
    std::vector<int> vCounts(frames.size()), vFlags(frames.size());
    AnalyzeNoise(pOut->data(), n, 4, kMargins, vCounts.data());
    MedianFilter(vCounts.data(), n, 2, vFlags.data());
    AnalyzeSignalType(pOut->data(), n, vFlags.data(), 100);
}

void BM_OrvoSearch(benchmark::State& state)
{
    std::vector<dtwcore::orvo_signal> vGuide, vDub;
    Prepare(GetMaterial().vGuide, &vGuide);
    Prepare(GetMaterial().vDub, &vDub);
    std::vector<int> vOut(200);
    int nHighWater = 0, nEntries = 0;
    for (auto _ : state) {
        dtwcore::COrvo orvo;
        orvo.init(1000, 4, 4, 3500000);
        int nAccepted = 0;
        orvo.reset(vDub.data(), kFrames, nAccepted, nullptr, nullptr);
        int p = 0;
        nEntries = 0;
        while (p < kFrames) {
            int nProcessed = 0, nEmitted = 0;
            const int r = orvo.proc_frames(vGuide.data() + p, std::min(200, kFrames - p),
                                           nProcessed, vOut.data(), 200, nEmitted);
            nEntries += nEmitted;
            if (r < 0) {
                state.SkipWithError("search failed");
                return;
            }
            p += nProcessed;
            if (r & dtwcore::ORVO_DUB_END)
                break;
        }
        int nEmitted = 0;
        while (orvo.flush(vOut.data(), 200, nEmitted) == 3)
            nEntries += nEmitted;
        nEntries += nEmitted;
        nHighWater = orvo.NodesHighWater();
        benchmark::DoNotOptimize(vOut.data());
    }
    const double dSearchBytes = 5.0 * 1000 * 12 + 3500000.0 * 16 + 1000 * 4;
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["frames_per_s"] = benchmark::Counter(
        static_cast<double>(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["nodes_high_water"] = nHighWater;
    state.counters["path_entries"] = nEntries;
    state.counters["search_MB"] = dSearchBytes / (1024.0 * 1024.0);
    state.counters["peak_rss_MB"] = PeakRssMB();
}
BENCHMARK(BM_OrvoSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AlignUsingOrvo(benchmark::State& state)
{
    int2Vector buffer(1, 96000);
    FillBuffer(&buffer, GetMaterial());
    TAS_parameter_block block{};
    LoadTasPreset(3, &block);
    block.m_bUseOrvo = 1;
    for (auto _ : state) {
        CPathFile path(12000);
        path.OpenReadWrite(nullptr, 4);
        unsigned nOut = 0, nStatus = 0;
        align_using_orvo(&block, 48000, 4, kFrames, kFrames, &buffer, &path, nullptr, nullptr,
                         nullptr, 60.0f, &nOut, nullptr, nullptr, &nStatus);
        if (nStatus != 0 && nStatus != 2916) {
            state.SkipWithError("alignment failed");
            return;
        }
        benchmark::DoNotOptimize(path.GetEntries());
    }
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = PeakRssMB();
}
BENCHMARK(BM_AlignUsingOrvo)->Unit(benchmark::kMillisecond)->UseRealTime();

void WriteFilter(CFilterFile* pFile, const std::vector<Frame>& frames)
{
    pFile->OpenMemory(0, 4, 144, 144);
    std::vector<int> values;
    for (const Frame& f : frames)
        values.insert(values.end(), f.begin(), f.end());
    pFile->WriteFrames(0, static_cast<int>(frames.size()), values.data());
}

void RunTas(benchmark::State& state, bool bOrvo)
{
    CFilterFile guide(48000), dub(48000);
    WriteFilter(&guide, GetMaterial().vGuide);
    WriteFilter(&dub, GetMaterial().vDub);
    TAS_parameter_block block{};
    for (auto _ : state) {
        LoadTasPreset(3, &block);
        block.m_bUseOrvo = bOrvo ? 1 : 0;
        CPathFile path(12000);
        path.OpenReadWrite(nullptr, 4);
        unsigned nAux = 0, nStatus = 0;
        tas(&block, 480, 48000, 0, 0, 0, 0, &guide, &dub, nullptr, nullptr, nullptr, 60.0f, &path,
            &nAux, nullptr, nullptr, &nStatus);
        if (nStatus != 0 && nStatus != 2916) {
            state.SkipWithError("alignment failed");
            return;
        }
        benchmark::DoNotOptimize(path.GetEntries());
    }
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_TasOrvo(benchmark::State& state)
{
    RunTas(state, true);
}
BENCHMARK(BM_TasOrvo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TasFrameLevel(benchmark::State& state)
{
    RunTas(state, false);
}
BENCHMARK(BM_TasFrameLevel)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
