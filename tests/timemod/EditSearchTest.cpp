// The edit-point search: period rounding, AMDF, tuning, zero crossings and whole searches
// on generated signals.
#include "MemoryAudioFile.h"
#include "timemod/FINDEDIT.h"
#include "timemod/TM_PROCS.h"
#include "timemod/lpf_proc2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

TEST(PeriodRounding, NearestMultipleWithinTheLimit)
{
    const struct {
        int nJump, nLimit, nPeriod, nExpected;
    } cases[] = {
        {250, 960, 100, 300},                           // a tie goes up
        {240, 960, 100, 200},   {-250, 960, 100, -300}, // the sign is kept
        {1100, 960, 400, 800},                          // 1200 is nearer but over the limit
        {0, 960, 100, 0},       {49, 960, 100, 0},
        {-960, 960, 480, -960}, {500, 960, 0, 0}, // no period
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.nExpected, nFindOptNumPeriodsInSamps(c.nJump, c.nLimit, c.nPeriod))
            << c.nJump << " " << c.nLimit << " " << c.nPeriod;
}

TEST(ZeroCrossings, EnergyAndCrossingCount)
{
    const struct {
        std::vector<int> x;
        int nCrossings;
        double dEnergy;
    } cases[] = {
        {{1, -1, 1, -1}, 3, 4.0},
        {{0, -1, 0, 5}, 2, 6.0}, // 0 counts as positive
        {{-3}, 0, 3.0},
        {{0, 0, 7}, 0, 7.0},
    };
    for (const auto& c : cases) {
        int z = -1;
        double e = -1.0;
        ZcrsEnergy(c.x.data(), static_cast<unsigned>(c.x.size()), &z, &e);
        EXPECT_EQ(c.nCrossings, z);
        EXPECT_DOUBLE_EQ(c.dEnergy, e);
    }
}

TEST(ZeroCrossings, CutSearchLooksForwardThenBack)
{
    InitZcrs(480, 120);
    // index:          0   1   2   3   4   5   6   7   8
    std::vector<int> x{5, 5, -5, 5, 5, 5, 5, -5, -5};
    set_ZcrsWindow(0, static_cast<int>(x.size()));
    int nDir = 0, nOffset = 0;
    // From index 4: forward 4-5 no, backward 3-4 no; forward 5-6 no, backward 2-3 yes.
    FindZcrs(4, &nDir, &nOffset, x.data());
    EXPECT_EQ(1, nDir);     // negative to positive
    EXPECT_EQ(-1, nOffset); // index 3, the first sample after the crossing
    // From index 6: forward 6-7 is a positive-to-negative crossing at distance 0.
    FindZcrs(6, &nDir, &nOffset, x.data());
    EXPECT_EQ(-1, nDir);
    EXPECT_EQ(1, nOffset);
    // Landing: the nearest crossing of the wanted direction only.
    int nMatch = 0;
    const int nUp = 1;
    MatchZcrs(6, &nUp, &nMatch, x.data());
    EXPECT_EQ(-3, nMatch); // index 3
    const int nNone = 0;
    MatchZcrs(6, &nNone, &nMatch, x.data());
    EXPECT_EQ(0, nMatch);
    // Nothing outside the window is looked at.
    set_ZcrsWindow(4, 7);
    FindZcrs(4, &nDir, &nOffset, x.data());
    EXPECT_EQ(0, nDir);
    EXPECT_EQ(0, nOffset);
}

// A sine; when the period is a whole number of samples the phase is taken modulo it, so
// that every period holds exactly the same integers.
std::vector<int> Tone(double dHz, int nRate, long nLength, double dAmp)
{
    const double dPeriod = nRate / dHz;
    const long nPeriod = static_cast<long>(dPeriod);
    const bool bWhole = dPeriod == static_cast<double>(nPeriod);
    std::vector<int> v(nLength);
    for (long i = 0; i < nLength; ++i) {
        const long n = bWhole ? i % nPeriod : i;
        v[i] = static_cast<int>(dAmp * std::sin(2 * M_PI * dHz * n / nRate));
    }
    return v;
}

// One analysis channel over a generated mono signal, set up as the driver does.
class EditSearchTest : public ::testing::Test {
protected:
    void SetUp(const std::vector<int>& signal, int nRate)
    {
        m_nRate = nRate;
        m_nFrame = nRate / 100;
        m_pFile.reset(new CMemoryAudioFile(1, nRate, 16));
        m_pFile->Channel(0) = signal;
        m_pChannel.reset(new CAudioChannel);
        ASSERT_EQ(0,
                  m_pChannel->Attach(static_cast<const CAudioFile*>(m_pFile.get()), 0, 16384, 0));
        m_pChannel->ScaleTo16();
        int A = 0, B = 0, C = 0;
        const FilterCoef* pTable = nullptr;
        ASSERT_EQ(0, InitLPFVars(nRate, &A, &B, &C, &pTable));
        unsigned nStatus = 0;
        InitFindEditPoint(30.0 * m_nFrame, 250.0 * m_nFrame, 2 * m_nFrame, m_nFrame, nRate / 1000,
                          35, pTable->nDecimation, 0, A, B, C, 50, pTable, &nStatus);
        ASSERT_EQ(0u, nStatus);
        InitSetAnalysis(m_pChannel.get(), static_cast<long>(signal.size()));
        InitZcrs(static_cast<unsigned>(m_nFrame), static_cast<unsigned>(nRate / 400));
    }
    void TearDown() override
    {
        FreeFindEditPoint();
        InitSetAnalysis(nullptr, 0);
    }

