// Tests of voiced blocks, the block matcher and automatic waypoint placement.
#include "align/TASPresets.h"
#include "align/orvo/OrvoAutoWaypoints.h"
#include "align/orvo/OrvoVoiceBlocks.h"
#include "align/orvo/OrvoWaypoints.h"
#include "align/orvo/tasorvo.h"
#include "audiofile/WaveFile.h"
#include "common/TempDir.h"
#include "foundation/FileIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using dtwcore::orvo_signal;

namespace {

// Builds a block list from (start, length) pairs, added in the order given; every test here lists
// them by rising start.
CVoiceBlocks MakeBlocks(std::initializer_list<std::pair<long, long>> blocks)
{
    CVoiceBlocks b;
    for (const auto& p : blocks)
        b.AddVoiceBlock(p.first, p.second);
    return b;
}

// Reduces each match to its (Guide block index, Dub block index) pair, so that one comparison
// checks the whole match list, order included.
std::vector<std::pair<int, int>> Pairs(const std::vector<BestMatchInfo>& v)
{
    std::vector<std::pair<int, int>> r;
    for (const BestMatchInfo& m : v)
        r.emplace_back(m.m_nGuide, m.m_nDub);
    return r;
}

std::vector<std::pair<int, int>> Waypoints(const COrvoWaypoints& w)
{
    // Pairs are stored Guide first, so the expectations read like the (Guide, Dub) pairs of the
    // matcher tests.
    std::vector<std::pair<int, int>> r; // (Guide, Dub)
    for (unsigned i = 0; i < w.GetCount(); ++i) {
        int d, g;
        // The raw waypoint comes back Dub first, then Guide, hence the swap in the next line.
        w.GetRawWaypoint(i, &d, &g);
        r.emplace_back(g, d);
    }
    return r;
}

} // namespace

TEST(OrvoBinaryHeap, DequeuesInDistanceOrderAfterDecreases)
{
    // The heap is built with room for exactly the 60 vertices, so a 61st Queue must be refused.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> key(0, 1000);
    std::vector<CVertex> v(60);
    CBinaryHeap heap(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        // The third field is the key the heap orders by; the first is just the vertex's index, and
        // the remaining fields are left empty.
        v[i] = CVertex{static_cast<int>(i), 0, key(rng), nullptr, nullptr, 0};
        ASSERT_TRUE(heap.Queue(&v[i]));
    }
    CVertex extra{0, 0, 0, nullptr, nullptr, 0};
    EXPECT_FALSE(heap.Queue(&extra)); // full
    // Every third vertex gets half its key; halving a key in 0..1000 never raises it, so each call
    // is a real decrease and the vertex has to move up within the heap.
    for (size_t i = 0; i < v.size(); i += 3)
        heap.DecreaseKey(&v[i], v[i].m_nDistance / 2);
    std::vector<int64_t> vOut;
    // DequeueMin returns null once the heap is empty, which ends the loop after all 60 vertices.
    while (CVertex* p = heap.DequeueMin())
        vOut.push_back(p->m_nDistance);
    ASSERT_EQ(v.size(), vOut.size());
    EXPECT_TRUE(std::is_sorted(vOut.begin(), vOut.end()));
    // A vertex no longer queued is left alone.
    heap.DecreaseKey(&v[1], -5);
    EXPECT_NE(-5, v[1].m_nDistance);
    EXPECT_EQ(nullptr, heap.DequeueMin());
}

TEST(OrvoBestPath, IdenticalBlockListsMatchOneToOne)
{
    CVoiceBlocks g = MakeBlocks({{10, 50}, {100, 40}, {200, 80}, {320, 30}});
    CVoiceBlocks d = MakeBlocks({{10, 50}, {100, 40}, {200, 80}, {320, 30}});
    // The third argument is the h offset used in the weights (see the weights test); it is 0 here.
    CBestPathFinder finder(&g, &d, 0);
    std::vector<BestMatchInfo> v;
    // FindBestPath returns the number of matches it wrote to v.
    EXPECT_EQ(4, finder.FindBestPath(&v));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 2}, {3, 3}}), Pairs(v));
}

