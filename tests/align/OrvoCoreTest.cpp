// Tests of the alternative aligner's search core.
#include "align/orvo/Orvo.h"
#include "align/orvo/OrvoWaypoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

using namespace dtwcore;

namespace {

// Builds one frame of the given class with a fixed spectral tilt: band k is nLevel + 3k, against a
// level of 60 and a noise floor of 20 in every band; every other field is zero.
orvo_signal MakeFrame(int nClass, int nLevel, float fPitch = 0.0f)
{
    orvo_signal s{};
    s.sigclass = nClass;
    s.pitch = fPitch;
    for (int k = 0; k < 4; ++k) {
        s.signal[k] = static_cast<int16_t>(nLevel + 3 * k);
        s.siglev[k] = 60;
        s.noise[k] = 20;
    }
    return s;
}

// Generates random frames from a seeded generator, so the same seed always gives the same signal;
// with bSilences about one frame in four is class 0, and the rest are class 4.
std::vector<orvo_signal> RandomSignal(int nFrames, unsigned nSeed, bool bSilences)
{
    std::mt19937 rng(nSeed);
    std::uniform_int_distribution<int> level(25, 70);
    std::uniform_int_distribution<int> coin(0, 3);
    std::vector<orvo_signal> v(static_cast<size_t>(nFrames));
    for (orvo_signal& s : v) {
        const int nClass = (bSilences && coin(rng) == 0) ? 0 : 4;
        s = MakeFrame(nClass, level(rng));
        // The four bands are then drawn again one by one, which replaces the tilt set by
        // MakeFrame; the level drawn for MakeFrame only advances the generator.
        for (int k = 0; k < 4; ++k)
            s.signal[k] = static_cast<int16_t>(level(rng));
    }
    return v;
}

// Holds the result of one streamed search; the concatenated path has one Dub frame index for each
// Guide frame the path covers.
struct RunResult {
    std::vector<int> vPath;
    // Flags of the last successful proc_frames call, which the Dub-end test inspects.
    int nLastFlags = 0;
    // Total number of Guide frames the search consumed; this can fall short of the Guide length
    // when the Dub ends first.
    int nProcessed = 0;
};

// Feeds the whole Guide in chunks, then flushes; fails the test on any negative result.
RunResult RunSearch(COrvo& orvo, std::vector<orvo_signal>& guide, std::vector<orvo_signal>& dub,
                    int nChunk = 7, int nOut = 64, COrvoWaypoints* pWaypoints = nullptr)
{
    RunResult r;
    int nAccepted = -1;
    // reset must accept the whole Dub; its last two arguments are the optional waypoints and
    // aligned regions.
    EXPECT_EQ(0,
              orvo.reset(dub.data(), static_cast<int>(dub.size()), nAccepted, pWaypoints, nullptr));
    EXPECT_EQ(static_cast<int>(dub.size()), nAccepted);
    std::vector<int> vOut(static_cast<size_t>(nOut));
    int p = 0;
    while (p < static_cast<int>(guide.size())) {
        int nProcessed = 0, nEmitted = 0;
        const int nCount = std::min(nChunk, static_cast<int>(guide.size()) - p);
        // proc_frames may take fewer frames than it is offered, so the position advances by
        // nProcessed and not by nCount.
        const int nFlags =
            orvo.proc_frames(guide.data() + p, nCount, nProcessed, vOut.data(), nOut, nEmitted);
        EXPECT_GE(nFlags, 0) << "status " << orvo.LastStatus();
        // A negative result ends the run with the path built so far; the expectation above has
        // already failed the test.
        if (nFlags < 0)
            return r;
        r.vPath.insert(r.vPath.end(), vOut.begin(), vOut.begin() + nEmitted);
        r.nLastFlags = nFlags;
        p += nProcessed;
        r.nProcessed += nProcessed;
        // Once the Dub end is reached the search takes no more Guide frames, so the rest of the
        // Guide is not offered.
        if (nFlags & ORVO_DUB_END)
            break;
    }
    int nEmitted = 0, nResult;
    // flush returns 3 while it has filled the buffer and more path remains, and 0 with the last
    // piece; that last piece is appended after the loop, because the loop body does not run for
    // it.
    while ((nResult = orvo.flush(vOut.data(), nOut, nEmitted)) == 3)
        r.vPath.insert(r.vPath.end(), vOut.begin(), vOut.begin() + nEmitted);
    EXPECT_EQ(0, nResult);
    r.vPath.insert(r.vPath.end(), vOut.begin(), vOut.begin() + nEmitted);
    EXPECT_EQ(ORVO_FINISHED, orvo.GetState());
    return r;
}

// Gives the Dub offset, counted back from the end of the step, of the m-th Guide frame inside a
// step of g Guide and d Dub frames, where m = g - 1 is the step's last frame; pairs outside d < 5
// and g <= 4 give 0.
int StepOff(int d, int g, int m)
{
    if (d < 5 && g <= 4)
        return step_def[d][g][m];
    return 0;
}

// The same dynamic programme written plainly: every cell of the (Guide, Dub) grid, every step, no
// window, no beam, no ring of columns.
std::vector<int> BruteForcePath(const std::vector<orvo_signal>& guide,
                                const std::vector<orvo_signal>& dub, const orvo_params& P,
                                int nDmax, int nGmax)
{
    // The grid has T Guide frames by D Dub frames; a score of inf_score marks a cell that cannot
    // be reached.
    const int T = static_cast<int>(guide.size());
    const int D = static_cast<int>(dub.size());
    const float kInf = inf_score;
    std::vector<std::vector<float>> local(T, std::vector<float>(D)),
        score(T, std::vector<float>(D, kInf));
    std::vector<std::vector<int>> stepG(T, std::vector<int>(D, -1)),
        stepD(T, std::vector<int>(D, -1));
    // Local cost is the distance between Dub frame x and Guide frame t, scaled by distance_weight,
    // and is worked out once per cell.
    for (int t = 0; t < T; ++t)
        for (int x = 0; x < D; ++x)
            local[t][x] = P.distance_weight * spectral_distance(&dub[x], &guide[t], &P);
    int nLastT = T - 1;
    for (int t = 0; t < T; ++t) {
        for (int x = 0; x < D; ++x) {
            const float c = local[t][x];
            const bool bGv = guide[t].sigclass >= 4, bDv = dub[x].sigclass >= 4;
            // The step table is picked by voicing (class 4 or above): 0 when both frames are
            // voiced, 1 when only the Guide is, 2 when only the Dub is, 3 when neither is.
            const int nTable = bGv ? (bDv ? 0 : 1) : (bDv ? 2 : 3);
            float best = kInf;
            // The path starts at (0, 0) and pays only that cell's cost.
            if (t == 0 && x == 0) {
                best = c;
                stepG[t][x] = 1;
                stepD[t][x] = 1;
            } else if (t >= 1 && x >= 1 && score[t - 1][x - 1] < kInf) {
                best = score[t - 1][x - 1] + c;
                stepG[t][x] = 1;
                stepD[t][x] = 1;
            }
            // The bounds keep t - g and x - d inside the grid; a step with g = 0 uses a cell of
            // the same column that was scored earlier, since x rises.
            for (int g = 0; g <= std::min(nGmax, t); ++g)
                for (int d = 0; d <= std::min(nDmax, x); ++d) {
                    if ((g == 1 && d == 1) || (g == 0 && d == 0))
                        continue;
                    const float fStep = P.steps[nTable][d][g];
                    // An infinite table entry forbids the step; a source cell that cannot be
                    // reached is skipped as well.
                    if (!(fStep < kInf) || !(score[t - g][x - d] < kInf))
                        continue;
                    float v = score[t - g][x - d] + c + P.step_weight * fStep;
                    // Each Guide frame inside a multi-frame step also pays its local cost, at the
                    // Dub frame that StepOff gives it; for example, g = 3 adds the costs of Guide
                    // frames t - 1 and t - 2.
                    for (int k = 1; k < g; ++k)
                        v += local[t - k][x - StepOff(d, g, g - 1 - k)];
                    if (v < best) {
                        best = v;
                        stepG[t][x] = g;
                        stepD[t][x] = d;
                    }
                }
            score[t][x] = best;
        }
        // Finds the lowest-scoring Dub frame of this column; on a tie the lower index wins.
        int nBest = 0;
        for (int x = 1; x < D; ++x)
            if (score[t][x] < score[t][nBest])
                nBest = x;
        // If the best cell is the last Dub frame, the Dub end is reached: no later Guide frame is
        // scored, and traceback begins in this column.
        if (nBest == D - 1) {
            nLastT = t;
            break;
        }
    }
    int x = 0;
    for (int i = 1; i < D; ++i)
        if (score[nLastT][i] < score[nLastT][x])
            x = i;
    std::vector<int> vPath;
    int t = nLastT;
    while (t >= 0) {
        // Each step gives one Dub index for every Guide frame it covers, newest first; a step with
        // g = 0 gives none, so the path has exactly one entry for each Guide frame 0..nLastT.
        const int g = stepG[t][x], d = stepD[t][x];
        for (int m = g - 1; m >= 0; --m)
            vPath.push_back(x - StepOff(d, g, m));
        // The start cell is marked as a (1, 1) step just like a diagonal, so the position test
        // stops traceback there instead of stepping to (-1, -1).
        if (t == 0 && x == 0 && g == 1)
            break;
        t -= g;
        x -= d;
    }
    // The entries were collected from the end backwards.
    std::reverse(vPath.begin(), vPath.end());
    return vPath;
}

} // namespace

