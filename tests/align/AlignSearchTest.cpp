// Tests of the frame-level search: step limits of the presets, recovery of known warps, the
// start search and band statistics, and buffers holding any levels at all.
#include "AlignSignals.h"

#include "align/FBIndex.h"
#include "align/Frm2Sec.h"
#include "align/ITWP.h"
#include "align/MCInit.h"
#include "align/PATHIO.h"
#include "align/TASPresets.h"
#include "align/Tas.h"
#include "align/orvo/OrvoPitchFiles.h"
#include "foundation/Vectors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace align_test;

namespace {

// The aligned part of a path: the entries before the end marker that the search wrote (the
// padding after the last aligned frame is left out by taking nGuideFrames - 1 at most).
std::vector<int> Aligned(const AlignResult& r, int nGuideFrames)
{
    std::vector<int> v(r.entries.begin(), r.entries.end() - 1);
    if (static_cast<int>(v.size()) > nGuideFrames - 1)
        v.resize(nGuideFrames - 1);
    return v;
}

// Dub made by repeating every Guide frame nTimes: the path must advance nTimes per frame.
Frames Stretch(const Frames& guide, int nTimes)
{
    Frames dub;
    for (const Frame& f : guide)
        for (int k = 0; k < nTimes; ++k)
            dub.push_back(f);
    return dub;
}

TEST(SearchLimits, CompressionNeverSkipsMoreThanOneDubFrame)
{
    Frames guide = MakeSpeech(500, 21);
    for (int nTimes : {2, 3}) {
        AlignResult r = RunAlign(guide, Stretch(guide, nTimes), kTASPresetMaxCompression);
        ASSERT_EQ(0, r.nStatus);
        std::vector<int> path = Aligned(r, 500);
        ASSERT_GT(path.size(), 100u);
        int nDoubleSteps = 0;
        for (size_t k = 1; k < path.size(); ++k) {
            ASSERT_GE(path[k] - path[k - 1], 0) << k;
            ASSERT_LE(path[k] - path[k - 1], 2) << k;
            nDoubleSteps += path[k] - path[k - 1] == 2;
        }
        // At twice the length the skips carry the path: most steps pass over a frame.
        if (nTimes == 2) {
            EXPECT_GT(nDoubleSteps, static_cast<int>(path.size()) * 3 / 4);
        }
    }
}

TEST(SearchLimits, ExpansionHoldsAnActiveFrameForTwoGuideFramesAtMost)
{
    Frames guide = MakeSpeech(900, 22);
    for (int nKeep : {2, 3}) {
        Frames dub;
        for (size_t g = 0; g < guide.size(); g += nKeep)
            dub.push_back(guide[g]);
        const int nDub = static_cast<int>(dub.size());
        AlignResult r = RunAlign(guide, dub, kTASPresetMaxExpansion);
        ASSERT_EQ(0, r.nStatus);
        std::vector<int> path = Aligned(r, 900);
        int nRun = 1, nHolds = 0;
        for (size_t k = 1; k < path.size(); ++k) {
            ASSERT_GE(path[k] - path[k - 1], 0);
            nRun = path[k] == path[k - 1] ? nRun + 1 : 1;
            nHolds += nRun == 2;
            // The last Dub frame is quiet and may be held on.
            if (path[k] < nDub) {
                ASSERT_LE(nRun, 2) << "entry " << k << " value " << path[k];
            }
        }
        EXPECT_GT(nHolds, static_cast<int>(path.size()) / 4) << nKeep;
    }
}

struct WarpCase {
    int nPreset;
    int nRepeatEvery; // Dub repeats one frame in this many (0: never)
    int nDropEvery;   // Dub drops one frame in this many (0: never)
};

class KnownWarp : public ::testing::TestWithParam<WarpCase> {};

// Repeated frames must be skipped (compression), dropped ones held for (expansion); on the
// frames that carry signal the path must name the copied frame within one frame.
TEST_P(KnownWarp, PathRecoversTheMapping)
{
    const WarpCase& c = GetParam();
    const int nGuide = 1200;
    Frames guide = MakeSpeech(nGuide, 100 + c.nPreset);
    std::vector<int> source;
    Frames dub = Warp(guide, c.nRepeatEvery, c.nDropEvery, &source);
    AlignResult r = RunAlign(guide, dub, c.nPreset);
    ASSERT_EQ(0, r.nStatus);
    std::vector<int> path = Aligned(r, nGuide);

    // For every Guide frame, the Dub frames (from 0) that copy it or, when it was dropped,
    // its neighbours.
    std::vector<int> first(nGuide, -1), last(nGuide, -1);
    for (int k = 0; k < static_cast<int>(source.size()); ++k) {
        if (first[source[k]] < 0)
            first[source[k]] = k;
        last[source[k]] = k;
    }
    int nChecked = 0, nMissed = 0;
    for (size_t e = 5; e < path.size(); ++e) {
        int g = static_cast<int>(e) + 1; // Guide frame of entry e, from 0
        int nLoud = 0;
        for (int v : guide[g])
            nLoud += v > 45;
        if (nLoud < 2 || path[e] >= static_cast<int>(dub.size()) - 1)
            continue;
        int nLow = first[g] >= 0 ? first[g] : last[g - 1];
        int nHigh = last[g] >= 0 ? last[g] : first[g + 1 < nGuide ? g + 1 : g - 1];
        ++nChecked;
        if (path[e] < nLow - 1 || path[e] > nHigh + 1)
            ++nMissed;
    }
    EXPECT_GT(nChecked, 400);
    EXPECT_EQ(0, nMissed) << "of " << nChecked;
}

INSTANTIATE_TEST_SUITE_P(
    Presets, KnownWarp,
    ::testing::Values(WarpCase{1, 3, 0}, WarpCase{1, 10, 0}, WarpCase{1, 0, 20}, WarpCase{2, 10, 0},
                      WarpCase{2, 0, 10}, WarpCase{2, 12, 12}, WarpCase{3, 5, 0}, WarpCase{3, 0, 8},
                      WarpCase{3, 9, 9}, WarpCase{4, 4, 0}, WarpCase{4, 0, 4}, WarpCase{4, 6, 6},
                      WarpCase{5, 0, 3}, WarpCase{5, 0, 10}, WarpCase{5, 20, 0}),
    [](const ::testing::TestParamInfo<WarpCase>& info) {
        return "Preset" + std::to_string(info.param.nPreset) + "Repeat" +
               std::to_string(info.param.nRepeatEvery) + "Drop" +
               std::to_string(info.param.nDropEvery);
    });

// Runs the search directly on an interleaved buffer.
class DirectSearch : public ::testing::Test {
protected:
    DirectSearch() : m_Buffer(1, kFrameBufferSize), m_Path(0, kPathVectorHigh)
    {
        m_Buffer.Lock();
        m_Path.Lock();
    }
    ~DirectSearch() override
    {
        m_Buffer.Unlock();
        m_Path.Unlock();
    }

