// The analysis stage: 120 s of 48 kHz audio into 10 ms frames of band levels, reported as
// times faster than real time ("x_realtime": seconds of audio analysed per second of wall
// time).
//
// FilterBank48k / FilterBank44k: the filter bank alone on one channel held in memory, frame
// by frame as the analysis calls it. ReadChannelOnly: reading channel 0 of a 24-bit mono
// WAVE file frame by frame, the baseline of what any analysis of a file pays.
// AnalyseChannel: that reading and the filter bank together, as `mirrin analyse` runs.
// DubStageStereo (once the process controller is built): the controller's whole analysis of
// a stereo Dub, filter bank plus the two 24-bit mono channel copies, through the host's
// analyse notification.
#include "analysis/FrameAnalyser.h"
#include "audiofile/AudioFile.h"
#include "datafiles/FiltFile.h"
#include "foundation/FileIO.h"
#include "host/HostSession.h"
#include "process/Mirrin_Process.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const int kSeconds = 120;

// Speech-like: voiced bursts with harmonics, noise bursts and near-silence, 200 ms each, on
// the 24-bit scale.
std::vector<int> MakeSignal(int nRate, unsigned nSeed)
{
    std::mt19937 rng(nSeed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<int> v(static_cast<size_t>(kSeconds) * nRate);
    for (size_t i = 0; i < v.size(); ++i) {
        const size_t nPhase = (i / (nRate / 5)) % 4;
        double d = 0.0;
        if (nPhase == 0 || nPhase == 2) {
            const double f0 = nPhase == 0 ? 130.0 : 210.0;
            for (int h = 1; h <= 8; ++h)
                d += std::sin(2 * M_PI * f0 * h * static_cast<double>(i) / nRate) / h;
            d *= 1500000.0;
        } else {
            d = (nPhase == 1 ? 300000.0 : 40.0) * noise(rng);
        }
        v[i] = static_cast<int>(d);
    }
    return v;
}

void Put(std::vector<unsigned char>* pOut, uint32_t nValue, int nBytes)
{
    for (int i = 0; i < nBytes; ++i)
        pOut->push_back(static_cast<unsigned char>((nValue >> (8 * i)) & 0xFF));
}

// A 24-bit PCM WAVE file of interleaved channels, written in one go.
void WriteWave(const CFileName& name, int nRate, const std::vector<std::vector<int>>& channels)
{
    const int nChannels = static_cast<int>(channels.size());
    const size_t nFrames = channels[0].size();
    std::vector<unsigned char> bytes;
    bytes.reserve(44 + nFrames * nChannels * 3);
    const uint32_t nData = static_cast<uint32_t>(nFrames * nChannels * 3);
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    Put(&bytes, 36 + nData, 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put(&bytes, 16, 4);
    Put(&bytes, 1, 2);
    Put(&bytes, nChannels, 2);
    Put(&bytes, nRate, 4);
    Put(&bytes, nRate * nChannels * 3, 4);
    Put(&bytes, nChannels * 3, 2);
    Put(&bytes, 24, 2);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    Put(&bytes, nData, 4);
    for (size_t i = 0; i < nFrames; ++i)
        for (int ch = 0; ch < nChannels; ++ch)
            Put(&bytes, static_cast<uint32_t>(channels[ch][i]), 3);
    FILE* pFile = std::fopen(name.GetFullPath().c_str(), "wb");
    if (pFile) {
        std::fwrite(bytes.data(), 1, bytes.size(), pFile);
        std::fclose(pFile);
    }
}

// The signals and files, made once per process; the files are removed at exit.
class CBenchData {
public:
    CBenchData()
    {
        m_Signal48k = MakeSignal(48000, 1);
        m_Signal44k = MakeSignal(44100, 2);
        m_Folder = CDiskPath::MakeTemporaryDirectory();
        m_Mono = CFileName(m_Folder, "mono.wav");
        m_Stereo = CFileName(m_Folder, "stereo.wav");
        WriteWave(m_Mono, 48000, {m_Signal48k});
        WriteWave(m_Stereo, 48000, {m_Signal48k, MakeSignal(48000, 3)});
    }
    ~CBenchData()
    {
        m_Mono.FileDelete();
        m_Stereo.FileDelete();
        m_Folder.DirDelete();
    }

    std::vector<int> m_Signal48k;
    std::vector<int> m_Signal44k;
    CDiskPath m_Folder;
    CFileName m_Mono;
    CFileName m_Stereo;
};

CBenchData& Data()
{
    static CBenchData data;
    return data;
}

void ReportRealTime(benchmark::State& state)
{
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}

void RunFilterBank(benchmark::State& state, int nRate, const std::vector<int>& signal)
{
    CFrameAnalyser analyser;
    int levels[4];
    for (auto _ : state) {
        if (analyser.Start(nRate) != 0) {
            state.SkipWithError("set-up failed");
            break;
        }
        const int nFrame = analyser.GetFrameLength();
        for (size_t nPos = 0; nPos + nFrame <= signal.size(); nPos += nFrame)
            analyser.AnalyseFrame(&signal[nPos], nFrame, levels);
        benchmark::DoNotOptimize(levels);
    }
    ReportRealTime(state);
}

void FilterBank48k(benchmark::State& state)
{
    RunFilterBank(state, 48000, Data().m_Signal48k);
}

void FilterBank44k(benchmark::State& state)
{
    RunFilterBank(state, 44100, Data().m_Signal44k);
}

void ReadChannelOnly(benchmark::State& state)
{
    std::unique_ptr<CAudioFile> pFile = CAudioFile::CreateFromFile(Data().m_Mono, nullptr, false);
    if (!pFile) {
        state.SkipWithError("cannot open the WAVE file");
        return;
    }
    std::vector<int> buffer(480);
    for (auto _ : state) {
        for (long nPos = 0; nPos < pFile->GetSamples(); nPos += 480) {
            int nRead = 0;
            pFile->Read(0, nPos, 480, buffer.data(), &nRead, false);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    ReportRealTime(state);
}

void AnalyseChannel(benchmark::State& state)
{
    std::unique_ptr<CAudioFile> pFile = CAudioFile::CreateFromFile(Data().m_Mono, nullptr, false);
    if (!pFile) {
        state.SkipWithError("cannot open the WAVE file");
        return;
    }
    CFrameAnalyser analyser;
    for (auto _ : state) {
        CFilterFile frames(48000);
        if (analyser.Start(48000) != 0 || CFrameAnalyser::OpenWrite(&frames) != 0 ||
            analyser.AnalyseChannel(*pFile, 0, &frames) != 0) {
            state.SkipWithError("analysis failed");
            break;
        }
        benchmark::DoNotOptimize(frames.GetFrames());
    }
    ReportRealTime(state);
}

void DubStageStereo(benchmark::State& state)
{
    const std::string strPath = Data().m_Stereo.GetFullPath();
    for (auto _ : state) {
        CHostSession session;
        // Only the Dub: the render that follows a Dub analysis stops at once without a Guide.
        if (session.Analyse(false, strPath) != 0) {
            state.SkipWithError("Dub analysis failed");
            break;
        }
    }
    ReportRealTime(state);
}

} // namespace

BENCHMARK(FilterBank48k)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(FilterBank44k)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(ReadChannelOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(AnalyseChannel)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(DubStageStereo)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
