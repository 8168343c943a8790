// Filter-bank set-up, parameter checks and the per-frame filter.
#include "analysis/ASFilter.h"
#include "analysis/FrameAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

// A started bank with direct access to its state and levels.
class Bank {
public:
    // Start's result is kept so each test can check it before touching the state, which may be
    // unusable when Start fails.
    explicit Bank(int nRate) { m_nStatus = m_Analyser.Start(nRate); }
    int Status() const { return m_nStatus; }
    fad_data_block& State() { return m_Analyser.GetState(); }
    int FrameLength() const { return m_Analyser.GetFrameLength(); }

    // Calls FrameFilter on the bank's own state with scale 1.0, so successive calls continue one
    // signal. The level entries are read only between Lock and Unlock.
    std::vector<int> Frame(const int* pSamples, int nCount)
    {
        int2Vector levels(0, 4);
        EXPECT_EQ(0, FrameFilter(pSamples, nCount, &levels, &State(), 1.0));
        EXPECT_TRUE(levels.Lock());
        std::vector<int> out{levels[0], levels[1], levels[2], levels[3]};
        levels.Unlock();
        return out;
    }

private:
    CFrameAnalyser m_Analyser;
    int m_nStatus;
};

// Truncates toward zero; the seed-free formula gives the same samples on every run.
std::vector<int> Sine(int nRate, double dHz, double dAmplitude, int nCount)
{
    std::vector<int> out(nCount);
    for (int n = 0; n < nCount; ++n)
        out[n] = static_cast<int>(dAmplitude * std::sin(2.0 * kPi * dHz * n / nRate));
    return out;
}