    void Fill(const Frames& guide, const Frames& dub)
    {
        init_fb_index(4);
        for (int f = 1; f <= static_cast<int>(guide.size()); ++f)
            for (int b = 1; b <= 4; ++b)
                m_Buffer[fb_index(f, b, kGuideSignal)] = guide[f - 1][b - 1];
        for (int f = 1; f <= static_cast<int>(dub.size()); ++f)
            for (int b = 1; b <= 4; ++b)
                m_Buffer[fb_index(f, b, kDubSignal)] = dub[f - 1][b - 1];
        m_nGuide = static_cast<int>(guide.size());
        m_nDub = static_cast<int>(dub.size());
    }

    int Run(int nPreset, const CTransientFile* pTransients = nullptr)
    {
        TAS_parameter_block block{};
        LoadTasPreset(nPreset, &block);
        TAS_parameter_block* pBlock = &block;
        int2Space3 tables(1, 150, 1, 4, 1, 2);
        unsigned nAux = 0, nStatus = 0;
        init_tas_data(&pBlock, 441, 44100, &tables, 4, 0, m_nGuide, m_nDub, &nAux, &nStatus);
        return itwp(&m_Buffer, &m_Path, pTransients, m_nGuide, m_nDub);
    }

    int2Vector m_Buffer;
    int2Vector m_Path;
    int m_nGuide = 0;
    int m_nDub = 0;
};

TEST_F(DirectSearch, NegativeLevelInTheStatisticsGives2810)
{
    Frames guide = MakeSpeech(400, 41);
    Frames dub = guide;
    guide[100][2] = -7;
    Fill(guide, dub);
    EXPECT_EQ(2810, Run(3));
    guide[100][2] = 50;
    dub[60][0] = -1;
    Fill(guide, dub);
    EXPECT_EQ(2810, Run(3));
}

// Statistics windows without a usable noise floor (one constant level) or without an upper
// level (isolated counts above the floor) for either signal.
TEST_F(DirectSearch, SilentStatisticsGiveTheNoSignalStatuses)
{
    Frames speech = MakeSpeech(25, 42);
    Frames constant(25, Frame{60, 60, 60, 60});
    // Two frames at 10 and two at 14 give a floor; single frames four levels apart above it
    // never make an upper level. The statistics cover frames 2..23.
    Frames isolated(25, Frame{10, 10, 10, 10});
    isolated[3] = isolated[4] = Frame{14, 14, 14, 14};
    for (int f = 5; f <= 22; ++f)
        for (int& v : isolated[f])
            v = 20 + 4 * (f - 5);
    struct Case {
        const Frames* pGuide;
        const Frames* pDub;
        int nStatus;
    } cases[] = {{&constant, &speech, 2806},
                 {&speech, &constant, 2807},
                 {&isolated, &speech, 2808},
                 {&speech, &isolated, 2809}};
    for (const Case& c : cases) {
        Fill(*c.pGuide, *c.pDub);
        EXPECT_EQ(c.nStatus, Run(3));
    }
}

TEST_F(DirectSearch, AnyLevelsStayInsideTheTables)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> wild(-50, 1000);
    for (int n = 0; n < 6; ++n) {
        // Sound statistics over the first 250 frames, anything at all after them.
        Frames guide = MakeSpeech(900, 50 + n);
        Frames dub = MakeSpeech(800, 60 + n);
        for (size_t f = 300; f < guide.size(); ++f)
            for (int& v : guide[f])
                v = wild(rng);
        for (size_t f = 300; f < dub.size(); ++f)
            for (int& v : dub[f])
                v = wild(rng);
        Fill(guide, dub);
        ASSERT_EQ(0, Run(1 + n % 5));
        // Element 0 names the second end marker, which follows the first.
        int nEnd = m_Path[0] - 1;
        ASSERT_GE(nEnd, 2);
        ASSERT_LE(nEnd, m_nGuide);
        ASSERT_EQ(-1, m_Path[nEnd]);
        for (int k = 1; k < nEnd; ++k) {
            ASSERT_GE(m_Path[k], 0);
            ASSERT_LE(m_Path[k], m_nDub);
        }
    }
}