TEST(OrvoBestPath, AnExtraDubBlockIsSkippedAndAFarGuideBlockLeftUnmatched)
{
    // The Dub has a stray block at 150; the Guide's block at 900 has no counterpart.
    CVoiceBlocks g = MakeBlocks({{10, 50}, {100, 40}, {200, 80}, {900, 20}});
    // Guide block 2 at 200 pairs with Dub block 3 at 205, so the match jumps over Dub block 2;
    // Guide block 3 at 900 lies far past every Dub block.
    CVoiceBlocks d = MakeBlocks({{12, 50}, {101, 40}, {150, 10}, {205, 80}});
    CBestPathFinder finder(&g, &d, 0);
    std::vector<BestMatchInfo> v;
    finder.FindBestPath(&v);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 3}}), Pairs(v));
}

TEST(OrvoBestPath, WeightsFollowStartAndEndDifferences)
{
    CVoiceBlocks g = MakeBlocks({{10, 50}, {100, 40}});
    CVoiceBlocks d = MakeBlocks({{20, 50}, {130, 40}});
    CBestPathFinder finder(&g, &d, 2);
    std::vector<BestMatchInfo> v;
    finder.FindBestPath(&v);
    // Each vertex holds two block indices; an index of 2 lies past the end of both two-block
    // lists, and any term that would need that block costs 200 instead.
    CVertex v00{0, 0, 0, nullptr, nullptr, 0}, v11{1, 1, 0, nullptr, nullptr, 0},
        v0u{0, 2, 0, nullptr, nullptr, 0};
    CVertex v01{0, 1, 0, nullptr, nullptr, 0}, v1u{1, 2, 0, nullptr, nullptr, 0};
    // A move between vertices with the same first index costs nothing, whatever their second
    // index.
    EXPECT_EQ(0, finder.Weight(&v00, &v01)); // same row
    EXPECT_EQ(0, finder.Weight(&v00, &v0u));
    // Start term of the target plus end term of the source; h = 2 is subtracted from start
    // differences and added to end differences.
    EXPECT_EQ(std::abs(100 - 130 - 2) + std::abs(60 - 70 + 2), finder.Weight(&v00, &v11));
    // With Guide ends 60 and 140 and Dub ends 70 and 170, v00 to v11 costs |100 - 130 - 2| + |60 -
    // 70 + 2| = 32 + 8 = 40; the two cases below each replace one of these terms by 200.
    EXPECT_EQ(std::abs(100 - 130 - 2) + 200, finder.Weight(&v0u, &v11));
    EXPECT_EQ(200 + std::abs(60 - 70 + 2), finder.Weight(&v00, &v1u));
}

TEST(OrvoBlocks, SearchFindsRunsOfVoicedFrames)
{
    // Class 4 marks a voiced frame, and classes 0 and 3 both end a run; this gives runs 1..2, 5..7
    // and 9, and the last one closes at the end of the data.
    const int kClasses[] = {0, 4, 4, 0, 3, 4, 4, 4, 0, 4};
    std::vector<orvo_signal> s(10);
    for (int i = 0; i < 10; ++i)
        s[i].sigclass = kClasses[i];
    CVoiceBlocks b;
    // The return value is the number of blocks found.
    EXPECT_EQ(3, SearchForBlocks(s.data(), 10, &b));
    ASSERT_EQ(3u, b.GetCount());
    EXPECT_EQ(1, b.GetVoiceBlock(0)->m_nStart);
    EXPECT_EQ(2, b.GetVoiceBlock(0)->m_nLength);
    EXPECT_EQ(5, b.GetVoiceBlock(1)->m_nStart);
    EXPECT_EQ(3, b.GetVoiceBlock(1)->m_nLength);
    EXPECT_EQ(9, b.GetVoiceBlock(2)->m_nStart);
    EXPECT_EQ(1, b.GetVoiceBlock(2)->m_nLength);
    // An index at or past the count gives null.
    EXPECT_EQ(nullptr, b.GetVoiceBlock(3));
}