TEST(OrvoDistance, SilentFramesAreEqualWhateverTheirLevels)
{
    COrvo orvo;
    // Classes 0 and 3 both count as non-voiced, so the large level difference adds nothing to the
    // distance.
    orvo_signal a = MakeFrame(0, 20), b = MakeFrame(3, 90);
    EXPECT_EQ(0.0f, spectral_distance(&a, &b, &orvo.m_Params));
}

TEST(OrvoDistance, VoicedAgainstSilentCostsAtLeastTheClassPenalty)
{
    COrvo orvo;
    // Every level is tried with both argument orders, so neither the silent frame's level nor the
    // order can bring the cost under the penalty.
    for (int nLevel : {20, 40, 60, 90}) {
        orvo_signal v = MakeFrame(4, 60), s = MakeFrame(0, nLevel);
        EXPECT_GE(spectral_distance(&s, &v, &orvo.m_Params), orvo.m_Params.class_penalty);
        EXPECT_GE(spectral_distance(&v, &s, &orvo.m_Params), orvo.m_Params.class_penalty);
    }
}

TEST(OrvoDistance, OctaveAddsHalfThePitchWeight)
{
    COrvo orvo;
    // 200 is one octave above 100, and the bands match exactly, so only the pitch term is left.
    orvo_signal g = MakeFrame(4, 60, 100.0f), d = MakeFrame(4, 60, 200.0f);
    EXPECT_FLOAT_EQ(0.5f * orvo.m_Params.pitch_weight, spectral_distance(&d, &g, &orvo.m_Params));
    EXPECT_FLOAT_EQ(0.5f * orvo.m_Params.pitch_weight, spectral_distance(&g, &d, &orvo.m_Params));
}