// Marks Dub frames from nFrom (counted from 0) on as transients.
class CMarkedTransients : public CTransientFile {
public:
    CMarkedTransients(int nEntries, int nFrom) : m_nEntries(nEntries), m_nFrom(nFrom) {}
    bool IsOpen() const override { return true; }
    int GetEntries() const override { return m_nEntries; }
    int Read(int nEntry, float* pStrength) const override
    {
        *pStrength = nEntry >= m_nFrom ? 1.0f : 0.0f;
        return 0;
    }

private:
    int m_nEntries;
    int m_nFrom;
};

TEST_F(DirectSearch, TransientDubFramesAreNeitherHeldNorSkipped)
{
    Frames guide = MakeSpeech(600, 43);
    std::vector<int> source;
    Frames dub = Warp(guide, 0, 5, &source);
    Fill(guide, dub);
    ASSERT_EQ(0, Run(kTASPresetMaxExpansion));
    int nHolds = 0;
    for (int k = 2; m_Path[k] != -1; ++k)
        nHolds += m_Path[k] == m_Path[k - 1];
    EXPECT_GT(nHolds, 50);

    // Marked from Dub frame 200 on: from there the path can only go diagonally (the last Dub
    // frame is written as its own number, one more than the frames before it).
    CMarkedTransients transients(static_cast<int>(dub.size()), 200);
    ASSERT_EQ(0, Run(kTASPresetMaxExpansion, &transients));
    int k = 2;
    for (; m_Path[k] != -1; ++k) {
        if (m_Path[k - 1] >= 200 && m_Path[k] < m_nDub) {
            ASSERT_EQ(1, m_Path[k] - m_Path[k - 1]) << k;
        }
    }
    EXPECT_GT(k, 300);
}

