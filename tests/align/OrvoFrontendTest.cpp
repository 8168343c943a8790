// Tests of the alternative aligner's front end and its signal preparation.
#include "align/TASPresets.h"
#include "align/orvo/OrvoPitchFiles.h"
#include "align/orvo/OrvoWaypoints.h"
#include "align/orvo/tasorvo.h"
#include "common/TempDir.h"
#include "datafiles/PathFile.h"
#include "foundation/Vectors.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using dtwcore::orvo_signal;

namespace {

using Frame = std::array<int, 4>;

// Background at low levels, then syllable-like bursts separated by short pauses.
std::vector<Frame> MakeSpeech(int nLead, int nSpeech, unsigned nSeed)
{
    // Seeding with nSeed makes each signal the same on every run, so the frame counts and offsets
    // asserted below stay fixed.
    std::mt19937 rng(nSeed);
    // Background bands lie in 12 to 16, and voiced frames lie well above them, so the front end
    // can tell the two apart. Bursts last 12 to 30 frames and pauses 4 to 12.
    std::uniform_int_distribution<int> noise(12, 16), level(50, 78), syllable(12, 30), pause(4, 12);
    std::vector<Frame> v;
    for (int i = 0; i < nLead; ++i)
        v.push_back({noise(rng), noise(rng), noise(rng), noise(rng)});
    // With nSpeech 0 the loop never runs and the signal is nLead frames of background only.
    // Otherwise the last burst or pause can overshoot the requested length.
    while (static_cast<int>(v.size()) < nLead + nSpeech) {
        const int n = syllable(rng);
        for (int i = 0; i < n; ++i)
            v.push_back({level(rng), level(rng) - 5, level(rng) - 10, level(rng) - 15});
        const int p = pause(rng);
        for (int i = 0; i < p; ++i)
            v.push_back({noise(rng), noise(rng), noise(rng), noise(rng)});
    }
    // Cuts the overshoot from the last burst or pause, so the size is exactly nLead + nSpeech.
    v.resize(static_cast<size_t>(nLead + nSpeech));
    return v;
}

// Holds one aligner run: a two-signal interleaved buffer, the output path and preset 3 parameters
// that a test may change before Run. nStatus starts at 99, which no test accepts, so a passing
// status check shows the call wrote it.
struct Fixture {
    // The constructor fills 96000 values, which at 8 per frame is room for 12000 frames.
    int2Vector buffer{1, 96000};
    CPathFile path{12000};
    TAS_parameter_block block{};
    unsigned nOut = 0;
    unsigned nStatus = 99;
    int nGuide = 0, nDub = 0;

    Fixture(const std::vector<Frame>& guide, const std::vector<Frame>& dub)
        : nGuide(static_cast<int>(guide.size())), nDub(static_cast<int>(dub.size()))
    {
        LoadTasPreset(3, &block);
        path.OpenReadWrite(nullptr, 4);
        // The buffer must be locked before GetPtr gives a writable pointer. It is unlocked again
        // only after both signals are written.
        EXPECT_TRUE(buffer.Lock());
        int32_t* p = buffer.GetPtr();
        // Zeroing first makes every frame beyond a signal's length read as 0 in all its bands.
        for (int i = 0; i < 96000; ++i)
            p[i] = 0;
        // Frame f (from 1), band b (from 1), signal s (1 Guide, 2 Dub) at (f - 1) * 8 + 2b + s - 2.
        for (size_t f = 0; f < guide.size(); ++f)
            for (int b = 0; b < 4; ++b)
                p[f * 8 + 2 * (b + 1) + 1 - 2 - 1] = guide[f][b];
        for (size_t f = 0; f < dub.size(); ++f)
            for (int b = 0; b < 4; ++b)
                p[f * 8 + 2 * (b + 1) + 2 - 2 - 1] = dub[f][b];
        buffer.Unlock();
    }

    // The Dub's length is passed before the Guide's. A test reads the outcome only from nStatus,
    // nOut and the path file.
    void Run(COrvoWaypoints* pWaypoints = nullptr, COrvoAlignedRegions* pRegions = nullptr)
    {
        align_using_orvo(&block, 48000, 4, nDub, nGuide, &buffer, &path, nullptr, nullptr, nullptr,
                         60.0f, &nOut, pWaypoints, pRegions, &nStatus);
    }