TEST(OrvoDistance, BandsAreReferredToTheGuideSignalLevelAndClippedAtTheNoiseFloor)
{
    COrvo orvo;
    orvo_signal g = MakeFrame(4, 0), d = MakeFrame(4, 0);
    for (int k = 0; k < 4; ++k) {
        g.signal[k] = 70;
        g.siglev[k] = 70;
        g.noise[k] = 30;
        d.signal[k] = 60;
        d.siglev[k] = 60;
        d.noise[k] = 20; // same shape, 10 dB quieter
    }
    // Each Dub band sits at 0 relative to its own siglev, just as the Guide's bands do, so the
    // distance is 0 despite the 10 dB gap.
    EXPECT_EQ(0.0f, spectral_distance(&d, &g, &orvo.m_Params));
    d.signal[0] = 50; // 10 below its level: (70 - 60)^2 / 4 bands
    EXPECT_FLOAT_EQ(25.0f, spectral_distance(&d, &g, &orvo.m_Params));
    // Referred to the Guide level, band 0 is 5 + (70 - 60) = 15, which is under the floor of 30,
    // so it counts as 30: (70 - 30)^2 / 4 = 400.
    d.signal[0] = 5; // far below the floor: clipped at the floor (30), 40^2 / 4
    EXPECT_FLOAT_EQ(400.0f, spectral_distance(&d, &g, &orvo.m_Params));
}

TEST(OrvoSearch, IdenticalSignalsGiveTheDiagonal)
{
    for (bool bSilences : {false, true}) {
        std::vector<orvo_signal> guide = RandomSignal(150, 7, bSilences), dub = guide;
        COrvo orvo;
        // init takes the Dub and Guide step limits as its second and third arguments (compare the
        // brute-force test) and the node pool size as its fourth.
        ASSERT_EQ(0, orvo.init(1000, 4, 4, 100000));
        RunResult r = RunSearch(orvo, guide, dub);
        // The path has one entry per Guide frame, and entry i must be Dub frame i.
        ASSERT_EQ(guide.size(), r.vPath.size());
        for (size_t i = 0; i < r.vPath.size(); ++i)
            ASSERT_EQ(static_cast<int>(i), r.vPath[i]) << "at " << i;
    }
}