TEST(SecondsText, FramesAsSecondsWithTwoDecimals)
{
    std::string text;
    init_frame2sec(441, 44100);
    frame2sec(125, &text);
    EXPECT_EQ("1.25", text);
    init_frame2sec(480, 48000);
    frame2sec(12000, &text);
    EXPECT_EQ("120.00", text);
    init_frame2sec(0, 0);
    frame2sec(7, &text);
    EXPECT_EQ("0.00", text);
}

TEST(StartSearch, FindsTheSignalAfterALeadInAndGivesUpWithout)
{
    int2Vector buffer(1, kFrameBufferSize);
    ASSERT_TRUE(buffer.Lock());
    init_fb_index(4);
    auto run = [&](const Frames& dub, int* pStatus) {
        for (int f = 1; f <= static_cast<int>(dub.size()); ++f)
            for (int b = 1; b <= 4; ++b)
                buffer[fb_index(f, b, kDubSignal)] = dub[f - 1][b - 1];
        init_find_beginning(75, 45, 25, 12000, 30, static_cast<int>(dub.size()), 2, 4, 15, 2, 40);
        return find_beginning(&buffer, pStatus);
    };
    int nStatus = -1;
    Frames lead(400, Frame{20, 20, 20, 20});
    Frames speech = MakeSpeech(300, 70);
    lead.insert(lead.end(), speech.begin(), speech.end());
    int nStart = run(lead, &nStatus);
    EXPECT_EQ(0, nStatus);
    // Within the step-back of the window that first holds the signal at frame 401.
    EXPECT_GE(nStart, 401 - 75 - 30);
    EXPECT_LE(nStart, 401 - 75 + 15);

    EXPECT_EQ(2, run(speech, &nStatus));
    EXPECT_EQ(0, nStatus);

    run(Frames(24, Frame{90, 90, 90, 90}), &nStatus);
    EXPECT_EQ(2803, nStatus);
    // Never above 45 and never 25 apart within a window.
    Frames quiet(2000);
    for (int f = 0; f < 2000; ++f)
        for (int b = 0; b < 4; ++b)
            quiet[f][b] = 21 + (f / 40) % 25;
    run(quiet, &nStatus);
    EXPECT_EQ(2804, nStatus);
    // A range of exactly 25 in two bands is signal.
    quiet[500] = Frame{45, 45, 20, 20};
    quiet[501] = Frame{20, 20, 20, 20};
    for (int b = 0; b < 2; ++b)
        quiet[502][b] = quiet[501][b] + 25;
    run(quiet, &nStatus);
    EXPECT_EQ(0, nStatus);
    buffer.Unlock();
}

TEST(BandStatistics, HistogramScans)
{
    int32_t hist[151] = {};
    EXPECT_EQ(0, lowbin(hist));
    EXPECT_EQ(0, hibin(hist, 1));
    // A lone pair at 10 is passed over; the scan resumes five levels on.
    hist[10] = 3;
    hist[12] = 1; // only one count above 10
    hist[20] = 2;
    hist[22] = 1;
    hist[24] = 1;
    EXPECT_EQ(20, lowbin(hist));
    // The largest sum of three neighbours ends at 24 (2 + 1 + 1 over 22..24 is 2; 20..22 is 3).
    EXPECT_EQ(22, fndpk(hist, 20, 35));
    hist[100] = 1;
    hist[120] = 1; // isolated single counts are not the top
    hist[90] = 3;
    EXPECT_EQ(90, hibin(hist, 22));
    hist[118] = 1;
    EXPECT_EQ(120, hibin(hist, 22));
}