    // Copies every path entry from the start. The tests read entry g as a Dub frame number from 1
    // for Guide frame g, possibly negated, and expect the list to end with -1.
    std::vector<int> Entries() const
    {
        std::vector<int> v(static_cast<size_t>(path.GetEntries()));
        path.Read(0, path.GetEntries(), v.data());
        return v;
    }
};

} // namespace

TEST(OrvoHistogram, PercentilePoints)
{
    struct Case {
        std::vector<std::pair<int, int>> bins;
        float p1, p2;
        int nLow, nHigh;
    };
    // Each case shows how the points are chosen. Low is the first counted bin where the cumulative
    // share reaches p1; in the last case 1 of 100 reaches 1 % at bin 3. High is where the share
    // exceeds p2; in the first case, 90 % at bin 20 is not enough. A value of -1 means no bin
    // qualified.
    const Case kCases[] = {
        {{{10, 50}, {20, 40}, {30, 10}}, 10.0f, 90.0f, 10, 30}, // 10 % at bin 10, > 90 at bin 30
        {{{10, 50}, {20, 50}}, 10.0f, 40.0f, 10, -1}, // cumulative already beyond 40 % at low
        {{{0, 90}, {5, 10}}, 10.0f, 95.0f, 5, -1},    // bin 0 is not counted
        {{{197, 10}}, 10.0f, 90.0f, 197, -1},         // low above 196
        {{{50, 2}}, 10.0f, 90.0f, -1, -1},            // fewer than three frames
        {{{3, 1}, {4, 1}, {100, 98}}, 1.0f, 50.0f, 3, 100},
    };
    for (const Case& c : kCases) {
        // With 198 bins the highest index is 197, the bin used by the fourth case.
        int hist[198] = {};
        int nTotal = 0;
        for (const auto& b : c.bins) {
            hist[b.first] += b.second;
            nTotal += b.second;
        }
        // Both start at 0, so an expected -1 proves the call wrote the value.
        int nLow = 0, nHigh = 0;
        ProcessHistogram(hist, c.p1, c.p2, nTotal, &nLow, &nHigh);
        EXPECT_EQ(c.nLow, nLow);
        EXPECT_EQ(c.nHigh, nHigh);
    }
}

TEST(OrvoPreparation, MedianFilterTakesTheMajorityOfThree)
{
    const int kCounts[] = {2, 0, 2, 2, 0, 0, 3, 0, 1, 2};
    // Counts of at least 2 flag a frame (2 gives 1, 1 gives 0), then each flag takes the majority
    // of itself and its two neighbours. Frame 6 has count 3 but neighbours 0 and 0, so it drops to
    // 0. Here frames 0 and 9 come out as their own flags.
    const int kExpected[] = {1, 1, 1, 1, 0, 0, 0, 0, 0, 1};
    int flags[10];
    MedianFilter(kCounts, 10, 2, flags);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(kExpected[i], flags[i]) << i;
}

TEST(OrvoPreparation, NoiseAndSignalLevelsBracketTheBand)
{
    std::vector<Frame> sig = MakeSpeech(300, 1500, 4);
    std::vector<orvo_signal> s(sig.size());
    for (size_t i = 0; i < sig.size(); ++i)
        for (int k = 0; k < 4; ++k)
            s[i].signal[k] = static_cast<int16_t>(sig[i][k]);
    // Only band 0 is checked, at every 97th frame, so samples fall in both background and bursts.
    // The noise level must stay near the 12 to 16 background, and the signal level above 60,
    // inside the 50 to 78 voiced range.
    stage2a_proc(s.data(), static_cast<int>(s.size()), 0, nullptr);
    for (size_t i = 0; i < s.size(); i += 97) {
        EXPECT_GE(s[i].noise[0], 12) << i;
        EXPECT_LE(s[i].noise[0], 25) << i;
        EXPECT_GT(s[i].siglev[0], 60) << i;
        EXPECT_GT(s[i].siglev[0], s[i].noise[0]) << i;
    }
}

