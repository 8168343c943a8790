// The alignment: 120 s of Guide against 120 s of Dub (12000 frames of four band levels each),
// built in code as syllable-like bursts with pauses; the Dub is a warped copy (one frame in
// nine repeated, one in eight dropped) with its levels changed by up to 2 dB, filled up to
// 120 s, so that the path runs through all 12000 Guide frames.
//
// AlignPreset/N: InitAlign + Align with preset N, as the controller runs it, path file in
// memory. Counters: "frames_per_s" (Guide frames aligned per second), "x_realtime" (seconds of
// Guide aligned per second of wall time), "search_MB" (the working memory of one alignment:
// the frame buffer, the path vector, the level tables and the search's ring, histories and
// slot arrays, all fixed in size), "peak_rss_MB" (the whole process, for scale).
// PackFrames: packing both filter files into the frame buffer alone, the baseline that every
// alignment pays before its search.
#include "align/Align.h"
#include "align/FBIndex.h"
#include "align/PATHIO.h"
#include "align/Tas.h"
#include "align/Zip.h"
#include "datafiles/FiltFile.h"
#include "datafiles/PathFile.h"
#include "foundation/Vectors.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

const int kFrames = 12000;

// Frame-major levels, four bands per frame.
std::vector<int> MakeGuide(unsigned nSeed)
{
    std::mt19937 rng(nSeed);
    std::uniform_int_distribution<int> syllable(8, 25), pause(3, 30), peak(70, 110), jitter(-4, 4),
        noise(18, 24);
    std::vector<int> v;
    bool bVoice = true;
    while (static_cast<int>(v.size()) < 4 * kFrames) {
        int n = bVoice ? syllable(rng) : pause(rng);
        int peaks[4];
        for (int b = 0; b < 4; ++b)
            peaks[b] = peak(rng) - 8 * b;
        for (int k = 0; k < n; ++k) {
            double dShape = std::sin(3.14159265 * (k + 0.5) / n);
            for (int b = 0; b < 4; ++b)
                v.push_back(bVoice ? std::clamp(20 + static_cast<int>((peaks[b] - 20) * dShape) +
                                                    jitter(rng),
                                                1, 144)
                                   : noise(rng));
        }
        bVoice = !bVoice;
    }
    v.resize(4 * kFrames);
    return v;
}

std::vector<int> MakeDub(const std::vector<int>& guide, unsigned nSeed)
{
    std::mt19937 rng(nSeed);
    std::uniform_int_distribution<int> change(-2, 2);
    std::vector<int> v;
    for (int g = 0; g < kFrames && static_cast<int>(v.size()) < 4 * kFrames; ++g) {
        if (g % 8 == 7)
            continue;
        int nCopies = g % 9 == 8 ? 2 : 1;
        for (int c = 0; c < nCopies; ++c)
            for (int b = 0; b < 4; ++b)
                v.push_back(std::clamp(guide[4 * g + b] + change(rng), 1, 144));
    }
    // Fill to 120 s with the Guide's start, so both signals are full length.
    for (size_t i = 0; v.size() < static_cast<size_t>(4 * kFrames); ++i)
        v.push_back(guide[i]);
    v.resize(4 * kFrames);
    return v;
}

struct Signals {
    CFilterFile guide{48000};
    CFilterFile dub{48000};
    Signals()
    {
        std::vector<int> g = MakeGuide(2024);
        std::vector<int> d = MakeDub(g, 7);
        guide.OpenMemory(0, 4, 144, 144);
        dub.OpenMemory(0, 4, 144, 144);
        guide.WriteFrames(0, kFrames, g.data());
        dub.WriteFrames(0, kFrames, d.data());
    }
};

Signals& GetSignals()
{
    static Signals signals;
    return signals;
}

double PeakRssMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void AlignPreset(benchmark::State& state)
{
    Signals& s = GetSignals();
    CPathFile path(12000);
    int nStatus = 0;
    for (auto _ : state) {
        path.OpenReadWrite(nullptr, 4);
        InitAlign(&s.guide, &s.dub, nullptr, nullptr, nullptr, &path, nullptr, nullptr, nullptr,
                  nullptr, nullptr);
        nStatus = Align(static_cast<int>(state.range(0)), 48000, 0, 0, 0, 0);
        benchmark::DoNotOptimize(path.GetEntries());
    }
    if (nStatus != 0)
        state.SkipWithError("alignment failed");
    const double dSearchBytes = zipdtg_memory_bytes() + 4.0 * kFrameBufferSize +
                                4.0 * (kPathVectorHigh + 1) + 4.0 * 150 * 4 * 2;
    state.counters["frames_per_s"] = benchmark::Counter(
        static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["x_realtime"] =
        benchmark::Counter(kFrames / 100.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["search_MB"] = dSearchBytes / (1024.0 * 1024.0);
    state.counters["peak_rss_MB"] = PeakRssMB();
    state.counters["path_entries"] = path.GetEntries();
}
BENCHMARK(AlignPreset)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);

void PackFrames(benchmark::State& state)
{
    Signals& s = GetSignals();
    int2Vector buffer(1, kFrameBufferSize);
    buffer.Lock();
    int nBands = 0, nGuide = 0, nDub = 0;
    for (auto _ : state) {
        LoadFilterBuffer(&buffer, &s.guide, &s.dub, &nBands, &nGuide, &nDub);
        benchmark::DoNotOptimize(buffer.GetPtr());
    }
    buffer.Unlock();
    state.counters["frames_per_s"] = benchmark::Counter(
        static_cast<double>(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(PackFrames)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