TEST(OrvoBlocks, StartingBlockFollowsTheGuideMapMark)
{
    CVoiceBlocks b = MakeBlocks({{0, 5}, {20, 30}, {80, 40}, {200, 10}});
    // With no map the first block longer than 10 frames is taken, so the 5-frame block at 0 is
    // passed over.
    EXPECT_EQ(20, GetStartingBlock(&b, 300, nullptr)->m_nStart); // first longer than 10 frames

    GuideMap map;
    map.m_vValues.assign(300, 1);
    // Value 2 marks frame 90; every other frame holds 1.
    map.m_vValues[90] = 2;
    CVoiceBlock* p = GetStartingBlock(&b, 300, &map);
    ASSERT_NE(nullptr, p);
    // Block 80..119 holds frame 90; trimmed to start there, it keeps 120 - 90 = 30 frames.
    EXPECT_EQ(90, p->m_nStart); // the block at 80 is nearest, trimmed to begin at the mark
    EXPECT_EQ(30, p->m_nLength);

    CVoiceBlocks shortOnly = MakeBlocks({{3, 4}, {30, 2}});
    // When no block is longer than 10 frames, the first block is returned.
    EXPECT_EQ(3, GetStartingBlock(&shortOnly, 100, nullptr)->m_nStart);
    CVoiceBlocks empty;
    // An empty list gives null even when a map is given.
    EXPECT_EQ(nullptr, GetStartingBlock(&empty, 100, &map));
}

TEST(OrvoBlocks, ClassesFromBackgroundFlags)
{
    // R = 3: a gap of 2 inside signal is signal; a gap of 4 is background; the frame after a long
    // gap and frame 0 are background.
    const int kFlags[] = {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0};
    const int kExpected[] = {0, 4, 4, 4, 4, 4, 4, 0, 0, 0, 0, 0, 4, 4};
    const int n = 14;
    std::vector<orvo_signal> s(n);
    // Flag 1 marks a background frame: frames 3..4 form a gap of 2, which is shorter than R, and
    // become class 4, while frames 7..10 form a gap of 4 and stay class 0, as does frame 11 after
    // them.
    ASSERT_EQ(0, AnalyzeSignalType(s.data(), n, kFlags, 3));
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(kExpected[i], s[i].sigclass) << "frame " << i;
    // A negative frame count is refused with a nonzero status.
    EXPECT_NE(0, AnalyzeSignalType(s.data(), -1, kFlags, 3));
}

TEST(OrvoBlocks, LongBackgroundBecomesDeepBackground)
{
    const int n = 200;
    std::vector<int> flags(n, 1);
    // The two end frames are not background, so frames 1..198 form a single background run of 198
    // frames, which is longer than 72R = 144.
    flags[0] = flags[n - 1] = 0;
    std::vector<orvo_signal> s(n);
    ASSERT_EQ(0, AnalyzeSignalType(s.data(), n, flags.data(), 2)); // 12R = 24, 72R = 144
    // Frames 20 and 180 lie within 24 frames of the run's ends and stay class 0; frame 100 is well
    // inside the run and becomes class 3.
    EXPECT_EQ(0, s[20].sigclass);
    EXPECT_EQ(3, s[100].sigclass);
    EXPECT_EQ(0, s[180].sigclass);
}