TEST(OrvoSearch, MatchesABruteForceProgrammeWithoutBeamOrCap)
{
    struct Case {
        int nDmax, nGmax, nGuide, nDub;
        unsigned nSeed;
        bool bSilences;
    };
    // The cases cover longer and shorter Dubs, equal and unequal step limits, and limits from 2 up
    // to 5.
    const Case kCases[] = {
        {4, 4, 30, 36, 1, false}, {4, 4, 36, 30, 2, true},  {2, 2, 25, 25, 3, true},
        {3, 4, 40, 28, 4, true},  {4, 2, 20, 45, 5, false}, {5, 5, 30, 30, 6, true},
    };
    for (const Case& c : kCases) {
        std::vector<orvo_signal> guide = RandomSignal(c.nGuide, c.nSeed, c.bSilences);
        std::vector<orvo_signal> dub = RandomSignal(c.nDub, c.nSeed + 100, c.bSilences);
        COrvo orvo;
        ASSERT_EQ(0, orvo.init(200, c.nDmax, c.nGmax, 200000));
        // A beam of 1e30 prunes nothing, so the streamed search has to find the same optimum as
        // the exhaustive grid, frame for frame.
        orvo.m_Params.beam = 1e30f;
        orvo.m_Params.pitch_weight = 0.0f;
        // Chunks of 5 frames and an output buffer of 32 make the path come out over many calls and
        // the final flush.
        RunResult r = RunSearch(orvo, guide, dub, 5, 32);
        const std::vector<int> vExpected =
            BruteForcePath(guide, dub, orvo.m_Params, c.nDmax, c.nGmax);
        EXPECT_EQ(vExpected, r.vPath) << "seed " << c.nSeed;
    }
}

TEST(OrvoSearch, StepsStayWithinTheAdvanceLimits)
{
    std::vector<orvo_signal> guide = RandomSignal(200, 11, true), dub = RandomSignal(220, 12, true);
    COrvo orvo;
    ASSERT_EQ(0, orvo.init(1000, 4, 4, 200000));
    RunResult r = RunSearch(orvo, guide, dub);
    ASSERT_FALSE(r.vPath.empty());
    // The path always starts at Dub frame 0.
    EXPECT_EQ(0, r.vPath[0]);
    int nHeld = 1;
    for (size_t i = 1; i < r.vPath.size(); ++i) {
        const int nAdvance = r.vPath[i] - r.vPath[i - 1];
        // The path never goes back in the Dub.
        EXPECT_GE(nAdvance, 0);
        EXPECT_LE(nAdvance, 4 + 1) << "at " << i; // a step of 4 plus vertical moves of 1
        nHeld = nAdvance == 0 ? nHeld + 1 : 1;
    }
}

TEST(OrvoSearch, StopsWithDubEndWhenTheDubRunsOut)
{
    std::vector<orvo_signal> guide = RandomSignal(60, 21, false);
    // The Dub is the first 20 Guide frames.
    std::vector<orvo_signal> dub(guide.begin(), guide.begin() + 20);
    COrvo orvo;
    ASSERT_EQ(0, orvo.init(1000, 4, 4, 100000));
    RunResult r = RunSearch(orvo, guide, dub, 50, 100);
    EXPECT_TRUE(r.nLastFlags & ORVO_DUB_END);
    // The first call offers min(50, 60) = 50 frames, but only 20 are consumed, and the last of
    // them maps to Dub frame 19.
    EXPECT_EQ(20, r.nProcessed);
    ASSERT_EQ(20u, r.vPath.size());
    EXPECT_EQ(19, r.vPath.back());
    EXPECT_TRUE(orvo.DubEndReached());
    EXPECT_EQ(19, orvo.DubEndFrame());
}

