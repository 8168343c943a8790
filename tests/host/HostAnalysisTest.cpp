/*
 * Tests three analysis routines on made-up audio whose noise is drawn from fixed seeds, so every
 * run sees the same samples. FindFirstSound must place the start of a voiced burst despite room
 * noise, hum or a lone click, and must return a negative time when nothing stands out.
 * MeasurePathDistance must score a correct frame path near zero whatever the overall level offset,
 * and a shifted path much worse. It must also refuse mismatched band counts or paths that reach no
 * Dub frame. PlanTail must keep a line plus at most half a second of decay and report how much
 * sound it leaves out.
 */
#include "host/HostAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace mirrin_host;

namespace {

// Every generator and check converts between samples and seconds with this rate, so 0.2 * kRate is
// sample 9600.
const int kRate = 48000;

// Room noise, optional hum, and a voiced burst (harmonics of 140 Hz) from nStart.
std::vector<float> MakeTake(double dSeconds, double dSpeechAt, double dNoise, double dHum,
                            unsigned nSeed)
{
    std::mt19937 rng(nSeed);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    // The length truncates, so 2.0 seconds gives 96000 samples.
    std::vector<float> x(static_cast<size_t>(dSeconds * kRate));
    for (size_t i = 0; i < x.size(); ++i) {
        double t = static_cast<double>(i) / kRate;
        // Gaussian noise scaled by dNoise plus a 50 Hz sine of amplitude dHum, both running over
        // the whole take.
        double v = dNoise * noise(rng) + dHum * std::sin(2 * M_PI * 50.0 * t);
        // A negative dSpeechAt leaves out the burst, which the no-sound test relies on.
        if (dSpeechAt >= 0 && t >= dSpeechAt) {
            // A 4 Hz raised cosine: zero at dSpeechAt, peak after 125 ms, zero again at 250 ms. At
            // 60 ms it is 0.5 * (1 - cos(2π * 0.24)), about 0.47, so the burst is well up by the
            // 60 ms limit checked below.
            double env = 0.5 * (1.0 + std::sin(2 * M_PI * 4.0 * (t - dSpeechAt) - M_PI / 2));
            // Twelve harmonics falling as 1/h, so the fundamental has amplitude 0.3 * env and the
            // twelfth 0.025 * env.
            for (int h = 1; h <= 12; ++h)
                v += 0.3 * env / h * std::sin(2 * M_PI * 140.0 * h * t);
        }
        x[i] = static_cast<float>(v);
    }
    return x;
}

} // namespace

TEST(FindFirstSound, FindsSpeechAfterNoiseAndHum)
{
    struct Case {
        const char* pName;
        double dSpeechAt, dNoise, dHum;
    } cases[] = {
        {"quiet room", 0.60, 1e-4, 0.0},
        {"noisy room", 0.45, 3e-3, 0.0},
        {"strong hum", 0.80, 1e-4, 0.05},
        {"starts at once", 0.0, 1e-4, 0.0},
    };
    for (const Case& c : cases) {
        // All cases share seed 7, so they differ only in scale, hum and onset.
        std::vector<float> x = MakeTake(2.0, c.dSpeechAt, c.dNoise, c.dHum, 7);
        double t = FindFirstSound(x.data(), x.size(), kRate);
        // Allows the answer to come at most 10 ms before the true onset.
        EXPECT_GE(t, c.dSpeechAt - 0.01) << c.pName;
        // The burst rises from zero; it is heard within its first 60 ms.
        EXPECT_LE(t, c.dSpeechAt + 0.06) << c.pName;
    }
}

TEST(FindFirstSound, NothingStandsOutGivesMinusOne)
{
    std::vector<float> silent(kRate, 0.0f);
    EXPECT_LT(FindFirstSound(silent.data(), silent.size(), kRate), 0.0);
    // No burst, but noise a hundred times louder than in the quiet room plus a 0.02 hum: steady
    // background alone must not count as sound.
    std::vector<float> noise = MakeTake(1.0, -1.0, 1e-2, 0.02, 3);
    EXPECT_LT(FindFirstSound(noise.data(), noise.size(), kRate), 0.0);
    // Only 100 samples, about 2 ms at 48 kHz, is too little to report any onset.
    EXPECT_LT(FindFirstSound(silent.data(), 100, kRate), 0.0);
}

