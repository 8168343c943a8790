// The whole edit: WAVE files in, Aligned WAVE files out, along a path.
#include "audiofile/AudioFile.h"
#include "audiofile/WaveFile.h"
#include "datafiles/PathFile.h"
#include "foundation/FileIO.h"
#include "platform/Progress.h"
#include "platform/ProgressWindow.h"
#include "timemod/TMAudio.h"
#include "timemod/TimeModSetup.h"
#include "timemod/lpf_proc2.h"

#include "common/CancellingWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Speech-like test signal on the 24-bit scale: voiced bursts (a tone with harmonics),
// noise bursts and pauses.
std::vector<int> SpeechLike(int nRate, long nLength, unsigned nSeed)
{
    std::mt19937 rng(nSeed);
    std::normal_distribution<double> noise(0.0, 1.0);
    // Four phases of nRate / 5 samples cycle in turn: 140 Hz harmonics, strong noise, 220 Hz
    // harmonics, then faint noise as a pause.
    std::vector<int> v(nLength, 0);
    const long nBurst = nRate / 5;
    for (long i = 0; i < nLength; ++i) {
        const long nPhase = (i / nBurst) % 4;
        double d = 0.0;
        if (nPhase == 0 || nPhase == 2) {
            const double f0 = nPhase == 0 ? 140.0 : 220.0;
            // Harmonics 1 to 4 at amplitudes 1/h sum to at most about 2.08, or about 3.1 million
            // after scaling, inside the 24-bit limit.
            for (int h = 1; h <= 4; ++h)
                d += std::sin(2 * M_PI * f0 * h * i / nRate) / h;
            d *= 1500000.0;
        } else if (nPhase == 1) {
            d = 300000.0 * noise(rng);
        } else {
            d = 50.0 * noise(rng);
        }
        // Clamps to ±8388607, the largest 24-bit magnitude.
        v[i] = static_cast<int>(std::max(-8388607.0, std::min(8388607.0, d)));
    }
    return v;
}

class TimeModTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Folder = CDiskPath::MakeTemporaryDirectory();
        ASSERT_FALSE(m_Folder.Empty());
    }
    // Removes the progress hooks that the cancel test installs and deletes every file named by the
    // test. The folder must then delete cleanly, which fails if anything else was left in it.
    void TearDown() override
    {
        set_TimeModTicks(nullptr);
        SetProgressWindowFactory(nullptr);
        AppProgress.Reset();
        for (const CFileName& name : m_Made)
            name.FileDelete();
        EXPECT_EQ(0, m_Folder.DirDelete())
            << "files left behind in " << m_Folder.GetFullPathString();
    }

    // Registers the name for deletion even if the file is never created, so outputs that an edit
    // may or may not make are covered.
    CFileName Name(const std::string& strName)
    {
        CFileName name(m_Folder, strName);
        m_Made.push_back(name);
        return name;
    }

    // A mono 24-bit WAVE file.
    CFileName MakeWave(const std::string& strName, int nRate, const std::vector<int>& samples)
    {
        CFileName name = Name(strName);
        CWaveFile file(nullptr);
        EXPECT_EQ(0, file.OpenWrite(name, 3, nRate, 1, 0));
        int nWritten = 0;
        EXPECT_EQ(0, file.Write(0, 0, static_cast<int>(samples.size()), samples.data(), &nWritten));
        EXPECT_EQ(static_cast<int>(samples.size()), nWritten);
        EXPECT_EQ(0, file.Close(false));
        return name;
    }

    // Returns an empty vector if the file cannot be opened. The resize to nRead makes a short read
    // show up as a shorter result.
    std::vector<int> ReadWave(const CFileName& name)
    {
        std::unique_ptr<CAudioFile> pFile = CAudioFile::CreateFromFile(name, nullptr, false);
        if (!pFile)
            return {};
        std::vector<int> v(pFile->GetSamples());
        int nRead = 0;
        if (!v.empty()) {
            EXPECT_EQ(0, pFile->Read(0, 0, static_cast<int>(v.size()), v.data(), &nRead, false));
        }
        pFile->Close(false);
        v.resize(nRead);
        return v;
    }

    void LoadPath(const std::vector<int>& entries)
    {
        ASSERT_EQ(0, m_Path.OpenReadWrite(nullptr, 4));
        ASSERT_EQ(0, m_Path.Write(0, static_cast<int>(entries.size()), entries.data()));
    }

    // Runs the edit of the given inputs (with their outputs) over a selection.
    int Edit(std::vector<CFileName>& inputs, std::vector<CFileName>& outputs, double dSelStart,
             double dSelEnd)
    {
        CTMAudio tm(true);
        for (size_t i = 0; i < inputs.size(); ++i) {
            tm.AddInputFileName(&inputs[i]);
            tm.AddOutputFileName(&outputs[i]);
        }
        MAudioRegion region;
        region.m_dSelectionStart = dSelStart;
        region.m_dSelectionEnd = dSelEnd;
        const int nStatus = TimeModEntry(&tm, &region, -1.0f, &m_Path);
        EXPECT_EQ(0, tm.GetNumberOfInputChannels());
        EXPECT_EQ(0, tm.GetNumberOfOutputFiles());
        return nStatus;
    }

    // A path over nFrames Dub frames with holds and skips every few frames, ended by the
    // unread entries.
    static std::vector<int> EditedPath(int nFrames, unsigned nSeed)
    {
        std::mt19937 rng(nSeed);
        std::vector<int> entries;
        int f = 1;
        while (f <= nFrames) {
            entries.push_back(f);
            const unsigned r = rng() % 10;
            f += r == 0 ? 0 : (r == 1 ? 2 : 1);
        }
        entries.push_back(nFrames);
        entries.push_back(-1);
        return entries;
    }

    CDiskPath m_Folder;
    std::vector<CFileName> m_Made;
    CPathFile m_Path{12000};
};