TEST(OrvoSearch, FlushIntoASmallBufferConcatenatesToTheSamePath)
{
    std::vector<orvo_signal> guide = RandomSignal(80, 31, true), dub = RandomSignal(90, 32, true);
    std::vector<int> vPaths[2];
    int nFramesDone = 0;
    for (int nRun = 0; nRun < 2; ++nRun) {
        COrvo orvo;
        ASSERT_EQ(0, orvo.init(1000, 4, 4, 100000));
        int nAccepted = 0;
        ASSERT_EQ(0, orvo.reset(dub.data(), 90, nAccepted, nullptr, nullptr));
        // With no output room the search emits nothing, so flush has the whole path to write.
        int p = 0;
        while (p < 80) {
            int nProcessed = 0, nEmitted = 0;
            // A null buffer with room 0 means nothing is emitted while the frames are processed.
            const int nFlags =
                orvo.proc_frames(guide.data() + p, 80 - p, nProcessed, nullptr, 0, nEmitted);
            ASSERT_GE(nFlags, 0);
            ASSERT_EQ(0, nEmitted);
            // Each call must consume at least one frame, or this loop would never advance.
            ASSERT_GE(nProcessed, 1);
            p += nProcessed;
            if (nFlags & ORVO_DUB_END)
                break;
        }
        nFramesDone = p;
        // Run 0 flushes 4 entries at a time, while run 1 takes the whole path in one call.
        const int nCap = nRun == 0 ? 4 : 1000;
        std::vector<int> vOut(static_cast<size_t>(nCap));
        int nEmitted = 0, nResult, nCalls = 0;
        while ((nResult = orvo.flush(vOut.data(), nCap, nEmitted)) == 3) {
            ASSERT_GT(nEmitted, 0);
            vPaths[nRun].insert(vPaths[nRun].end(), vOut.begin(), vOut.begin() + nEmitted);
            ++nCalls;
        }
        ASSERT_EQ(0, nResult);
        vPaths[nRun].insert(vPaths[nRun].end(), vOut.begin(), vOut.begin() + nEmitted);
        if (nRun == 0) {
            // More than 60 entries at 4 per call need at least 15 calls that return 3.
            EXPECT_GT(nCalls, 5);
        }
    }
    // The Dub end may stop the search before frame 80; the path must still cover every frame that
    // was consumed.
    EXPECT_GT(nFramesDone, 60);
    EXPECT_EQ(static_cast<size_t>(nFramesDone), vPaths[0].size());
    EXPECT_EQ(vPaths[1], vPaths[0]);
}

TEST(OrvoSearch, PartialTracebackReturnsNodesToThePool)
{
    std::vector<orvo_signal> guide = RandomSignal(3000, 41, false), dub = guide;
    COrvo orvo;
    // The pool holds 20000 nodes for 3000 frames; the high-water check below shows that nodes are
    // given back as the path is emitted in chunks.
    ASSERT_EQ(0, orvo.init(1000, 4, 4, 20000));
    RunResult r = RunSearch(orvo, guide, dub, 200, 200);
    EXPECT_EQ(3000u, r.vPath.size());
    EXPECT_LT(orvo.NodesHighWater(), 20000);
}

TEST(OrvoSearch, AColumnWithEveryCellPrunedEndsWithNoPath)
{
    // A hard waypoint pins Guide frame 1 to Dub frame 0, which no step can reach between voiced
    // frames.
    std::vector<orvo_signal> guide = RandomSignal(10, 51, false), dub = guide;
    COrvoWaypoints waypoints;
    // AddWaypoint takes the Dub frame first and then the Guide frame (compare the next test).
    waypoints.AddWaypoint(0, 1);
    COrvo orvo;
    ASSERT_EQ(0, orvo.init(1000, 4, 4, 10000));
    orvo.m_Params.hard_constraints = true;
    int nAccepted = 0;
    ASSERT_EQ(0, orvo.reset(dub.data(), 10, nAccepted, &waypoints, nullptr));
    int nProcessed = 0, nEmitted = 0;
    int out[16];
    // All ten frames are offered, but the search stops after the first, because the column for
    // Guide frame 1 keeps no cell.
    const int nResult = orvo.proc_frames(guide.data(), 10, nProcessed, out, 16, nEmitted);
    ASSERT_LT(nResult, 0);
    // A failure result is a negated flag set, so -nResult holds ORVO_NO_PATH.
    EXPECT_TRUE(-nResult & ORVO_NO_PATH);
    EXPECT_EQ(1, nProcessed);
    EXPECT_EQ(ORVO_FAILED, orvo.GetState());
    // After a failure, flush is refused with -1.
    EXPECT_EQ(-1, orvo.flush(out, 16, nEmitted));
}

TEST(OrvoSearch, HardWaypointIsHonoured)
{
    std::vector<orvo_signal> guide = RandomSignal(60, 61, false), dub = guide;
    COrvoWaypoints waypoints;
    waypoints.AddWaypoint(33, 30); // Dub 33 at Guide 30
    COrvo orvo;
    ASSERT_EQ(0, orvo.init(1000, 4, 4, 100000));
    orvo.m_Params.hard_constraints = true;
    RunResult r = RunSearch(orvo, guide, dub, 10, 64, &waypoints);
    ASSERT_GT(r.vPath.size(), 31u);
    // Path entry 30 is the Dub frame chosen for Guide frame 30.
    EXPECT_EQ(33, r.vPath[30]);
    EXPECT_EQ(0, orvo.WaypointReached());
}