TEST(OrvoVoiceDetector, RelativeEnergyMarksVoicedFrames)
{
    // 48 kHz: 480-sample frames; frames 3..5 loud, the rest quiet.
    const unsigned nRate = 48000;
    const long nFrames = 10;
    std::vector<int> samples(static_cast<size_t>(nFrames * 480));
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> quiet(-10, 10), loud(-20000, 20000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i / 480 >= 3 && i / 480 <= 5) ? loud(rng) : quiet(rng);
    auto reader = [&](long nStart, int nCount, int* pBuffer) {
        // The read is clamped so that a read past the end copies only what remains: at nStart =
        // 4800 (the sample count) nAvail is 0, and the max with 0 stops a start beyond the end
        // from giving a negative count.
        const long nAvail =
            std::max(0L, std::min<long>(nCount, static_cast<long>(samples.size()) - nStart));
        std::copy(samples.begin() + nStart, samples.begin() + nStart + nAvail, pBuffer);
        return static_cast<int>(nAvail);
    };
    CVoiceDetector detector(0, nFrames * 480, 100);
    // Analysis pulls all 4800 samples through the reader; each frame is then queried on its own.
    ASSERT_EQ(0, detector.AnalyseSamples(nRate, static_cast<long>(samples.size()), reader));
    for (unsigned f = 0; f < 10; ++f)
        EXPECT_EQ(f >= 3 && f <= 5, detector.IsVoiced(f)) << f;
    // Frame 10 lies past the 10 analysed frames and is reported as unvoiced.
    EXPECT_FALSE(detector.IsVoiced(10));

    // A range that starts beyond the data reads nothing.
    CVoiceDetector beyond(static_cast<long>(samples.size()), 4800, 100);
    ASSERT_EQ(0, beyond.AnalyseSamples(nRate, static_cast<long>(samples.size()), reader));
    EXPECT_FALSE(beyond.IsVoiced(0));
    // MarkSilence given null pointers returns a nonzero status.
    EXPECT_NE(0, MarkSilence(nullptr, 4800, 0, nullptr, 0));
}

TEST(OrvoAutoWaypoints, IdenticalBlocksGiveStartWaypointsAtEqualFrames)
{
    CVoiceBlocks g = MakeBlocks({{10, 50}, {100, 40}, {200, 80}, {320, 30}});
    CVoiceBlocks d = MakeBlocks({{10, 50}, {100, 40}, {200, 80}, {320, 30}});
    COrvoWaypoints w;
    // Each matched pair of blocks gives a start waypoint at the two block starts.
    PlaceBlockWaypoints(&g, &d, 0, 200, 100, &w);
    // Adjacent matched blocks: no end waypoints; the last block's end is never added.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{10, 10}, {100, 100}, {200, 200}, {320, 320}}),
              Waypoints(w));
}

TEST(OrvoAutoWaypoints, EndWaypointOnlyBeforeANonAdjacentBlock)
{
    // Guide block 2 has no counterpart, so block 1's end is added before block 3's start; block 0's
    // end is never added.
    CVoiceBlocks g = MakeBlocks({{10, 50}, {100, 40}, {600, 10}, {1200, 30}});
    // The Dub has no block at 600, so the match goes straight from block pair 1 to Guide block 3
    // with Dub block 2.
    CVoiceBlocks d = MakeBlocks({{10, 50}, {100, 40}, {1200, 30}});
    COrvoWaypoints w;
    PlaceBlockWaypoints(&g, &d, 0, 200, 100, &w);
    // Block 1 spans frames 100..139 in both lists, so its end waypoint is (140, 140), which falls
    // between the starts at 100 and 1200.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{10, 10}, {100, 100}, {140, 140}, {1200, 1200}}),
              Waypoints(w));
}

TEST(OrvoAutoWaypoints, NoFilesGiveTheOpenStatus)
{
    COrvoWaypoints w;
    // A waypoint is added first so that the test can show the call empties w even though it fails.
    w.AddWaypoint(1, 1);
    // 2040 is the status both entry points return here when they are given no files.
    EXPECT_EQ(2040, TasAutoWaypoints(nullptr, nullptr, nullptr, 0, 0, 100, 100, nullptr, &w));
    EXPECT_TRUE(w.IsEmpty());
    CFileName* pNone = nullptr;
    EXPECT_EQ(2040, TasGenerateWaypoints(nullptr, pNone, pNone, 0, 0, 10, 10, nullptr, &w));
}