TEST(FindFirstSound, LoneClickIsNotSpeech)
{
    std::vector<float> x = MakeTake(2.0, 0.9, 1e-4, 0.0, 5);
    // One sample of 0.9 at 0.2 s, long before the burst at 0.9 s; the answer must skip it.
    x[static_cast<size_t>(0.2 * kRate)] = 0.9f;
    double t = FindFirstSound(x.data(), x.size(), kRate);
    EXPECT_GE(t, 0.89);
    EXPECT_LE(t, 0.96);
}

namespace {

// Four bands per frame, in blocks of 40 frames. The third block of every 120 is a pause with fixed
// levels 10 to 13; the other frames draw random levels from 40 to 110, plus nGain. Frame 85 gives
// 85 / 40 = 2 and 2 % 3 = 2, so it is a pause.
LevelSequence MakeLevels(int nFrames, unsigned nSeed, int nGain)
{
    std::mt19937 rng(nSeed);
    std::uniform_int_distribution<int> level(40, 110);
    LevelSequence s;
    s.nBands = 4;
    for (int f = 0; f < nFrames; ++f) {
        bool bPause = (f / 40) % 3 == 2;
        for (int b = 0; b < 4; ++b)
            s.levels.push_back(bPause ? 10 + b : level(rng) + nGain);
    }
    return s;
}

// Entry k maps to frame k + 1 + nShift, clamped to [0, nFrames - 1], and a final -1 ends the path.
// With 300 frames and shift 15, entry 0 is 16 and every entry from 283 on is clamped to 299.
std::vector<int> Diagonal(int nFrames, int nShift)
{
    std::vector<int> path;
    for (int k = 0; k + 1 < nFrames; ++k)
        path.push_back(std::min(nFrames - 1, std::max(0, k + 1 + nShift)));
    path.push_back(-1);
    return path;
}

} // namespace

TEST(MeasurePathDistance, RightPathScoresZeroWhateverTheLevel)
{
    LevelSequence guide = MakeLevels(300, 1, 0);
    for (int nGain : {0, 12, -9}) {
        LevelSequence dub = guide;
        // The same offset goes on every band of every frame, pauses included. A zero distance for
        // all three gains shows the measure ignores a level offset.
        for (int& v : dub.levels)
            v += nGain;
        PathDistance d = MeasurePathDistance(guide, dub, Diagonal(300, 0));
        // Requiring over 100 compared frames rules out a zero that comes from comparing nothing.
        EXPECT_GT(d.nFramesCompared, 100) << nGain;
        EXPECT_NEAR(d.dDistance, 0.0, 1e-9) << nGain;
    }
}

TEST(MeasurePathDistance, WrongPathScoresWorse)
{
    LevelSequence guide = MakeLevels(300, 2, 0);
    LevelSequence dub = guide;
    double dRight = MeasurePathDistance(guide, dub, Diagonal(300, 0)).dDistance;
    // Shifting by 15 frames pairs each guide frame with a Dub frame 15 later.
    double dWrong = MeasurePathDistance(guide, dub, Diagonal(300, 15)).dDistance;
    EXPECT_LT(dRight, 1.0);
    EXPECT_GT(dWrong, dRight + 10.0);
    // A path that has lost its place scores about what the misplaced measure predicts.
    const PathDistance right = MeasurePathDistance(guide, dub, Diagonal(300, 0));
    const PathDistance wrong = MeasurePathDistance(guide, dub, Diagonal(300, 15));
    EXPECT_LT(right.Ratio(), 0.1);
    EXPECT_GT(wrong.Ratio(), 0.6);
}