TEST(OrvoSearch, PoolExhaustionIsReported)
{
    std::vector<orvo_signal> guide = RandomSignal(40, 71, true), dub = RandomSignal(40, 72, true);
    COrvo orvo;
    // A pool of only 30 nodes runs out during the search; this is reported as pool exhaustion with
    // status 2031, not as a lost path.
    ASSERT_EQ(0, orvo.init(1000, 4, 4, 30));
    int nAccepted = 0;
    ASSERT_EQ(0, orvo.reset(dub.data(), 40, nAccepted, nullptr, nullptr));
    int nProcessed = 0, nEmitted = 0;
    int out[64];
    const int nResult = orvo.proc_frames(guide.data(), 40, nProcessed, out, 64, nEmitted);
    ASSERT_LT(nResult, 0);
    EXPECT_TRUE(-nResult & ORVO_POOL_EXHAUSTED);
    EXPECT_FALSE(-nResult & ORVO_NO_PATH);
    EXPECT_EQ(2031, orvo.LastStatus());
}

TEST(OrvoLifecycle, SizesBelowOneAreRejected)
{
    // Each row has one bad size: a value of zero, a negative value, or a step limit of 6, whereas
    // the random test below gets 0 from init with limits up to 5.
    const int kSizes[][4] = {{0, 4, 4, 10},  {10, 0, 4, 10}, {10, 4, 0, 10}, {10, 4, 4, 0},
                             {10, 6, 4, 10}, {10, 4, 6, 10}, {-5, 4, 4, 10}};
    for (const auto& s : kSizes) {
        COrvo orvo;
        EXPECT_EQ(2906, orvo.init(s[0], s[1], s[2], s[3]));
        EXPECT_EQ(ORVO_FAILED, orvo.GetState());
        // orvo_free takes a failed object back to FRESH, so the same object can be initialised
        // again.
        orvo.orvo_free();
        EXPECT_EQ(ORVO_FRESH, orvo.GetState());
        EXPECT_EQ(0, orvo.init(10, 4, 4, 10));
    }
}

TEST(OrvoLifecycle, CallsInTheWrongStateAreRefused)
{
    std::vector<orvo_signal> sig = RandomSignal(10, 81, false);
    int out[16];
    int nProcessed = 0, nEmitted = 0, nAccepted = 77;
    COrvo orvo;
    // Before init, reset is refused with 2907 and leaves nAccepted as it was (77).
    EXPECT_EQ(2907, orvo.reset(sig.data(), 10, nAccepted, nullptr, nullptr));
    EXPECT_EQ(77, nAccepted);
    EXPECT_LT(orvo.proc_frames(sig.data(), 10, nProcessed, out, 16, nEmitted), 0);
    EXPECT_EQ(2907, orvo.LastStatus());
    EXPECT_EQ(-1, orvo.flush(out, 16, nEmitted));
    // abort on a fresh object leaves it FRESH.
    orvo.abort();
    EXPECT_EQ(ORVO_FRESH, orvo.GetState());

    ASSERT_EQ(0, orvo.init(100, 4, 4, 1000));
    // A second init without orvo_free is refused.
    EXPECT_EQ(2907, orvo.init(100, 4, 4, 1000));
    // Processing before reset fails without a search flag, since no search has run.
    int nResult = orvo.proc_frames(sig.data(), 10, nProcessed, out, 16, nEmitted);
    EXPECT_LT(nResult, 0);
    EXPECT_FALSE(-nResult & (ORVO_NO_PATH | ORVO_POOL_EXHAUSTED));
    // A negative Dub length is a bad size (2906) and leaves the object INITIALISED.
    EXPECT_EQ(2906, orvo.reset(sig.data(), -1, nAccepted, nullptr, nullptr));
    EXPECT_EQ(77, nAccepted);
    EXPECT_EQ(ORVO_INITIALISED, orvo.GetState());

    ASSERT_EQ(0, orvo.reset(sig.data(), 10, nAccepted, nullptr, nullptr));
    // A negative frame count is refused, but the search is still usable: the next call succeeds.
    EXPECT_LT(orvo.proc_frames(sig.data(), -1, nProcessed, out, 16, nEmitted), 0);
    EXPECT_EQ(2906, orvo.LastStatus());
    ASSERT_GE(orvo.proc_frames(sig.data(), 10, nProcessed, out, 16, nEmitted), 0);
    EXPECT_EQ(2907, orvo.reset(sig.data(), 10, nAccepted, nullptr, nullptr)); // running
    // abort during a run ends in FINISHED, and reset is allowed again from there.
    orvo.abort();
    EXPECT_EQ(ORVO_FINISHED, orvo.GetState());
    EXPECT_EQ(0, orvo.reset(sig.data(), 10, nAccepted, nullptr, nullptr));
}