// A fixed seed makes the noise, and so every level derived from it, repeat exactly between runs;
// values span -nAmplitude..nAmplitude inclusive.
std::vector<int> Noise(unsigned nSeed, int nAmplitude, int nCount)
{
    std::mt19937 rng(nSeed);
    std::uniform_int_distribution<int> dist(-nAmplitude, nAmplitude);
    std::vector<int> out(nCount);
    for (int& x : out)
        x = dist(rng);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Parameter checks

struct CheckCase {
    const char* pName;
    int nOrder, nBands, nRate, nLow, nHigh;
    int nExpected;
};

class CheckFilterParametersTest : public ::testing::TestWithParam<CheckCase> {};

// Only five fields are overwritten, so every other parameter keeps its default and cannot cause
// the failure.
TEST_P(CheckFilterParametersTest, GivesFirstFailure)
{
    const CheckCase& c = GetParam();
    metric_parameter_block params;
    DefaultFilterParameters(&params);
    params.nFilterOrder = c.nOrder;
    params.nBandCount = c.nBands;
    params.nSampleRate = c.nRate;
    params.nLowEdge = c.nLow;
    params.nHighEdge = c.nHigh;
    EXPECT_EQ(c.nExpected, CheckFilterParameters(&params));
}

// The expected code is the first failing check. Order is checked before bands (OrderBeforeBands),
// bands before edges, and edges against half the input rate before the per-stage limits: Rate7999
// fails on its high edge even though its stage 0 is also too slow. Stage limits use truncated
// stage rates: 16032 / 32 = 501 passes, while 16031 / 32 truncates to 500, whose half is exactly
// the 250 Hz low edge, and fails.
const CheckCase kCheckCases[] = {
    {"Defaults44100", 4, 4, 44100, 250, 4000, 0},
    {"Rate22050", 4, 4, 22050, 250, 4000, 0},
    {"Rate192000", 4, 4, 192000, 250, 4000, 0},
    {"Order17", 17, 4, 44100, 250, 4000, 2730},
    {"Order0", 0, 4, 44100, 250, 4000, 2730},
    {"Order16", 16, 4, 44100, 250, 4000, 0},
    {"Bands5", 4, 5, 44100, 250, 4000, 2731},
    {"Bands0", 4, 0, 44100, 250, 4000, 2731},
    {"LowEdge0", 4, 4, 44100, 0, 4000, 2732},
    {"LowEdgeAboveHalf", 4, 4, 44100, 22051, 4000, 2732},
    {"HighEdge0", 4, 4, 44100, 250, 0, 2733},
    {"HighEdgeAboveHalf", 4, 4, 44100, 250, 22051, 2733},
    {"OrderBeforeBands", 17, 5, 44100, 0, 0, 2730},
    {"BandsBeforeEdges", 4, 5, 44100, 0, 0, 2731},
    // Below 8000 Hz the high edge itself is above half the rate.
    {"Rate7999", 4, 4, 7999, 250, 4000, 2733},
    {"Rate3999", 4, 4, 3999, 250, 4000, 2733},
    {"Rate0", 4, 4, 0, 250, 4000, 2732},
    {"RateNegative", 4, 4, -44100, 250, 4000, 2732},
    // Edges below half the input rate but beyond half the rate of their decimated stage.
    {"Rate16000", 4, 4, 16000, 250, 4000, 2732},
    {"Rate16031", 4, 4, 16031, 250, 4000, 2732},
    {"Rate16032", 4, 4, 16032, 250, 4000, 0},
    {"Rate11025", 4, 4, 11025, 250, 4000, 2732},
    {"Rate8000", 4, 4, 8000, 250, 4000, 2732},
    {"HighStageTooHigh", 4, 4, 44100, 250, 20000, 2733},
};

// The case name becomes the test name, so each name in the table must be unique and a valid
// identifier.
INSTANTIATE_TEST_SUITE_P(Table, CheckFilterParametersTest, ::testing::ValuesIn(kCheckCases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                             return std::string(info.param.pName);
                         });

TEST(FilterParametersTest, DefaultsAreTheAnalysisSettings)
{
    metric_parameter_block params;
    DefaultFilterParameters(&params);
    EXPECT_EQ(4, params.nFilterOrder);
    EXPECT_EQ(4, params.nBandCount);
    EXPECT_EQ(44100, params.nSampleRate);
    EXPECT_EQ(250, params.nLowEdge);
    EXPECT_EQ(4000, params.nHighEdge);
    EXPECT_EQ(30, params.nEnvelopeHz);
    // 32 bits gives 100, the same as 16, not an extrapolation from 8, 16 and 24.
    EXPECT_EQ(144, GetNormaliseddBRange());
    EXPECT_EQ(1.0, GetNormaliseScale(24));
    EXPECT_EQ(1.0, GetNormaliseScale(16));
    EXPECT_EQ(50, GetAudiodBRange(8));
    EXPECT_EQ(150, GetAudiodBRange(24));
    EXPECT_EQ(100, GetAudiodBRange(16));
    EXPECT_EQ(100, GetAudiodBRange(32));
}

TEST(FilterParametersTest, StageRatesAndFrameLength)
{
    // The array holds order + 1 rates: the decimated stages 0..3, then the input rate last. At
    // 44100 they are 44100 / 32, /16, /8 and /4, truncated (1378.125 becomes 1378).
    int rates[5];
    GetStageRates(44100, 4, rates);
    EXPECT_EQ((std::vector<int>{1378, 2756, 5512, 11025, 44100}),
              std::vector<int>(rates, rates + 5));
    GetStageRates(48000, 4, rates);
    EXPECT_EQ((std::vector<int>{1500, 3000, 6000, 12000, 48000}),
              std::vector<int>(rates, rates + 5));
    // A frame is a hundredth of the rate: 441 at 44100 and 480 at 48000.
    EXPECT_EQ(441, GetFrameLength(44100));
    EXPECT_EQ(480, GetFrameLength(48000));
}

// ---------------------------------------------------------------------------------------------
// State block

TEST(FilterMemoryTest, TablesHaveTheirIndexRangesAndStartAtZero)
{
    fad_data_block state;
    // The first argument is the band count and the second the order, as the refusal codes in
    // RefusesEmptyShapes confirm.
    ASSERT_EQ(0, AllocFilterMemory(4, 4, &state));
    EXPECT_EQ(4, state.nBands);
    EXPECT_EQ(4, state.nOrder);
    int nLow, nHigh;
    // Envelopes have one entry per band (0..3), while positions and delay rows have one per stage
    // (0..4), including the undecimated stage 4.
    state.pEnvelope->GetIndexLimits(&nLow, &nHigh);
    EXPECT_EQ(0, nLow);
    EXPECT_EQ(3, nHigh);
    state.pPosition->GetIndexLimits(&nLow, &nHigh);
    EXPECT_EQ(4, nHigh);
    state.pDelay->GetRowLimits(&nLow, &nHigh);
    EXPECT_EQ(0, nLow);
    EXPECT_EQ(4, nHigh);
    state.pDelay->GetColumnLimits(&nLow, &nHigh);
    EXPECT_EQ(4, nHigh);
    // The recursion table is handed back locked, while the delay lines start zeroed.
    EXPECT_TRUE(state.pRecursion->IsLocked());
    for (int r = 0; r <= 4; ++r)
        for (int c = 0; c <= 4; ++c)
            EXPECT_EQ(0.0, state.pDelay->At(r, c));
    // Freeing nulls every pointer, which is why a second free does nothing.
    FreeFilterMemory(&state);
    EXPECT_FALSE(state.pDelay);
    EXPECT_FALSE(state.pEnvelope);
    FreeFilterMemory(&state); // twice is harmless
}

TEST(FilterMemoryTest, RefusesEmptyShapes)
{
    fad_data_block state;
    // A failed allocation leaves the block's pointers null.
    EXPECT_EQ(2731, AllocFilterMemory(0, 4, &state));
    EXPECT_EQ(2730, AllocFilterMemory(4, 0, &state));
    EXPECT_FALSE(state.pDelay);
    ASSERT_EQ(0, AllocFilterMemory(4, 4, &state));
    int rates[5] = {1500, 3000, 6000, 12000, 48000};
    // SetupFilter takes bands, order, low edge, high edge and envelope frequency in that order;
    // order 17 is refused with the order code.
    EXPECT_EQ(2730, SetupFilter(4, 17, 250, 4000, 30, rates, state.pLowPassNum.get(),
                                state.pHighPassNum.get(), state.pRecursion.get(),
                                state.pEnvelopeCoeff.get(), state.pLevelOffset.get()));
    EXPECT_EQ(2732, SetupFilter(4, 4, 0, 4000, 30, rates, state.pLowPassNum.get(),
                                state.pHighPassNum.get(), state.pRecursion.get(),
                                state.pEnvelopeCoeff.get(), state.pLevelOffset.get()));
    // An envelope frequency of 0 is refused with the same code as a low edge of 0.
    EXPECT_EQ(2732, SetupFilter(4, 4, 250, 4000, 0, rates, state.pLowPassNum.get(),
                                state.pHighPassNum.get(), state.pRecursion.get(),
                                state.pEnvelopeCoeff.get(), state.pLevelOffset.get()));
}

TEST(FilterMemoryTest, FreeingAnEmptyBlockIsHarmless)
{
    fad_data_block state;
    FreeFilterMemory(&state);
    EXPECT_FALSE(state.pRecursion);
}

TEST(FrameFilterTest, RefusesABlockNotBuiltForFourFourthOrderBands)
{
    int2Vector levels(0, 4);
    ASSERT_TRUE(levels.Lock());
    // The sentinel -7 shows that a refused call leaves the levels untouched.
    levels[0] = -7;
    levels.Unlock();
    std::vector<int> samples(480, 1000);
    fad_data_block threeBands;
    ASSERT_EQ(0, AllocFilterMemory(3, 4, &threeBands));
    EXPECT_EQ(2731, FrameFilter(samples.data(), 480, &levels, &threeBands, 1.0));
    fad_data_block order2;
    ASSERT_EQ(0, AllocFilterMemory(4, 2, &order2));
    EXPECT_EQ(2730, FrameFilter(samples.data(), 480, &levels, &order2, 1.0));
    ASSERT_TRUE(levels.Lock());
    EXPECT_EQ(-7, levels[0]);
    levels.Unlock();
}

// ---------------------------------------------------------------------------------------------
// Set-up

TEST(SetupFilterTest, NumeratorsAreBinomialAndMirrored)
{
    Bank bank(44100);
    ASSERT_EQ(0, bank.Status());
    const double binomial[] = {1, 4, 6, 4, 1};
    for (int i = 0; i <= 4; ++i) {
        for (int k = 0; k <= 4; ++k) {
            EXPECT_NEAR(binomial[k], bank.State().pLowPassNum->At(i, k), 1e-12);
            // The high-pass numerator alternates signs on odd powers, the low-pass binomial
            // evaluated at -z, and both share one recursion row per stage.
            EXPECT_NEAR((k % 2 ? -1 : 1) * binomial[k], bank.State().pHighPassNum->At(i, k), 1e-12);
        }
        // The first recursion entry is the output's own weight; Run below adds entries 1..4 times
        // past outputs.
        EXPECT_DOUBLE_EQ(1.0, bank.State().pRecursion->At(i, 0));
    }
}

TEST(SetupFilterTest, EnvelopeCoefficientsFollowTheStageRates)
{
    Bank bank(48000);
    ASSERT_EQ(0, bank.Status());
    const int rates[] = {1500, 3000, 6000, 12000};
    for (int b = 0; b < 4; ++b) {
        // A one-pole coefficient pre-warped with tan: at 1500 Hz, tan(pi·30/1500) ≈ 0.0629 gives ≈
        // 0.882, and faster stages give values closer to 1.
        double dT = std::tan(kPi * 30 / rates[b]);
        EXPECT_DOUBLE_EQ((1 - dT) / (1 + dT), (*bank.State().pEnvelopeCoeff)[b]);
    }
}

TEST(SetupFilterTest, RefusesAStageCornerAtOrAboveItsNyquist)
{
    fad_data_block state;
    ASSERT_EQ(0, AllocFilterMemory(4, 4, &state));
    // 16 kHz: stage 0 runs at 500 Hz, so its 250 Hz corner sits exactly at its Nyquist.
    int rates[5];
    // 16000 / 32 = 500, so stage 0's half rate equals the 250 Hz corner, and both SetupFilter and
    // Start must fail.
    GetStageRates(16000, 4, rates);
    EXPECT_NE(0, SetupFilter(4, 4, 250, 4000, 30, rates, state.pLowPassNum.get(),
                             state.pHighPassNum.get(), state.pRecursion.get(),
                             state.pEnvelopeCoeff.get(), state.pLevelOffset.get()));
    EXPECT_NE(0, CFrameAnalyser().Start(16000));
}

// ---------------------------------------------------------------------------------------------
// Per-frame filter

TEST(FrameFilterTest, SilenceGivesLevelOneEverywhere)
{
    Bank bank(44100);
    ASSERT_EQ(0, bank.Status());
    // Silence gives level 1, the bottom of the 1..144 range that
    // LevelsStayWithinRangeForExtremeInput checks.
    std::vector<int> zeros(441, 0);
    for (int f = 0; f < 20; ++f)
        EXPECT_EQ((std::vector<int>{1, 1, 1, 1}), bank.Frame(zeros.data(), 441));
}

struct ToneCase {
    int nRate;
    double dHz;
    int nBand;
};

class ToneTest : public ::testing::TestWithParam<ToneCase> {};

TEST_P(ToneTest, FullScaleSineRaisesItsBandFarAboveTheOthers)
{
    const ToneCase& c = GetParam();
    Bank bank(c.nRate);
    ASSERT_EQ(0, bank.Status());
    const int nFrame = bank.FrameLength();
    std::vector<int> tone = Sine(c.nRate, c.dHz, 8388607.0, nFrame * 30);
    std::vector<int> levels;
    // Thirty frames let the envelopes settle; only the last frame's levels are kept and compared.
    for (int f = 0; f < 30; ++f)
        levels = bank.Frame(&tone[f * nFrame], nFrame);
    for (int b = 0; b < 4; ++b) {
        if (b != c.nBand) {
            EXPECT_GT(levels[c.nBand], levels[b] + 10) << "band " << b;
        }
    }
    EXPECT_GT(levels[c.nBand], 120);
}

INSTANTIATE_TEST_SUITE_P(Tones, ToneTest,
                         ::testing::Values(ToneCase{44100, 3000.0, 3}, ToneCase{48000, 3000.0, 3},
                                           ToneCase{44100, 350.0, 0}, ToneCase{48000, 350.0, 0},
                                           ToneCase{48000, 700.0, 1}, ToneCase{44100, 1400.0, 2}),
                         [](const ::testing::TestParamInfo<ToneCase>& info) {
                             return std::to_string(static_cast<int>(info.param.dHz)) + "HzAt" +
                                    std::to_string(info.param.nRate);
                         });

TEST(FrameFilterTest, LevelsStayWithinRangeForExtremeInput)
{
    Bank bank(48000);
    ASSERT_EQ(0, bank.Status());
    std::vector<int> square(480);
    // Switches between the int32 extremes every 8 samples, the largest possible swings, to test
    // clamping.
    for (int n = 0; n < 480; ++n)
        square[n] = (n / 8) % 2 ? INT32_MAX : INT32_MIN;
    for (int f = 0; f < 10; ++f) {
        for (int level : bank.Frame(square.data(), 480)) {
            EXPECT_GE(level, 1);
            EXPECT_LE(level, 144);
        }
    }
    // The top band saturates at the 144 ceiling.
    EXPECT_EQ(144, bank.Frame(square.data(), 480)[3]);
}

TEST(FrameFilterTest, ScaleMultipliesTheDecibelLevel)
{
    // Two fresh banks get identical input, so the scale is the only difference between their
    // levels.
    Bank full(48000), half(48000);
    ASSERT_EQ(0, full.Status());
    std::vector<int> noise = Noise(7, 100000, 480);
    int2Vector a(0, 4), b(0, 4);
    ASSERT_EQ(0, FrameFilter(noise.data(), 480, &a, &full.State(), 1.0));
    ASSERT_EQ(0, FrameFilter(noise.data(), 480, &b, &half.State(), 0.5));
    ASSERT_TRUE(a.Lock() && b.Lock());
    for (int i = 0; i < 4; ++i) {
        // Allows a step of one either side of half, since the levels are integers.
        EXPECT_LE(b[i], a[i] / 2 + 1);
        EXPECT_GE(b[i], a[i] / 2 - 1);
    }
    a.Unlock();
    b.Unlock();
}

// Ring positions step back by one per section step, so after one call from a fresh state
// position i is (-steps) mod 4. A 480-sample call ends right after the second stage-3 input
// of a pair: 480, 120, 59, 29 and 14 steps; a 441-sample call gives 441, 110, 55, 27 and 13.
struct StepCase {
    int nRate;
    int steps[5]; // stages 4, 3, 2, 1, 0
};

class StepCountTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepCountTest, OneCallMakesTheDescribedNumberOfSteps)
{
    const StepCase& c = GetParam();
    Bank bank(c.nRate);
    ASSERT_EQ(0, bank.Status());
    std::vector<int> noise = Noise(3, 1000, bank.FrameLength());
    bank.Frame(noise.data(), bank.FrameLength());
    for (int k = 0; k < 5; ++k) {
        int nStage = 4 - k;
        // C++ % keeps the dividend's sign, so adding 4 gives a non-negative remainder: 59 steps
        // give -59 % 4 = -3, then 1.
        EXPECT_EQ(((-c.steps[k]) % 4 + 4) % 4, (*bank.State().pPosition)[nStage])
            << "stage " << nStage;
    }
}