namespace {

// A mono 16-bit 48 kHz file: loud noise bursts over the given frame spans, near silence elsewhere.
void WriteBursts(const std::string& strPath, int nFrames,
                 std::initializer_list<std::pair<int, int>> bursts, unsigned nSeed)
{
    std::mt19937 rng(nSeed);
    std::uniform_int_distribution<int> quiet(-3, 3), loud(-12000, 12000);
    // Each frame is 480 samples long, so nFrames frames fill nFrames * 480 samples.
    std::vector<int> samples(static_cast<size_t>(nFrames) * 480);
    for (size_t i = 0; i < samples.size(); ++i) {
        const int f = static_cast<int>(i / 480);
        bool bLoud = false;
        for (const auto& b : bursts)
            bLoud = bLoud || (f >= b.first && f < b.second);
        samples[i] = bLoud ? loud(rng) : quiet(rng);
    }
    CWaveFile wave(nullptr);
    ASSERT_EQ(0, wave.OpenWrite(CFileName(strPath), 2, 48000, 1, 0));
    int nWritten = 0;
    // All samples are written in one call, starting at offset 0.
    ASSERT_EQ(0, wave.Write(0, 0, static_cast<int>(samples.size()), samples.data(), &nWritten));
    ASSERT_EQ(0, wave.Close(false));
}

} // namespace

TEST(OrvoAutoWaypoints, IdenticalFilesGiveOneStartWaypointPerBlockAtEqualFrames)
{
    CTestTempDir dir;
    WriteBursts(dir.File("guide.wav"), 600, {{50, 150}, {200, 260}, {350, 500}}, 1);
    // The bursts are the same as the Guide's, but a different seed gives different noise, so the
    // two files match only in their loud and quiet spans.
    WriteBursts(dir.File("dub.wav"), 600, {{50, 150}, {200, 260}, {350, 500}}, 2);
    TAS_parameter_block block{};
    // Preset 3 fills the parameter block that the waypoint generator reads.
    LoadTasPreset(3, &block);
    COrvoWaypoints w;
    CFileName guide(dir.File("guide.wav")), dub(dir.File("dub.wav"));
    // The Dub file is passed before the Guide file.
    ASSERT_EQ(0, TasGenerateWaypoints(&block, &dub, &guide, 0, 0, 600, 600, nullptr, &w));
    const std::vector<std::pair<int, int>> v = Waypoints(w);
    // There is one start waypoint per burst.
    ASSERT_EQ(3u, v.size());
    for (const auto& p : v)
        EXPECT_EQ(p.first, p.second);
    // The first frame of a burst after long silence counts as background, so blocks start one
    // later.
    EXPECT_EQ(51, v[0].first);
    EXPECT_EQ(201, v[1].first);
    EXPECT_EQ(351, v[2].first);

    CFileName missing(dir.File("missing.wav"));
    // w is not empty going in; only the status of the missing-file call is checked.
    w.AddWaypoint(1, 1);
    EXPECT_EQ(2040, TasGenerateWaypoints(&block, &missing, &guide, 0, 0, 600, 600, nullptr, &w));
}

TEST(OrvoAutoWaypoints, ShiftedDubGivesShiftedStarts)
{
    CTestTempDir dir;
    WriteBursts(dir.File("guide.wav"), 700, {{50, 150}, {200, 260}, {350, 500}}, 3);
    WriteBursts(dir.File("dub.wav"), 700, {{80, 180}, {230, 290}, {380, 530}},
                4); // 30 frames later
    TAS_parameter_block block{};
    LoadTasPreset(3, &block);
    COrvoWaypoints w;
    CFileName guide(dir.File("guide.wav")), dub(dir.File("dub.wav"));
    ASSERT_EQ(0, TasGenerateWaypoints(&block, &dub, &guide, 0, 0, 700, 700, nullptr, &w));
    const std::vector<std::pair<int, int>> v = Waypoints(w);
    ASSERT_EQ(3u, v.size());
    for (const auto& p : v)
        EXPECT_EQ(p.first + 30, p.second);
}