TEST(OrvoLifecycle, FlushBeforeAnyFrameGivesAnEmptyPath)
{
    std::vector<orvo_signal> sig = RandomSignal(10, 91, false);
    COrvo orvo;
    ASSERT_EQ(0, orvo.init(100, 4, 4, 1000));
    // nEmitted starts at 5 so the test can show that flush overwrites it.
    int nAccepted = 0, nEmitted = 5;
    ASSERT_EQ(0, orvo.reset(sig.data(), 10, nAccepted, nullptr, nullptr));
    int out[4];
    // No Guide frame was processed, so the path is empty and the flush finishes at once.
    EXPECT_EQ(0, orvo.flush(out, 4, nEmitted));
    EXPECT_EQ(0, nEmitted);
    EXPECT_EQ(ORVO_FINISHED, orvo.GetState());
}

TEST(OrvoLifecycle, EmptyDubGivesAWindowFailure)
{
    std::vector<orvo_signal> sig = RandomSignal(10, 92, false);
    COrvo orvo;
    ASSERT_EQ(0, orvo.init(100, 4, 4, 1000));
    int nAccepted = 0, nProcessed = 0, nEmitted = 0;
    // reset accepts an empty Dub; the failure comes only once frames are processed.
    ASSERT_EQ(0, orvo.reset(sig.data(), 0, nAccepted, nullptr, nullptr));
    int out[4];
    const int nResult = orvo.proc_frames(sig.data(), 10, nProcessed, out, 4, nEmitted);
    EXPECT_LT(nResult, 0);
    EXPECT_EQ(2908, orvo.LastStatus());
}

TEST(OrvoLifecycle, HardWaypointBeyondTheReachableWindowGivesNoPath)
{
    std::vector<orvo_signal> sig = RandomSignal(20, 93, false);
    COrvoWaypoints waypoints;
    // Dub frame 15 is pinned at Guide frame 2.
    waypoints.AddWaypoint(15, 2);
    COrvo orvo;
    ASSERT_EQ(0, orvo.init(100, 4, 4, 1000));
    orvo.m_Params.hard_constraints = true;
    int nAccepted = 0, nProcessed = 0, nEmitted = 0;
    ASSERT_EQ(0, orvo.reset(sig.data(), 20, nAccepted, &waypoints, nullptr));
    int out[8];
    const int nResult = orvo.proc_frames(sig.data(), 20, nProcessed, out, 8, nEmitted);
    ASSERT_LT(nResult, 0);
    EXPECT_TRUE(-nResult & ORVO_NO_PATH);
    // As with the pin at Guide frame 1 above, the failing Guide frame is not counted: only frames
    // 0 and 1 are.
    EXPECT_EQ(2, nProcessed);
}

TEST(OrvoSearch, NarrowBeamAndNodeCapKeepTheDiagonalWithFewerNodes)
{
    std::vector<orvo_signal> guide = RandomSignal(400, 101, true), dub = guide;
    struct Case {
        float fBeam;
        int nCap;
    };
    // The first case is the wide baseline and must run first, because it sets the high water that
    // the other cases are compared with.
    const Case kCases[] = {{10000.0f, 0}, {300.0f, 0}, {10000.0f, 3}, {50.0f, 1}};
    int nWideHighWater = 0;
    for (const Case& c : kCases) {
        COrvo orvo;
        ASSERT_EQ(0, orvo.init(1000, 4, 4, 200000));
        orvo.m_Params.beam = c.fBeam;
        orvo.m_Params.node_cap = c.nCap;
        RunResult r = RunSearch(orvo, guide, dub, 50, 100);
        ASSERT_EQ(guide.size(), r.vPath.size());
        for (size_t i = 0; i < r.vPath.size(); ++i)
            ASSERT_EQ(static_cast<int>(i), r.vPath[i]) << "beam " << c.fBeam << " cap " << c.nCap;
        if (c.nCap == 0 && c.fBeam == 10000.0f)
            nWideHighWater = orvo.NodesHighWater();
        else
            EXPECT_LT(orvo.NodesHighWater(), nWideHighWater)
                << "beam " << c.fBeam << " cap " << c.nCap;
    }
}

TEST(OrvoSearch, ParametersChangedAfterResetHaveNoEffect)
{
    std::vector<orvo_signal> guide = RandomSignal(60, 111, false), dub = guide;
    COrvo orvo;
    ASSERT_EQ(0, orvo.init(1000, 4, 4, 100000));
    int nAccepted = 0, nProcessed = 0, nEmitted = 0;
    ASSERT_EQ(0, orvo.reset(dub.data(), 60, nAccepted, nullptr, nullptr));
    orvo.m_Params.beam = 0.0f; // would prune everything but the best cell
    orvo.m_Params.distance_weight = 1e6f;
    std::vector<int> out(100);
    // All 60 frames are still processed, so the search keeps the settings that were in force at
    // reset.
    EXPECT_GE(orvo.proc_frames(guide.data(), 60, nProcessed, out.data(), 100, nEmitted), 0);
    EXPECT_EQ(60, nProcessed);
}

