// The filter bank's levels for a fixed signal, against values computed independently by
// gen_filterbank_fixture.py (plain Python following the same equations). The signal is built
// from integers only, so both sides see exactly the same samples.
#include "analysis/ASFilter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Silence, 24-bit noise, a square wave of period 16 samples, quieter noise, silence: the
// tail frames show the filter and envelope state carrying over from frame to frame.
std::vector<int> FixtureSignal(int nRate, int nFrames)
{
    // Frames are 10 ms, truncated by integer division: 48000 gives 480 samples, 44100 gives 441
    // and 22050 gives 220. The test slices the signal with the same division, so the two must
    // agree.
    const int nFrame = nRate / 100;
    uint32_t nSeed = 12345;
    std::vector<int> signal;
    for (int n = 0; n < nFrames * nFrame; ++n) {
        // The seed is unsigned, so the multiply-add wraps modulo 2^32 with defined results. It
        // advances on every sample, silent ones included, so each noise value depends only on n.
        nSeed = nSeed * 1103515245u + 12345u;
        int nFrameIndex = n / nFrame;
        int x;
        // With 14 frames, frames 0-1 and 11-13 are silent. Frames 2-5 take bits 8..31 of the seed
        // as a signed 24-bit value (-8388608 to 8388607). Frames 6-8 switch between +1000000 and
        // -1000000 every 8 samples, which is 3000 Hz at 48 kHz and 1378.125 Hz at 22050 Hz. Frames
        // 9-10 take 16 bits times 4 (-131072 to 131068).
        if (nFrameIndex < 2 || nFrameIndex >= nFrames - 3)
            x = 0;
        else if (nFrameIndex < 6)
            x = static_cast<int>((nSeed >> 8) & 0xFFFFFF) - 0x800000;
        else if (nFrameIndex < 9)
            x = (n % 16) < 8 ? 1000000 : -1000000;
        else
            x = (static_cast<int>((nSeed >> 16) & 0xFFFF) - 0x8000) * 4;
        signal.push_back(x);
    }
    return signal;
}

// One expected result per sample rate: the coefficients SetupFilter should produce, and the level
// of each band after each frame.
struct FixtureCase {
    int nRate;
    double offsets[4];    // level offsets of bands 0..3, dB
    double envelope[4];   // envelope coefficients of bands 0..3
    double recursion4[5]; // recursion coefficients of stage 4
    // One row per frame and one column per band; the row count must match nFrames in the test.
    int levels[14][4];
};

// Output of: python3 tests/analysis/gen_filterbank_fixture.py
const FixtureCase kFixture[] = {
    {48000,
     {-170.495238813, -145.027341857, -119.553006163, -94.077062523},
     {0.881618592363, 0.939062505817, 0.969067417194, 0.984414127416},
     {1.000000000000, 2.638627743891, -2.769309786151, 1.339280761265, -0.249821669810},
     {
         {1, 1, 1, 1},
         {1, 1, 1, 1},
         {118, 119, 123, 125},
         {118, 121, 124, 126},
         {119, 120, 124, 126},
         {119, 122, 124, 126},
         {109, 109, 113, 125},
         {95, 93, 107, 125},
         {82, 80, 106, 125},
         {86, 88, 97, 110},
         {84, 86, 90, 98},
         {73, 72, 75, 82},
         {57, 56, 59, 65},
         {42, 41, 43, 49},
     }},
    {44100,
     {-161.490102577, -138.364147955, -115.230561997, -92.091898168},
     {0.871780313826, 0.933842018129, 0.966374368444, 0.983047404305},
     {1.000000000000, 2.519464502720, -2.560837110296, 1.206235366498, -0.220129267712},
     {
         {1, 1, 1, 1},
         {1, 1, 1, 1},
         {119, 120, 122, 126},
         {120, 122, 124, 126},
         {117, 121, 124, 127},
         {118, 120, 123, 128},
         {112, 108, 115, 125},
         {97, 93, 110, 125},
         {85, 81, 105, 124},
         {85, 86, 95, 109},
         {85, 87, 90, 97},
         {77, 75, 75, 82},
         {62, 59, 59, 65},
         {47, 42, 43, 49},
     }},
    {22050,
     {-101.950639091, -97.863708581, -93.746095682, -89.620851449},
     {0.758011737217, 0.871780313826, 0.933842018129, 0.966374368444},
     {1.000000000000, 1.074227806943, -0.852962406902, 0.273999800564, -0.042262460787},
     {
         {1, 1, 1, 1},
         {1, 1, 1, 1},
         {123, 125, 125, 125},
         {122, 119, 126, 127},
         {122, 123, 129, 128},
         {128, 126, 129, 129},
         {123, 119, 128, 114},
         {116, 106, 123, 103},
         {114, 101, 126, 98},
         {107, 100, 113, 95},
         {99, 93, 99, 94},
         {91, 85, 84, 78},
         {81, 70, 68, 62},
         {70, 54, 52, 45},
     }},
};

class FilterBankFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FilterBankFixtureTest, LevelsMatchIndependentEvaluation)
{
    const FixtureCase& c = GetParam();
    const int nFrames = 14;
    const int nFrame = c.nRate / 100;
    metric_parameter_block params;
    DefaultFilterParameters(&params);
    params.nSampleRate = c.nRate;
    // The defaults, with only the rate changed, must pass CheckFilterParameters before any filter
    // is built.
    ASSERT_EQ(0, CheckFilterParameters(&params));
    int rates[5];
    GetStageRates(c.nRate, 4, rates);
    fad_data_block state;
    // AllocFilterMemory must come first, because SetupFilter writes into the coefficient arrays
    // that state owns.
    ASSERT_EQ(0, AllocFilterMemory(4, 4, &state));
    ASSERT_EQ(0, SetupFilter(4, 4, 250, 4000, 30, rates, state.pLowPassNum.get(),
                             state.pHighPassNum.get(), state.pRecursion.get(),
                             state.pEnvelopeCoeff.get(), state.pLevelOffset.get()));
    // The tolerances sit above the rounding of the fixture's printed digits. Offsets carry 9
    // decimals (error up to 5e-10, 1e-8 allowed); coefficients carry 12 (error up to 5e-13, 1e-11
    // allowed).
    for (int b = 0; b < 4; ++b) {
        EXPECT_NEAR(c.offsets[b], (*state.pLevelOffset)[b], 1e-8) << "band " << b;
        EXPECT_NEAR(c.envelope[b], (*state.pEnvelopeCoeff)[b], 1e-11) << "band " << b;
    }
    // Stage 4 has five recursion coefficients, with k running from 0 to 4 inclusive.
    for (int k = 0; k <= 4; ++k)
        EXPECT_NEAR(c.recursion4[k], state.pRecursion->At(4, k), 1e-11) << "k " << k;
    std::vector<int> signal = FixtureSignal(c.nRate, nFrames);
    int2Vector levels(0, 4);
    // Frames go through in order over consecutive slices of one signal. state keeps the filter and
    // envelope memory between calls, so each row depends on every earlier frame; skipping or
    // reordering a frame changes all later rows.
    for (int f = 0; f < nFrames; ++f) {
        ASSERT_EQ(0, FrameFilter(&signal[f * nFrame], nFrame, &levels, &state, 1.0));
        // levels is indexed only between Lock and Unlock, once per frame.
        ASSERT_TRUE(levels.Lock());
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(c.levels[f][b], levels[b])
                << "rate " << c.nRate << " frame " << f << " band " << b;
        levels.Unlock();
    }
}

// Names each instance after its rate, for example Hz48000.
INSTANTIATE_TEST_SUITE_P(Rates, FilterBankFixtureTest, ::testing::ValuesIn(kFixture),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                             return "Hz" + std::to_string(info.param.nRate);
                         });

} // namespace