TEST(MeasurePathDistance, MismatchedOrEmptyInputsCompareNothing)
{
    LevelSequence guide = MakeLevels(50, 3, 0);
    LevelSequence three;
    three.nBands = 3;
    // Fifty frames of three bands, against the guide's fifty frames of four. The band counts
    // differ, so the result must be a negative distance.
    three.levels.assign(150, 50);
    EXPECT_LT(MeasurePathDistance(guide, three, Diagonal(50, 0)).dDistance, 0.0);
    // A path holding only the terminator gives no frame pairs.
    EXPECT_LT(MeasurePathDistance(guide, guide, {-1}).dDistance, 0.0);
    // Entries past the Dub's end are ignored, not read.
    EXPECT_LT(MeasurePathDistance(guide, guide, {5000, 7000, -1}).dDistance, 0.0);
}

namespace {

// Room noise with voiced stretches [start, end) in seconds.
std::vector<float> MakeStretches(double dSeconds, std::vector<std::pair<double, double>> voiced)
{
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(dSeconds * kRate));
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // A fixed seed and level give every tail case the same background.
        double v = 0.001 * noise(rng);
        for (const auto& s : voiced) {
            // Stretches are half-open and switch on and off at full level with no envelope.
            if (t >= s.first && t < s.second) {
                for (int h = 1; h <= 12; ++h)
                    v += 0.3 / h * std::sin(2 * M_PI * 140.0 * h * t);
            }
        }
        x[i] = static_cast<float>(v);
    }
    return x;
}

struct TailCase {
    const char* pName;
    std::vector<std::pair<double, double>> voiced;
    double dLineEnd;
    // Lower and upper bounds on the kept length, in seconds.
    double dKeepLow, dKeepHigh; // seconds kept (a hard stop rings on for up to 30 ms)
    double dSoundAfter;         // seconds of sound left out (to 30 ms)
    double dFirstAfter;         // where it starts, -1 for none
};

class PlanTailTest : public ::testing::TestWithParam<TailCase> {};

TEST_P(PlanTailTest, KeepsTheLineAndItsDecayAndMeasuresWhatIsLeftOut)
{
    const TailCase& c = GetParam();
    const std::vector<float> x = MakeStretches(5.0, c.voiced);
    const TailPlan plan =
        PlanTail(x.data(), x.size(), kRate, static_cast<long>(c.dLineEnd * kRate), 0.5, 0.01);
    EXPECT_GE(plan.nKeep, static_cast<long>(c.dKeepLow * kRate));
    EXPECT_LE(plan.nKeep, static_cast<long>(c.dKeepHigh * kRate));
    EXPECT_NEAR(c.dSoundAfter, static_cast<double>(plan.nSoundAfter) / kRate, 0.03);
    if (c.dFirstAfter < 0) {
        EXPECT_EQ(-1, plan.nFirstSoundAfter);
    } else {
        EXPECT_NEAR(c.dFirstAfter, static_cast<double>(plan.nFirstSoundAfter) / kRate, 0.011);
    }
    // The fade is checked only when something is cut; LineEndPastTheAudio keeps the whole take.
    if (plan.nKeep < static_cast<long>(x.size())) {
        EXPECT_EQ(kRate / 100, plan.nFadeOut);
    }
}

// DecayAtMostHalfASecond traces as follows. The sound runs to 4.0 s past a line end at 2.0 s, so
// keeping stops at 2.5 s, and the 1.5 s from 2.5 to 4.0 is left out, starting at 2.5.
INSTANTIATE_TEST_SUITE_P(
    Tails, PlanTailTest,
    ::testing::Values(
        TailCase{"SilenceAfterTheLine", {{0.5, 2.0}}, 2.0, 2.0, 2.03, 0.0, -1},
        TailCase{"DecayKept", {{0.5, 2.3}}, 2.0, 2.29, 2.33, 0.0, -1},
        TailCase{"DecayAtMostHalfASecond", {{0.5, 4.0}}, 2.0, 2.49, 2.51, 1.5, 2.5},
        TailCase{"SecondReadingLeftOut", {{0.5, 2.0}, {3.0, 4.0}}, 2.0, 2.0, 2.03, 1.0, 3.0},
        TailCase{"LineEndPastTheAudio", {{0.5, 2.0}}, 9.0, 5.0, 5.0, 0.0, -1}),
    [](const ::testing::TestParamInfo<TailCase>& info) { return std::string(info.param.pName); });

} // namespace