TEST(OrvoSearch, RandomSettingsNeverBreakTheBookkeeping)
{
    std::mt19937 rng(1234);
    int nCompleted = 0;
    auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    for (int nRun = 0; nRun < 60; ++nRun) {
        // Both lengths range from 1 to 120.
        const int nGuide = pick(1, 120), nDub = pick(1, 120);
        std::vector<orvo_signal> guide = RandomSignal(nGuide, 500 + nRun, true);
        std::vector<orvo_signal> dub = RandomSignal(nDub, 900 + nRun, true);
        for (orvo_signal& s : dub) {
            // About one Dub frame in ten is marked locked, and about one in ten unmatched.
            s.locked = pick(0, 9) == 0;
            s.unmatched = pick(0, 9) == 0;
            s.pitch = static_cast<float>(pick(0, 300));
        }
        COrvoWaypoints waypoints;
        for (int i = pick(0, 3); i > 0; --i)
            waypoints.AddWaypoint(pick(-5, nDub + 5), pick(-5, nGuide + 5));
        COrvoAlignedRegions regions;
        if (pick(0, 2) == 0)
            regions.AddAlignedRegion(pick(0, nDub), pick(0, nDub), pick(0, nGuide),
                                     pick(0, nGuide));
        const int nDmax = pick(1, 5), nGmax = pick(1, 5);
        COrvo orvo;
        // The first size, the step limits and a pool of 2 to 3000 nodes are all random, so running
        // out of pool is one expected outcome.
        ASSERT_EQ(0, orvo.init(pick(1, 150), nDmax, nGmax, pick(2, 3000)));
        orvo.m_Params.beam = static_cast<float>(pick(0, 3000));
        orvo.m_Params.node_cap = pick(0, 5);
        orvo.m_Params.hard_constraints = pick(0, 1) == 1;
        orvo.m_Params.penalise_deviation = pick(0, 1) == 1;
        orvo.m_Params.deviation_limit = pick(0, 30);
        int nAccepted = 0;
        ASSERT_EQ(0, orvo.reset(dub.data(), nDub, nAccepted, pick(0, 1) ? &waypoints : nullptr,
                                pick(0, 1) ? &regions : nullptr));
        const int nCap = pick(0, 12);
        // One spare element keeps the buffer from being empty when nCap is 0.
        std::vector<int> out(static_cast<size_t>(nCap) + 1), path;
        int p = 0, nResult = 0;
        while (p < nGuide) {
            int nProcessed = 0, nEmitted = 0;
            nResult = orvo.proc_frames(guide.data() + p, std::min(pick(1, 30), nGuide - p),
                                       nProcessed, out.data(), nCap, nEmitted);
            if (nResult < 0)
                break;
            path.insert(path.end(), out.begin(), out.begin() + nEmitted);
            p += nProcessed;
            if (nResult & ORVO_DUB_END)
                break;
        }
        if (nResult < 0) {
            const int nStatus = orvo.LastStatus();
            // A failed run is accepted only if its status is one of these three; any other status
            // fails the test.
            EXPECT_TRUE(nStatus == 2031 || nStatus == 2815 || nStatus == 2908)
                << "run " << nRun << " " << nStatus;
            continue;
        }
        std::vector<int> big(400);
        int nEmitted = 0;
        // The Guide has at most 120 frames, so the rest of the path fits in 400 entries and a
        // single flush must return 0.
        const int nFlush = orvo.flush(big.data(), 400, nEmitted);
        ASSERT_EQ(0, nFlush) << "run " << nRun << " status " << orvo.LastStatus();
        path.insert(path.end(), big.begin(), big.begin() + nEmitted);
        // The path must have one entry per consumed Guide frame, each a valid Dub index, and it
        // must never go back.
        ASSERT_EQ(static_cast<size_t>(p), path.size()) << "run " << nRun;
        ++nCompleted;
        for (size_t i = 0; i < path.size(); ++i) {
            ASSERT_GE(path[i], 0);
            ASSERT_LT(path[i], nDub);
            if (i > 0) {
                ASSERT_GE(path[i], path[i - 1]);
            }
        }
    }
    // More than 15 of the 60 runs must complete, so the path checks are not left unexercised by
    // failing runs.
    EXPECT_GT(nCompleted, 15);
}