TEST(OrvoFrontEnd, TrimmedLeadInAndSpeechFollowsTheDub)
{
    std::vector<Frame> speech = MakeSpeech(0, 500, 9);
    std::vector<Frame> guide = MakeSpeech(100, 0, 1), dub = MakeSpeech(160, 0, 2);
    guide.insert(guide.end(), speech.begin(), speech.end());
    dub.insert(dub.end(), speech.begin(), speech.end());
    Fixture fx(guide, dub);
    fx.Run();
    ASSERT_EQ(0u, fx.nStatus);
    const std::vector<int> v = fx.Entries();
    // One entry per Guide frame plus the closing -1.
    ASSERT_GE(v.size(), guide.size() + 1);
    EXPECT_EQ(-1, v.back());
    // G0 = min(Guide skip, Dub skip). The onset is the frame where 5 active frames have been seen
    // (background + 4); the lead is that less 5, the skip that less the margin of 50.
    const int G0 = 100 + 4 - 5 - 50, D0 = 160 + 4 - 5 - 50;
    for (int g = 0; g < G0; ++g)
        ASSERT_EQ(-(g + 1), v[static_cast<size_t>(g)]) << g;
    // The search starts at the trimmed Dub start.
    EXPECT_EQ(-(D0 + 1), v[static_cast<size_t>(G0)]);
    // Inside the speech Guide frame 100 + k plays Dub frame 160 + k.
    int nOff = 0;
    // Skipping 20 frames at each end of the speech leaves 460 frames. A frame counts as off only
    // when it misses the expected Dub frame by more than one.
    for (int k = 20; k < 480; ++k)
        if (std::abs(std::abs(v[static_cast<size_t>(100 + k)]) - 1 - (160 + k)) > 1)
            ++nOff;
    EXPECT_LT(nOff, 10);
}

TEST(OrvoFrontEnd, ABackgroundDubHasNoOnset)
{
    // The Dub is 400 frames of background with no bursts. The run must stop with status 2804 and
    // write no path.
    Fixture fx(MakeSpeech(50, 300, 3), MakeSpeech(400, 0, 4));
    fx.Run();
    EXPECT_EQ(2804u, fx.nStatus);
    EXPECT_EQ(0, fx.path.GetEntries());
}

TEST(OrvoFrontEnd, BadArgumentsAreRefused)
{
    std::vector<Frame> sig = MakeSpeech(20, 100, 5);
    struct Case {
        int nBands, nDub, nGuide;
        bool bOut;
        int nCompared;
    };
    // Each case breaks one thing in the valid setup (4 bands, 120 frames each, nOut given,
    // compared bands -1). The broken values are an empty Dub, an empty Guide, no nOut, 5 bands, 0
    // bands, 0 compared bands, and 13000 Dub frames, which is more than the buffer's 12000.
    const Case kCases[] = {{4, 0, 120, true, -1},    {4, 120, 0, true, -1},
                           {4, 120, 120, false, -1}, {5, 120, 120, true, -1},
                           {0, 120, 120, true, -1},  {4, 120, 120, true, 0},
                           {4, 13000, 120, true, -1}};
    for (const Case& c : kCases) {
        // A fresh fixture per case means the zero-entries check sees only this call's output.
        Fixture fx(sig, sig);
        fx.block.m_Orvo.m_nComparedBands = c.nCompared;
        align_using_orvo(&fx.block, 48000, c.nBands, c.nDub, c.nGuide, &fx.buffer, &fx.path,
                         nullptr, nullptr, nullptr, 60.0f, c.bOut ? &fx.nOut : nullptr, nullptr,
                         nullptr, &fx.nStatus);
        EXPECT_EQ(2611u, fx.nStatus) << c.nBands << " " << c.nDub << " " << c.nGuide;
        EXPECT_EQ(0, fx.path.GetEntries());
    }
    Fixture fx(sig, sig);
    // A sample rate of 0 is refused with the same status.
    align_using_orvo(&fx.block, 0, 4, 120, 120, &fx.buffer, &fx.path, nullptr, nullptr, nullptr,
                     60.0f, &fx.nOut, nullptr, nullptr, &fx.nStatus);
    EXPECT_EQ(2611u, fx.nStatus);
}