TEST(BandStatistics, WeightsSplitTheRangeIntoThirds)
{
    init_setw8(3);
    int32_t weight[151][kStatBands + 1] = {};
    setw8(100, 40, 2, weight);
    for (int l = 1; l <= 150; ++l) {
        int nExpected = l >= 80 ? 2 : (l >= 60 ? 1 : 0);
        ASSERT_EQ(nExpected, weight[l][2]) << l;
    }
    int32_t map[151][kStatBands + 1] = {};
    makemap(-20, 1, map);
    EXPECT_EQ(1, map[5][1]);
    EXPECT_EQ(80, map[100][1]);
    makemap(30, 1, map);
    EXPECT_EQ(149, map[130][1]);
}

TEST(PathOutput, ValuesBeforeTheLastDubFrameLoseOneAndTheLastEndsTheSearch)
{
    int2Vector path(0, kPathVectorHigh);
    ASSERT_TRUE(path.Lock());
    init_DumpPath(50);
    set_DumpPath(2);
    int nPending = 4;
    EXPECT_EQ(0, DumpPath(7, &nPending, &path));
    EXPECT_EQ(0, DumpPath(-8, &nPending, &path));
    EXPECT_EQ(kStatusPathReachedEnd, DumpPath(50, &nPending, &path));
    EXPECT_EQ(0, DumpPath(-1, &nPending, &path));
    EXPECT_EQ(0, nPending);
    EXPECT_EQ(6, path[1]);
    EXPECT_EQ(7, path[2]);
    EXPECT_EQ(50, path[3]);
    EXPECT_EQ(-1, path[4]);
    EXPECT_EQ(4, path[0]);
    path.Unlock();
}

} // namespace

namespace {

// Speech, a long stretch of background noise, speech again. The noise lets the candidates
// spread over the ring and fills the column ring, so the window comes round to meet its own
// bottom and decisions are forced. Within the noise every Dub frame counts as active, so a
// difference of pause lengths is absorbed only as far as the beam lets held or skipped
// candidates survive; a few frames are recovered, a long difference is not.
Frames WithLongPause(const Frames& before, int nPause, const Frames& after, unsigned nSeed)
{
    std::mt19937 rng(nSeed);
    std::uniform_int_distribution<int> noise(18, 24);
    Frames frames = before;
    for (int k = 0; k < nPause; ++k) {
        Frame f;
        for (int& v : f)
            v = noise(rng);
        frames.push_back(f);
    }
    frames.insert(frames.end(), after.begin(), after.end());
    return frames;
}

TEST(SearchRing, LongPausesWrapTheRingAndTheSpeechAfterThemIsFound)
{
    Frames a = MakeSpeech(300, 81), b = MakeSpeech(300, 82);
    Frames guide = WithLongPause(a, 1500, b, 83);
    for (int nPreset = 1; nPreset <= 5; ++nPreset) {
        for (int nDubPause : {1200, 1497, 1500, 1503, 1800}) {
            Frames dub = WithLongPause(a, nDubPause, b, 84);
            AlignResult r = RunAlign(guide, dub, nPreset);
            ASSERT_EQ(0, r.nStatus);
            std::vector<int> path = Aligned(r, static_cast<int>(guide.size()));
            for (size_t k = 1; k < path.size(); ++k) {
                ASSERT_GE(path[k] - path[k - 1], 0) << k;
                ASSERT_LE(path[k] - path[k - 1], 2) << k;
            }
            // Guide frame 1800 + j (from 0) is Dub frame 300 + pause + j.
            if (std::abs(nDubPause - 1500) > 3)
                continue;
            int nMissed = 0;
            for (int j = 20; j < 280; ++j) {
                size_t e = 1800 + j - 1;
                nMissed += e >= path.size() || std::abs(path[e] - (300 + nDubPause + j)) > 1;
            }
            EXPECT_EQ(0, nMissed) << "preset " << nPreset << " pause " << nDubPause;
        }
    }
}

} // namespace
