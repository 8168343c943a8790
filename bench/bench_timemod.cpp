// The editing stage alone: two mono 24-bit Dub copies of 120 s at 48 kHz (a stereo Dub)
// edited along a path, reported as times faster than real time ("x_realtime": seconds of
// Dub edited per second of wall time).
//
// EditEvery200ms: an edit every 20 frames, alternately a held frame (expansion) and a
// skipped one (compression), so the length stays near 120 s. StraightCopy: the same files
// along a path without jumps, the baseline of plain reading, staging and writing that
// every edit pays anyway; the difference is the cost of the edit-point searches and
// crossfades.
#include "audiofile/AudioFile.h"
#include "audiofile/WaveFile.h"
#include "datafiles/PathFile.h"
#include "foundation/FileIO.h"
#include "timemod/TMAudio.h"
#include "timemod/TimeModSetup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const int kRate = 48000;
const int kFrame = kRate / 100;
const int kSeconds = 120;
const int kFrames = kSeconds * 100;

// Two Dub copies made once per process and removed at exit.
class CBenchFiles {
public:
    CBenchFiles()
    {
        m_Folder = CDiskPath::MakeTemporaryDirectory();
        for (int ch = 0; ch < 2; ++ch) {
            m_Inputs.emplace_back(m_Folder, "dub" + std::to_string(ch) + ".wav");
            m_Outputs.emplace_back(m_Folder, "aligned" + std::to_string(ch) + ".wav");
            Make(m_Inputs.back(), 17u + static_cast<unsigned>(ch));
        }
    }
    ~CBenchFiles()
    {
        for (auto& n : m_Inputs)
            n.FileDelete();
        for (auto& n : m_Outputs)
            n.FileDelete();
        m_Folder.DirDelete();
    }

    std::vector<CFileName> m_Inputs;
    std::vector<CFileName> m_Outputs;

private:
    // Speech-like: voiced bursts with harmonics, noise bursts and near-silence, 200 ms each.
    static void Make(const CFileName& name, unsigned nSeed)
    {
        std::mt19937 rng(nSeed);
        std::normal_distribution<double> noise(0.0, 1.0);
        std::vector<int> v(static_cast<size_t>(kSeconds) * kRate);
        for (size_t i = 0; i < v.size(); ++i) {
            const size_t nPhase = (i / (kRate / 5)) % 4;
            double d = 0.0;
            if (nPhase == 0 || nPhase == 2) {
                const double f0 = nPhase == 0 ? 130.0 : 210.0;
                for (int h = 1; h <= 4; ++h)
                    d += std::sin(2 * M_PI * f0 * h * static_cast<double>(i) / kRate) / h;
                d *= 1500000.0;
            } else {
                d = (nPhase == 1 ? 300000.0 : 40.0) * noise(rng);
            }
            v[i] = static_cast<int>(d);
        }
        CWaveFile file(nullptr);
        file.OpenWrite(name, 3, kRate, 1, 0);
        int nWritten = 0;
        file.Write(0, 0, static_cast<int>(v.size()), v.data(), &nWritten);
        file.Close(false);
    }

    CDiskPath m_Folder;
};

CBenchFiles& Files()
{
    static CBenchFiles files;
    return files;
}

void RunEdit(benchmark::State& state, bool bEdits)
{
    CBenchFiles& files = Files();
    CPathFile path(kFrames + 2);
    path.OpenReadWrite(nullptr, 4);
    std::vector<int> entries;
    int f = 1;
    for (int g = 0; g < kFrames && f <= kFrames; ++g) {
        entries.push_back(f);
        // Every 20th Guide frame holds (even edits) or skips (odd edits) a Dub frame.
        const bool bEdit = bEdits && g % 20 == 19;
        f += !bEdit ? 1 : ((g / 20) % 2 == 0 ? 0 : 2);
    }
    entries.push_back(f > kFrames ? kFrames : f);
    entries.push_back(-1);
    path.Write(0, static_cast<int>(entries.size()), entries.data());

    for (auto _ : state) {
        CTMAudio tm(true);
        for (int ch = 0; ch < 2; ++ch) {
            tm.AddInputFileName(&files.m_Inputs[ch]);
            tm.AddOutputFileName(&files.m_Outputs[ch]);
        }
        MAudioRegion region;
        region.m_dSelectionEnd = static_cast<double>(kSeconds) * kRate;
        const int nStatus = TimeModEntry(&tm, &region, -1.0f, &path);
        if (nStatus != 0) {
            state.SkipWithError("edit failed");
            break;
        }
    }
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}

void EditEvery200ms(benchmark::State& state)
{
    RunEdit(state, true);
}

void StraightCopy(benchmark::State& state)
{
    RunEdit(state, false);
}

} // namespace

BENCHMARK(EditEvery200ms)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(StraightCopy)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