INSTANTIATE_TEST_SUITE_P(FrameLengths, StepCountTest,
                         ::testing::Values(StepCase{48000, {480, 120, 59, 29, 14}},
                                           StepCase{44100, {441, 110, 55, 27, 13}}),
                         [](const ::testing::TestParamInfo<StepCase>& info) {
                             return "Hz" + std::to_string(info.param.nRate);
                         });

// A reference evaluation in another structure: each stage as a direct-form-I filter with its
// own input and output histories, and the decimation as explicit lists of kept samples. The
// per-frame filter's envelopes must agree with it after every frame.
class DirectFormReference {
public:
    // Holds a reference to the bank's state, so the bank must outlive the reference and be started
    // before it; there are five stage histories and four envelopes.
    explicit DirectFormReference(const fad_data_block& state)
        : m_State(state), m_Stages(5), m_Env(4, 0.0)
    {}

    // Runs one call of nCount samples.
    void Frame(const int* pSamples, int nCount)
    {
        // Stage 4 runs at the input rate. Only complete groups of four feed stage 3, each giving
        // its fourth low-pass output (indices 3, 7, …).
        std::vector<double> in(pSamples, pSamples + nCount);
        std::vector<double> low4, low3, low2, low1;
        std::vector<double> high;
        Run(4, in, &low4, &high);
        std::vector<double> in3;
        // Stage 4's high-pass output is never enveloped; the vector is overwritten by stage 3's
        // run.
        for (int m = 0; 4 * m + 4 <= nCount; ++m)
            in3.push_back(low4[4 * m + 3]);
        Run(3, in3, &low3, &high);
        Envelope(3, high);
        // Stage 3's kept output goes on only while input remains after it.
        std::vector<double> in2;
        // For a 480-sample call stage 3 gets 120 inputs, but pair 59 would need 8·59 + 8 = 480 <
        // 480, so 59 pairs pass on, matching StepCase. At 441 samples, 110 inputs give 55 pairs.
        for (int m = 0; 2 * m + 2 <= static_cast<int>(in3.size()) && 8 * m + 8 < nCount; ++m)
            in2.push_back(low3[2 * m + 1]);
        Run(2, in2, &low2, &high);
        Envelope(2, high);
        std::vector<double> in1;
        // Stages 2 and 1 keep the second output of each complete pair, with no extra condition.
        for (int m = 0; 2 * m + 2 <= static_cast<int>(in2.size()); ++m)
            in1.push_back(low2[2 * m + 1]);
        Run(1, in1, &low1, &high);
        Envelope(1, high);
        std::vector<double> in0;
        for (int m = 0; 2 * m + 2 <= static_cast<int>(in1.size()); ++m)
            in0.push_back(low1[2 * m + 1]);
        // Stage 0's low-pass output feeds nothing, but Run still needs a vector to write it to.
        std::vector<double> unused;
        Run(0, in0, &unused, &high);
        Envelope(0, high);
    }