    int m_nRate = 0;
    int m_nFrame = 0;
    std::unique_ptr<CMemoryAudioFile> m_pFile;
    std::unique_ptr<CAudioChannel> m_pChannel;
};

TEST_F(EditSearchTest, ToneAt200HzHasLag40)
{
    SetUp(Tone(200.0, 48000, 48000, 10000.0), 48000);
    // Decimated to 8 kHz, one period is 40 samples.
    std::vector<int> dec(400);
    const std::vector<int>& x = m_pFile->Channel(0);
    LowPass(x.data() + 1000, dec.data(), 320, &Coef48000);
    float fSharpness = 0.0f;
    EXPECT_EQ(40, AMDF(0, dec.data(), &fSharpness));
    EXPECT_GT(fSharpness, 1.5f);
}

TEST_F(EditSearchTest, VoicedJumpIsWholePeriodsTunedOnTheWaveform)
{
    SetUp(Tone(200.0, 48000, 48000, 10000.0), 48000);
    const int nJumps[] = {-480, 480, -700, 300};
    const int nExpected[] = {-480, 480, -720, 240};
    for (int i = 0; i < 4; ++i) {
        int o = 99, k = 99;
        unsigned nStatus = 0;
        FindEditPoint(nJumps[i], 20000 + 1234 * i, &o, &k, &nStatus);
        ASSERT_EQ(0u, nStatus);
        EXPECT_EQ(0, o) << nJumps[i];
        EXPECT_EQ(nExpected[i], k) << nJumps[i];
    }
    EXPECT_EQ(4, GetEditCounts().nVoiced);
}

// A tone with a slightly wrong period estimate still lands on the waveform: the tuned jump
// stays within the +-19 decimated samples around the rounded one and matches best.
TEST_F(EditSearchTest, TuningStaysWithinItsRange)
{
    SetUp(Tone(205.0, 48000, 48000, 10000.0), 48000);
    int o = 0, k = 0;
    unsigned nStatus = 0;
    FindEditPoint(-480, 24000, &o, &k, &nStatus);
    EXPECT_EQ(0, o);
    EXPECT_EQ(0, k % 6);
    EXPECT_GE(k, -480 - 19 * 6);
    EXPECT_LE(k, -480 + 19 * 6);
    // Two periods of 205 Hz are 468.3 samples: the tuned jump lies nearer than -480.
    EXPECT_LE(std::abs(k + 468), 6);
}

TEST_F(EditSearchTest, SilenceAlternatesThePseudoPeriod)
{
    SetUp(std::vector<int>(48000, 0), 48000);
    const int F = 480;
    const unsigned nLong = static_cast<unsigned>(1.17 * F),
                   nShort = static_cast<unsigned>(0.87 * F);
    EXPECT_EQ(nLong, GetPseudoPeriod());
    const unsigned nSeen[] = {nShort, nLong, nShort, nLong};
    for (unsigned nWanted : nSeen) {
        int o = 0, k = 0;
        unsigned nStatus = 0;
        FindEditPoint(-960, 10000, &o, &k, &nStatus);
        EXPECT_EQ(nWanted, GetPseudoPeriod());
        // Rounded to whole pseudo-periods; silence has no crossing to move to.
        const int nWhole = nFindOptNumPeriodsInSamps(-960, 2 * F, static_cast<int>(nWanted));
        EXPECT_EQ(0, o);
        EXPECT_EQ(nWhole - 1, k);
    }
    EXPECT_EQ(4, GetEditCounts().nUnvoiced);
}

TEST_F(EditSearchTest, SmallWantedJumpIsNotMade)
{
    SetUp(std::vector<int>(48000, 0), 48000);
    int o = 5, k = 5;
    unsigned nStatus = 0;
    FindEditPoint(47, 10000, &o, &k, &nStatus);
    EXPECT_EQ(0, o);
    EXPECT_EQ(0, k);
    EXPECT_EQ(1, GetEditCounts().nNoJump);
}

// Quiet noise: both the cut and the landing point are first samples after zero crossings
// of the same direction.
TEST_F(EditSearchTest, UnvoicedCutAndLandingAreMatchingZeroCrossings)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> dist(-20, 20);
    std::vector<int> noise(48000);
    for (int& v : noise)
        v = dist(rng);
    SetUp(noise, 48000);
    auto Dir = [&](long i) {
        return (noise[i - 1] < 0) == (noise[i] < 0) ? 0 : (noise[i] < 0 ? -1 : 1);
    };
    for (int nJump : {-960, -480, 480, 900}) {
        const int x1 = 15000;
        int o = 0, k = 0;
        unsigned nStatus = 0;
        FindEditPoint(nJump, x1, &o, &k, &nStatus);
        const long nCut = x1 + o, nLand = x1 + o + k;
        ASSERT_NE(0, Dir(nCut)) << nJump;
        EXPECT_EQ(Dir(nCut), Dir(nLand)) << nJump;
        EXPECT_LE(std::abs(o), 480 / 4);
    }
}

// Cuts near both ends of the channel read only what exists.
TEST_F(EditSearchTest, EditsNearTheEdgesStayInsideTheChannel)
{
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> dist(-3000, 3000);
    std::vector<int> signal(5000);
    for (int& v : signal)
        v = dist(rng);
    SetUp(signal, 48000);
    for (int x1 : {0, 10, 480, 4500, 4990}) {
        for (int nJump : {-960, -480, 480, 960}) {
            int o = 0, k = 0;
            unsigned nStatus = 0;
            FindEditPoint(nJump, x1, &o, &k, &nStatus);
            EXPECT_EQ(0u, nStatus);
            EXPECT_LE(std::abs(k), 2 * 480 + 480 / 4 + 120);
        }
    }
}

} // namespace