TEST_F(TimeModTest, StraightPathCopiesTheSelection)
{
    const int nRate = 48000;
    const std::vector<int> dub = SpeechLike(nRate, 2 * nRate, 11);
    std::vector<CFileName> in{MakeWave("dub.wav", nRate, dub)};
    std::vector<CFileName> out{Name("aligned.wav")};
    // Selection of 100 frames from sample 4800.
    std::vector<int> entries;
    for (int f = 1; f <= 100; ++f)
        entries.push_back(f);
    entries.push_back(100);
    entries.push_back(-1);
    LoadPath(entries);
    ASSERT_EQ(0, Edit(in, out, 4800.0, 4800.0 + 48000.0));
    const std::vector<int> aligned = ReadWave(out[0]);
    // One run to the end of the selection: an exact copy.
    EXPECT_EQ(std::vector<int>(dub.begin() + 4800, dub.begin() + 4800 + 48000), aligned);
}

TEST_F(TimeModTest, EverySupportedRateEditsBothChannels)
{
    for (int nRate : {22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400, 192000}) {
        SCOPED_TRACE(nRate);
        // Frames are a hundredth of a second, so F is the sample count of one frame at each rate.
        const int F = nRate / 100;
        const int nFrames = 150;
        std::vector<CFileName> in{MakeWave("a" + std::to_string(nRate) + ".wav", nRate,
                                           SpeechLike(nRate, nFrames * F, 1)),
                                  MakeWave("b" + std::to_string(nRate) + ".wav", nRate,
                                           SpeechLike(nRate, nFrames * F, 2))};
        std::vector<CFileName> out{Name("oa" + std::to_string(nRate) + ".wav"),
                                   Name("ob" + std::to_string(nRate) + ".wav")};
        const std::vector<int> entries = EditedPath(nFrames, static_cast<unsigned>(nRate));
        LoadPath(entries);
        ASSERT_EQ(0, Edit(in, out, 0.0, nFrames * F));
        const std::vector<int> a = ReadWave(out[0]);
        const std::vector<int> b = ReadWave(out[1]);
        EXPECT_EQ(a.size(), b.size());
        // The carried remainder keeps the output on the path's timing.
        const long nWanted = static_cast<long>(entries.size() - 2) * F;
        EXPECT_LE(std::labs(static_cast<long>(a.size()) - nWanted), 2L * F) << a.size();
    }
}