TEST(OrvoFrontEnd, BadSearchSizesGiveTheInitStatus)
{
    std::vector<Frame> sig = MakeSpeech(20, 100, 6);
    Fixture fx(sig, sig);
    // A zero window is not refused as a bad argument; it gives the separate 2906 status.
    fx.block.m_Orvo.m_nWindow = 0;
    fx.Run();
    EXPECT_EQ(2906u, fx.nStatus);
}

TEST(OrvoFrontEnd, AnUnreachableHardWaypointGivesNoPath)
{
    std::vector<Frame> sig = MakeSpeech(30, 600, 7);
    Fixture fx(sig, sig);
    // One waypoint, treated as a hard constraint, so failing to reach it fails the whole run.
    fx.block.m_Orvo.m_nWaypoints = 1;
    fx.block.m_Orvo.m_nHardConstraints = 1;
    COrvoWaypoints waypoints;
    waypoints.AddWaypoint(500, 100); // Dub 500 at Guide 100: far beyond what 4-frame steps reach
    fx.Run(&waypoints);
    EXPECT_EQ(2815u, fx.nStatus);
    EXPECT_EQ(0, waypoints.GetDubOffset()); // no lead-in to trim here
}

TEST(OrvoFrontEnd, TheRestOfTheDubFollowsAtNormalSpeed)
{
    std::vector<Frame> guide = MakeSpeech(10, 200, 8);
    // The Dub is the Guide followed by 150 more speech frames.
    std::vector<Frame> dub = guide;
    std::vector<Frame> more = MakeSpeech(0, 150, 10);
    dub.insert(dub.end(), more.begin(), more.end());
    Fixture fx(guide, dub);
    fx.Run();
    ASSERT_EQ(0u, fx.nStatus);
    const std::vector<int> v = fx.Entries();
    ASSERT_GT(v.size(), 2u);
    EXPECT_EQ(-1, v.back());
    // The Guide has 210 frames and the Dub 360. The Guide's entries are followed by one entry per
    // extra Dub frame, so there are 361 entries, the last real one being 360.
    EXPECT_EQ(static_cast<int>(dub.size()), v[v.size() - 2]);
    EXPECT_EQ(guide.size() + 150 + 1, v.size());
}

TEST(OrvoFrontEnd, ADubThatEndsFirstStopsThePathAtItsLastFrame)
{
    std::vector<Frame> guide = MakeSpeech(10, 500, 15);
    // The Dub is the first 250 of the Guide's 510 frames.
    std::vector<Frame> dub(guide.begin(), guide.begin() + 250);
    Fixture fx(guide, dub);
    fx.Run();
    ASSERT_EQ(0u, fx.nStatus);
    const std::vector<int> v = fx.Entries();
    ASSERT_GT(v.size(), 200u);
    EXPECT_EQ(-1, v.back());
    // The Guide frames after the Dub's end get no entries; the path ends on the last Dub frame.
    EXPECT_LT(v.size(), guide.size());
    EXPECT_EQ(250, std::abs(v[v.size() - 2]));
    // Dub frame numbers must never go back along the path.
    for (size_t k = 1; k + 1 < v.size(); ++k)
        ASSERT_GE(std::abs(v[k]), std::abs(v[k - 1])) << k;
    // Up to there the Dub is the Guide itself.
    int nOff = 0;
    // The last 10 entries are skipped, as well as the first 20.
    for (size_t k = 20; k + 10 < v.size(); ++k)
        nOff += std::abs(std::abs(v[k]) - 1 - static_cast<int>(k)) > 1;
    EXPECT_LT(nOff, 5);
}

TEST(OrvoFrontEnd, AlignedRegionsLeaveTheDubOutsideUnmatched)
{
    std::vector<Frame> sig = MakeSpeech(20, 400, 11);
    Fixture fx(sig, sig);
    COrvoAlignedRegions regions;
    // The same numbers are given for both signals, so the test holds whatever order the arguments
    // take.
    regions.AddAlignedRegion(100, 300, 100, 300);
    fx.Run(nullptr, &regions);
    ASSERT_EQ(0u, fx.nStatus);
    const std::vector<int> v = fx.Entries();
    ASSERT_GT(v.size(), 301u);
    EXPECT_EQ(101, std::abs(v[100])); // region ends are pinned
    EXPECT_EQ(301, std::abs(v[300]));
}