    double EnvelopeOf(int nBand) const { return m_Env[nBand]; }

private:
    struct History {
        // Each history holds the last four values; the newest is pushed to the front and the
        // oldest popped off the back.
        std::deque<double> x, yLow, yHigh; // newest first
        History() : x(4, 0.0), yLow(4, 0.0), yHigh(4, 0.0) {}
    };

    void Run(int nStage, const std::vector<double>& in, std::vector<double>* pLow,
             std::vector<double>* pHigh)
    {
        pLow->clear();
        pHigh->clear();
        History& h = m_Stages[nStage];
        const double* a = (*m_State.pRecursion)[nStage];
        const double* bl = (*m_State.pLowPassNum)[nStage];
        const double* bh = (*m_State.pHighPassNum)[nStage];
        for (double x : in) {
            // Direct form I: y = b0·x + Σ(b_k·x[n-k] + a_k·y[n-k]), with the recursion
            // coefficients added, not subtracted.
            double yl = bl[0] * x, yh = bh[0] * x;
            for (int k = 1; k <= 4; ++k) {
                yl += bl[k] * h.x[k - 1] + a[k] * h.yLow[k - 1];
                yh += bh[k] * h.x[k - 1] + a[k] * h.yHigh[k - 1];
            }
            h.x.push_front(x), h.x.pop_back();
            h.yLow.push_front(yl), h.yLow.pop_back();
            h.yHigh.push_front(yh), h.yHigh.pop_back();
            pLow->push_back(yl);
            pHigh->push_back(yh);
        }
    }