TEST_F(TimeModTest, UnsupportedRateLeavesNoAlignedFile)
{
    // Rates below 22050 are refused with kStatusUnsupportedEditRate, and no aligned file may be
    // left behind.
    for (int nRate : {8000, 11025}) {
        std::vector<CFileName> in{
            MakeWave("dub" + std::to_string(nRate) + ".wav", nRate, SpeechLike(nRate, nRate, 3))};
        std::vector<CFileName> out{Name("aligned" + std::to_string(nRate) + ".wav")};
        LoadPath(EditedPath(90, 1));
        EXPECT_EQ(kStatusUnsupportedEditRate, Edit(in, out, 0.0, nRate));
        EXPECT_FALSE(out[0].Exists()) << nRate;
    }
}

TEST_F(TimeModTest, MissingInputOrPathIsReported)
{
    std::vector<CFileName> in{Name("missing.wav")};
    std::vector<CFileName> out{Name("aligned.wav")};
    LoadPath(EditedPath(50, 1));
    // A named but never-created input fails with kStatusCannotOpenInput before any output exists.
    // A null path is refused with kStatusEditNoPath.
    EXPECT_EQ(kStatusCannotOpenInput, Edit(in, out, 0.0, 48000.0));
    EXPECT_FALSE(out[0].Exists());

    CTMAudio tm(true);
    tm.AddInputFileName(&in[0]);
    MAudioRegion region;
    EXPECT_EQ(kStatusEditNoPath, TimeModEntry(&tm, &region, -1.0f, nullptr));
}

TEST_F(TimeModTest, CancelLeavesNoAlignedFile)
{
    const int nRate = 48000;
    std::vector<CFileName> in{MakeWave("dub.wav", nRate, SpeechLike(nRate, 3 * nRate, 5))};
    std::vector<CFileName> out{Name("aligned.wav")};
    LoadPath(EditedPath(300, 9));
    // The progress window made by this factory cancels the edit. With FastTicks installed, the
    // edit must return kStatusCancelled and delete its partial output, and TearDown removes both
    // hooks.
    SetProgressWindowFactory(
        [](void*) { return std::unique_ptr<CProgressWindow>(new CCancellingWindow); });
    set_TimeModTicks(&FastTicks);
    AppProgress.Start(true, true, false);
    EXPECT_EQ(kStatusCancelled, Edit(in, out, 0.0, 3.0 * nRate));
    AppProgress.Stop();
    EXPECT_FALSE(out[0].Exists());
}

// Held frames marked silent are written at a quarter of their level; the same path
// without the marks keeps the level.
TEST_F(TimeModTest, HeldSilentFramesAreQuartered)
{
    const int nRate = 48000, F = 480;
    // Random samples up to ±400000 keep almost every 480-sample frame's peak above 100000, so a
    // frame at or below it has been attenuated.
    std::vector<int> dub(100 * F);
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> dist(-400000, 400000);
    for (int& v : dub)
        v = dist(rng);
    std::vector<CFileName> in{MakeWave("dub.wav", nRate, dub)};
    size_t nQuietRuns[2] = {0, 0};
    for (int nMarked = 0; nMarked < 2; ++nMarked) {
        std::vector<CFileName> out{Name("aligned" + std::to_string(nMarked) + ".wav")};
        std::vector<int> entries;
        for (int f = 1; f <= 30; ++f)
            entries.push_back(f);
        // Eight entries hold frame 31, marked silent with -31 on the second pass and plain 31 on
        // the first.
        for (int i = 0; i < 8; ++i)
            entries.push_back(nMarked ? -31 : 31);
        for (int f = 32; f <= 60; ++f)
            entries.push_back(f);
        entries.push_back(60);
        entries.push_back(-1);
        LoadPath(entries);
        ASSERT_EQ(0, Edit(in, out, 0.0, 100.0 * F));
        const std::vector<int> aligned = ReadWave(out[0]);
        // Count output frames whose peak is at most a quarter of the input's.
        for (size_t s = 0; s + F <= aligned.size(); s += F) {
            int nPeak = 0;
            for (size_t i = s; i < s + F; ++i)
                nPeak = std::max(nPeak, std::abs(aligned[i]));
            nQuietRuns[nMarked] += nPeak <= 100000;
        }
    }
    EXPECT_EQ(0u, nQuietRuns[0]);
    // With the marks, at least two output frames must fall to a quarter of the level or below;
    // without them, none may.
    EXPECT_GE(nQuietRuns[1], 2u);
}

} // namespace
