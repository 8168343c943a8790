// The whole road of one alignment through the host's notifications, on 60 s of a mono
// 48 kHz Guide and a Dub 10 % slower, as `mirrin align` runs it: both analyses, the
// alignment and the edit ("x_realtime": seconds of Dub audio handled per second of wall
// time).
//
// WholeSession: analyse the Guide, analyse the Dub (which aligns and edits at once), read
// the result. EditAgain: a render request on an existing path, that is the edit alone
// (the Dub copies are read, cut along the path and written as the Aligned file); its
// baseline is CopyDubOnly, reading the Dub copy and writing it out unchanged through the
// same WAVE classes.
#include "audiofile/AudioFile.h"
#include "audiofile/WaveFile.h"
#include "foundation/FileIO.h"
#include "host/HostSession.h"
#include "process/Mirrin_Process.h"
#include "ui/HostBridge.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kRate = 48000;
const double kGuideSeconds = 60.0;
const double kDubSeconds = 66.0;

// Syllable-like bursts of a harmonic tone with pauses, on the 24-bit scale. The Dub is the
// same material played 10 % slower.
std::vector<int> MakeSpeech(double dSeconds, double dStretch, unsigned nSeed)
{
    std::mt19937 random(nSeed);
    std::uniform_real_distribution<double> pitch(110.0, 220.0);
    std::uniform_real_distribution<double> length(0.08, 0.25);
    std::vector<int> samples(static_cast<size_t>(dSeconds * kRate), 0);
    double dPosition = 0.1 * kRate * dStretch;
    while (dPosition < samples.size()) {
        const long nBurst = static_cast<long>(length(random) * kRate * dStretch);
        const double dPitch = pitch(random);
        for (long i = 0; i < nBurst && dPosition + i < samples.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            double dValue = 0.0;
            for (int h = 1; h <= 10; ++h)
                dValue += std::sin(2.0 * M_PI * dPitch * h * t) / h;
            samples[static_cast<size_t>(dPosition) + i] =
                static_cast<int>(1.0e6 * std::sin(M_PI * i / nBurst) * dValue);
        }
        dPosition += nBurst + length(random) * kRate * 0.6 * dStretch;
    }
    return samples;
}

struct BenchData {
    BenchData()
    {
        char folder[] = "/tmp/mirrin-bench-controller-XXXXXX";
        if (mkdtemp(folder))
            m_strFolder = folder;
        m_strGuide = Write("guide.wav", MakeSpeech(kGuideSeconds, 1.0, 5));
        m_strDub = Write("dub.wav", MakeSpeech(kDubSeconds, 1.1, 5));
    }
    ~BenchData()
    {
        std::remove(m_strGuide.c_str());
        std::remove(m_strDub.c_str());
        rmdir(m_strFolder.c_str());
    }
    std::string Write(const char* pName, const std::vector<int>& samples)
    {
        const std::string strPath = m_strFolder + "/" + pName;
        CWaveFile file(nullptr);
        int nWritten = 0;
        file.OpenWrite(CFileName(strPath), 3, kRate, 1, 0);
        file.Write(0, 0, static_cast<int>(samples.size()), samples.data(), &nWritten);
        file.Close(false);
        return strPath;
    }
    std::string m_strFolder;
    std::string m_strGuide;
    std::string m_strDub;
};

const BenchData& Data()
{
    static BenchData data;
    return data;
}

void ReportRealTime(benchmark::State& state)
{
    state.counters["x_realtime"] =
        benchmark::Counter(kDubSeconds * state.iterations(), benchmark::Counter::kIsRate);
}

void WholeSession(benchmark::State& state)
{
    for (auto _ : state) {
        CHostSession session;
        HostRenderResult result;
        if (session.Analyse(true, Data().m_strGuide) != 0 ||
            session.Analyse(false, Data().m_strDub) != 0 || session.Render(&result) != 0) {
            state.SkipWithError("alignment failed");
            break;
        }
        benchmark::DoNotOptimize(result.m_nEnd);
    }
    ReportRealTime(state);
}

void EditAgain(benchmark::State& state)
{
    CHostSession session;
    HostRenderResult result;
    if (session.Analyse(true, Data().m_strGuide) != 0 ||
        session.Analyse(false, Data().m_strDub) != 0) {
        state.SkipWithError("alignment failed");
        return;
    }
    for (auto _ : state) {
        paramRenderSelectedRegion param = {};
        session.GetController()->NotificationReceived(kNotifyRenderSelected, &param, sizeof(param));
        if (!param.m_bRendered) {
            state.SkipWithError("render failed");
            break;
        }
    }
    ReportRealTime(state);
}

void CopyDubOnly(benchmark::State& state)
{
    const std::string strTarget = Data().m_strFolder + "/copy.wav";
    std::vector<int> buffer(16384);
    for (auto _ : state) {
        std::unique_ptr<CAudioFile> pIn =
            CAudioFile::CreateFromFile(CFileName(Data().m_strDub), nullptr, false);
        std::unique_ptr<CAudioFile> pOut = pIn->CreateSimilar();
        pOut->OpenWrite(CFileName(strTarget), 3, kRate, 1, 0);
        for (long nPosition = 0; nPosition < pIn->GetSamples(); nPosition += 16384) {
            int nRead = 0, nWritten = 0;
            pIn->Read(0, nPosition, 16384, buffer.data(), &nRead, false);
            pOut->Write(0, nPosition, nRead, buffer.data(), &nWritten);
        }
        pOut->Close(false);
    }
    std::remove(strTarget.c_str());
    ReportRealTime(state);
}

} // namespace

BENCHMARK(WholeSession)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(EditAgain)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(CopyDubOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