    void Envelope(int nBand, const std::vector<double>& high)
    {
        for (double h : high)
            m_Env[nBand] = (*m_State.pEnvelopeCoeff)[nBand] * m_Env[nBand] + std::fabs(h);
    }

    const fad_data_block& m_State;
    std::vector<History> m_Stages;
    std::vector<double> m_Env;
};

struct ReferenceCase {
    const char* pName;
    int nRate;
    std::vector<int> callLengths;
};

class ReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceTest, EnvelopesMatchDirectFormEvaluation)
{
    const ReferenceCase& c = GetParam();
    Bank bank(c.nRate);
    ASSERT_EQ(0, bank.Status());
    // Built after the bank has started, so it reads the coefficients that Start set up.
    DirectFormReference reference(bank.State());
    int nTotal = 0;
    for (int n : c.callLengths)
        nTotal += n;
    // One signal is sliced by the call lengths, so both evaluations see exactly the same samples.
    std::vector<int> signal = Noise(11, 1 << 20, nTotal);
    int nPos = 0;
    for (int n : c.callLengths) {
        bank.Frame(&signal[nPos], n);
        reference.Frame(&signal[nPos], n);
        nPos += n;
        for (int b = 0; b < 4; ++b) {
            double dRef = reference.EnvelopeOf(b);
            // A relative tolerance with a tiny absolute floor, so envelopes near zero still
            // compare.
            EXPECT_NEAR(dRef, (*bank.State().pEnvelope)[b], 1e-8 * dRef + 1e-12)
                << "band " << b << " after " << nPos << " samples";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    CallLengths, ReferenceTest,
    ::testing::Values(ReferenceCase{"Frames48k", 48000, {480, 480, 480, 480}},
                      ReferenceCase{"Frames44k", 44100, {441, 441, 441, 441, 441}},
                      // Calls that end in the middle of every kind of pair and group.
                      ReferenceCase{"OddCalls48k", 48000, {7, 1000, 3, 16, 24, 40, 33, 480}},
                      ReferenceCase{"Frames22k", 22050, {220, 220, 220}}),
    [](const ::testing::TestParamInfo<ReferenceCase>& info) {
        return std::string(info.param.pName);
    });

TEST(FrameFilterTest, DecimationPhaseRestartsAtEveryCall)
{
    // Two calls of 6 samples each are not one call of 12: each call starts a new group of
    // four at stage 4, so the samples reaching stage 3 differ.
    Bank split(48000), whole(48000);
    // Only the first 12 samples are used, so the split and the whole run see identical input.
    std::vector<int> noise = Noise(5, 1 << 22, 12);
    split.Frame(noise.data(), 6);
    split.Frame(noise.data() + 6, 6);
    whole.Frame(noise.data(), 12);
    // Stage 4 saw the same twelve samples either way...
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(whole.State().pDelay->At(4, k), split.State().pDelay->At(4, k));
    // ...but stage 3 took two inputs in the split case and three in the whole one.
    EXPECT_EQ(2, (*split.State().pPosition)[3]);
    EXPECT_EQ(1, (*whole.State().pPosition)[3]);
}

TEST(FrameAnalyserTest, OneAndAHalfFramesGiveTwoFramesPaddedWithZeros)
{
    CFrameAnalyser analyser;
    ASSERT_EQ(0, analyser.Start(48000));
    std::vector<int> signal = Noise(9, 1 << 20, 720);
    std::vector<std::vector<int>> frames;
    // 720 samples give one full 480-sample frame and then a 240-sample remainder.
    for (size_t nPos = 0; nPos < signal.size(); nPos += 480) {
        int n = static_cast<int>(std::min<size_t>(480, signal.size() - nPos));
        int levels[4];
        ASSERT_EQ(0, analyser.AnalyseFrame(&signal[nPos], n, levels));
        frames.emplace_back(levels, levels + 4);
    }
    ASSERT_EQ(2u, frames.size());

    // The same by hand: the second frame is the remaining half followed by 240 zeros.
    Bank bank(48000);
    std::vector<int> second(signal.begin() + 480, signal.end());
    // Pads the remainder with zeros, which the test expects AnalyseFrame to match.
    second.resize(480, 0);
    EXPECT_EQ(bank.Frame(signal.data(), 480), frames[0]);
    EXPECT_EQ(bank.Frame(second.data(), 480), frames[1]);
}

TEST(FrameAnalyserTest, RestartingForgetsTheEarlierSignal)
{
    CFrameAnalyser analyser;
    ASSERT_EQ(0, analyser.Start(44100));
    std::vector<int> loud = Noise(1, 1 << 22, 441);
    int levels[4];
    ASSERT_EQ(0, analyser.AnalyseFrame(loud.data(), 441, levels));
    ASSERT_GT(levels[2], 1);
    // Calling Start again must reset the state, so the silent frame gives all ones despite the
    // loud frame before it.
    ASSERT_EQ(0, analyser.Start(44100));
    std::vector<int> zeros(441, 0);
    ASSERT_EQ(0, analyser.AnalyseFrame(zeros.data(), 441, levels));
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1}), std::vector<int>(levels, levels + 4));
}

} // namespace