TEST(OrvoFrontEnd, AMuchLongerGuideLeadWarnsThatTheDubMayStartEarly)
{
    std::vector<Frame> speech = MakeSpeech(0, 300, 12);
    // The Guide has 900 frames of lead-in and the Dub only 10, before the same 300 speech frames.
    std::vector<Frame> guide = MakeSpeech(900, 0, 13), dub = MakeSpeech(10, 0, 14);
    guide.insert(guide.end(), speech.begin(), speech.end());
    dub.insert(dub.end(), speech.begin(), speech.end());
    Fixture fx(guide, dub);
    // A short class run makes the middle of the long Guide lead deep background, where the path may
    // not stray far from the diagonal: it reaches the Dub's voice long before the Guide's.
    fx.block.m_Orvo.m_nClassRun = 10;
    fx.Run();
    EXPECT_EQ(2916u, fx.nStatus);
    // The warning keeps the path: here the Dub ran out before the Guide, so it ends at the Dub's
    // end.
    const std::vector<int> v = fx.Entries();
    ASSERT_GT(v.size(), 2u);
    EXPECT_EQ(-1, v.back());
    // The path ends on Dub frame 310.
    EXPECT_EQ(static_cast<int>(dub.size()), std::abs(v[v.size() - 2]));
}

TEST(OrvoFrontEnd, DebugFlagWritesTheRecordTablesIntoTheDebugFolder)
{
    CTestTempDir dir; // the debug folder lands in this test's own temporary folder
    std::vector<Frame> sig = MakeSpeech(20, 200, 15);
    Fixture fx(sig, sig);
    // Turns on the debug output for this run; the files are looked for in GetOrvoDebugFolder().
    fx.block.m_Orvo.m_nDebug = 1;
    fx.Run();
    EXPECT_EQ(0u, fx.nStatus);
    const std::string strFolder = GetOrvoDebugFolder();
    ASSERT_FALSE(strFolder.empty());
    for (const char* pName : {"orvo_stage2_dub.txt", "orvo_stage2_guide.txt"}) {
        const std::string strPath = strFolder + "/" + pName;
        std::FILE* pFile = std::fopen(strPath.c_str(), "r");
        EXPECT_NE(nullptr, pFile) << pName;
        if (pFile != nullptr) {
            int nLines = 0;
            for (int c; (c = std::fgetc(pFile)) != EOF;)
                nLines += c == '\n';
            // The 221 lines are one per frame of the 220-frame signal, plus one more.
            EXPECT_EQ(221, nLines);
            std::fclose(pFile);
        }
    }
}

TEST(OrvoFrontEnd, RandomLevelsAndSettingsNeverBreakTheRun)
{
    std::mt19937 rng(77);
    auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    // Twelve runs from seed 77, so any failure can be repeated. Each run draws lengths of 1 to 700
    // frames and either ordinary levels or wild ones from -300 to 40000. The wild values lie
    // beyond the int16 range of orvo_signal's signal field.
    for (int nRun = 0; nRun < 12; ++nRun) {
        std::vector<Frame> guide(static_cast<size_t>(pick(1, 700))),
            dub(static_cast<size_t>(pick(1, 700)));
        const bool bWild = pick(0, 1) == 1;
        for (std::vector<Frame>* pSig : {&guide, &dub})
            for (Frame& f : *pSig)
                for (int& v : f)
                    v = bWild ? pick(-300, 40000) : pick(1, 144);
        Fixture fx(guide, dub);
        // Each setting can also be -1 or 0, so refused and default settings are exercised too.
        fx.block.m_Orvo.m_nChunk = pick(-1, 3);
        fx.block.m_Orvo.m_nComparedBands = pick(-1, 4);
        fx.block.m_Orvo.m_nClassRun = pick(-1, 30);
        fx.block.m_Orvo.m_nOnsetRun = pick(-1, 3);
        fx.block.m_Orvo.m_nNodeCap = pick(-1, 4);
        fx.block.m_Orvo.m_nMeanStatistics = pick(-1, 1);
        COrvoAlignedRegions regions;
        regions.AddAlignedRegion(pick(0, 200), pick(0, 700), pick(0, 200), pick(0, 700));
        fx.Run(nullptr, pick(0, 1) ? &regions : nullptr);
        const unsigned s = fx.nStatus;
        // Any status outside this set, such as the initial 99, fails the run.
        EXPECT_TRUE(s == 0 || s == 2611 || s == 2804 || s == 2815 || s == 2816 || s == 2916 ||
                    s == 2920)
            << "run " << nRun << " status " << s;
        // When a path is kept, every entry before the closing -1 must name a real Dub frame, from
        // 1 to its length.
        if (s == 0 || s == 2916) {
            const std::vector<int> v = fx.Entries();
            ASSERT_FALSE(v.empty());
            EXPECT_EQ(-1, v.back());
            for (size_t i = 0; i + 1 < v.size(); ++i) {
                ASSERT_GE(std::abs(v[i]), 1) << i;
                ASSERT_LE(std::abs(v[i]), static_cast<int>(dub.size())) << i;
            }
        }
    }
}

namespace {

// Serves fixed (frequency, voicing) pairs at a chosen rate. Read returns 1 for an index outside
// the list and 0 otherwise.
class CFakePitch : public CPitchFile {
public:
    CFakePitch(int nRate, std::vector<std::pair<float, float>> v)
        : m_nRate(nRate), m_v(std::move(v))
    {}
    int GetFrameRate() const override { return m_nRate; }
    int GetEntries() const override { return static_cast<int>(m_v.size()); }
    int Read(int n, float* pF, float* pV) const override
    {
        if (n < 0 || n >= GetEntries())
            return 1;
        *pF = m_v[static_cast<size_t>(n)].first;
        *pV = m_v[static_cast<size_t>(n)].second;
        return 0;
    }

private:
    int m_nRate;
    std::vector<std::pair<float, float>> m_v;
};

// Always reports itself open and serves fixed strengths. Read does not check the index, so callers
// must stay within GetEntries().
class CFakeTransients : public CTransientFile {
public:
    explicit CFakeTransients(std::vector<float> v) : m_v(std::move(v)) {}
    bool IsOpen() const override { return true; }
    int GetEntries() const override { return static_cast<int>(m_v.size()); }
    int Read(int n, float* pS) const override
    {
        *pS = m_v[static_cast<size_t>(n)];
        return 0;
    }

private:
    std::vector<float> m_v;
};

} // namespace

TEST(OrvoPreparation, PitchIsTakenWhereVoicingExceedsTheThreshold)
{
    // 200 entries per second: every second entry belongs to a frame.
    CFakePitch pitch(200, {{100, 0.9f}, {1, 1}, {120, 0.3f}, {1, 1}, {140, 0.5f}, {1, 1}});
    std::vector<orvo_signal> s(5);
    for (orvo_signal& r : s)
        r.pitch = -7.0f;
    CopyPitchSignal(&pitch, 5, s.data());
    EXPECT_EQ(100.0f, s[0].pitch);
    EXPECT_EQ(0.0f, s[1].pitch);
    EXPECT_EQ(140.0f, s[2].pitch);
    EXPECT_EQ(-7.0f, s[3].pitch); // beyond the pitch file: untouched
}

TEST(OrvoPreparation, TransientsLockFramesAndTheirNeighboursNearVoice)
{
    const int n = 60;
    std::vector<orvo_signal> dub(n);
    for (int i = 0; i < n; ++i) {
        dub[static_cast<size_t>(i)].signal[0] = 40;
        // Only the first 30 frames carry sigclass 4.
        dub[static_cast<size_t>(i)].sigclass = i < 30 ? 4 : 0;
    }
    std::vector<float> strengths(n, 0.0f);
    strengths[25] = 30.0f; // sensitivity 60: threshold max(4, 0.4 * 45) = 18
    strengths[50] = 30.0f; // no voice within the ten frames from 40
    strengths[10] = 10.0f; // too weak
    CFakeTransients transients(strengths);
    LockTransients(dub.data(), n, &transients, 60.0f);
    for (int i = 0; i < n; ++i) {
        // The strength-30 transient at 25 locks two frames on each side. The one at 50 locks only
        // itself. The one at 10 locks nothing.
        const bool bExpected = (i >= 23 && i <= 27) || i == 50;
        EXPECT_EQ(bExpected, dub[static_cast<size_t>(i)].locked != 0) << i;
    }
}
