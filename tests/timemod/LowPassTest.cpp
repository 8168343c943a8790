// The decimating low-pass tables: which rates they serve, their shape, and the
// table-specific routines against a direct evaluation of the folded FIR.
#include "timemod/lpf_proc2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Expected values for one rate: its table, decimation factor, filter order and first three
// coefficients.
struct RateCase {
    int nRate;
    const FilterCoef* pTable;
    int nDecimation;
    int nOrder;
    double dFirst[3];
};

// 24000 shares the 22050 table, and 44000 shares the 44100 table.
const RateCase kRates[] = {
    {22050, &Coef22050, 4, 27, {0.00354724, -0.00245781, -0.00714995}},
    {24000, &Coef22050, 4, 27, {0.00354724, -0.00245781, -0.00714995}},
    {32000, &Coef32000, 6, 23, {-0.0125008, -0.0166119, -0.0225498}},
    {44000, &Coef44100, 6, 32, {-0.0100399, -0.010292, -0.01392}},
    {44100, &Coef44100, 6, 32, {-0.0100399, -0.010292, -0.01392}},
    {48000, &Coef48000, 6, 34, {-0.010569, -0.00940119, -0.0122488}},
    {88200, &Coef88200, 12, 63, {-0.00835607, -0.00424646, -0.00514259}},
    {96000, &Coef96000, 12, 69, {-0.0079653, -0.00378187, -0.00455121}},
    {176400, &Coef176400, 24, 127, {-0.00710646, -0.00185679, -0.00208048}},
    {192000, &Coef192000, 24, 138, {-0.00709457, -0.00169565, -0.00188324}},
};

TEST(LowPassTables, EverySupportedRateHasItsTable)
{
    for (const RateCase& c : kRates) {
        const FilterCoef* pTable = FindLowPassTable(c.nRate);
        ASSERT_EQ(c.pTable, pTable) << c.nRate;
        EXPECT_EQ(c.nDecimation, pTable->nDecimation);
        EXPECT_EQ(c.nOrder, pTable->nOrder);
        // A filter of order n has n + 1 taps.
        EXPECT_EQ(c.nOrder + 1, EnqLPFLength(pTable));
        // The decimated rate has to fall between 5300 and 8000 Hz: for example 48000 / 6 = 8000
        // and 22050 / 4 = 5512.5.
        const double dOut = static_cast<double>(c.nRate) / pTable->nDecimation;
        EXPECT_GE(dOut, 5300.0) << c.nRate;
        EXPECT_LE(dOut, 8000.0) << c.nRate;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c.dFirst[i], pTable->dCoef[i], 5e-6 * std::fabs(c.dFirst[i]))
                << c.nRate << " c" << i;
    }
}

TEST(LowPassTables, OtherRatesAreRefused)
{
    for (int nRate : {0, 8000, 11025, 16000, 47999, 64000, 384000}) {
        EXPECT_EQ(nullptr, FindLowPassTable(nRate)) << nRate;
        int A = -1, B = -1, C = -1;
        const FilterCoef* pTable = nullptr;
        // An unsupported rate leaves every output as it was, as the unchanged A shows.
        EXPECT_EQ(kStatusUnsupportedEditRate, InitLPFVars(nRate, &A, &B, &C, &pTable)) << nRate;
        EXPECT_EQ(nullptr, pTable);
        EXPECT_EQ(-1, A);
    }
}

TEST(LowPassTables, SetUpSizesFollowTheRate)
{
    int A = 0, B = 0, C = 0;
    const FilterCoef* pTable = nullptr;
    // C is the rate divided by 50, A is twice C, and B is a third of C: 960, 1920 and 320 at 48000
    // Hz, and 882, 1764 and 294 at 44100 Hz.
    ASSERT_EQ(0, InitLPFVars(48000, &A, &B, &C, &pTable));
    EXPECT_EQ(960, C);
    EXPECT_EQ(1920, A);
    EXPECT_EQ(320, B);
    ASSERT_EQ(0, InitLPFVars(44100, &A, &B, &C, &pTable));
    EXPECT_EQ(882, C);
    EXPECT_EQ(1764, A);
    EXPECT_EQ(294, B);
}

// Low frequencies pass at about the table's DC gain, frequencies above 4 kHz are damped:
// what the pitch search needs before decimation.
TEST(LowPassTables, PassBandAndStopBand)
{
    for (const RateCase& c : kRates) {
        const FilterCoef* t = c.pTable;
        auto Gain = [&](double dHz) {
            double re = 0, im = 0;
            for (int k = 0; k <= t->nOrder; ++k) {
                // Only half of the symmetric filter is stored, so tap k uses coefficient min(k,
                // order - k); with order 34, tap 30 uses coefficient 4.
                const double h = t->dCoef[std::min(k, t->nOrder - k)];
                re += h * std::cos(2 * M_PI * dHz * k / c.nRate);
                im += h * std::sin(2 * M_PI * dHz * k / c.nRate);
            }
            return std::sqrt(re * re + im * im);
        };
        const double dDC = Gain(0.0);
        EXPECT_GT(dDC, 0.85) << c.nRate;
        EXPECT_LT(dDC, 1.15) << c.nRate;
        EXPECT_GT(Gain(300.0), 0.85) << c.nRate;
        // At 5000 Hz the gain must fall below a tenth of the DC gain.
        EXPECT_LT(Gain(5000.0), 0.1 * dDC) << c.nRate;
    }
}

TEST(LowPassTables, RoutineMatchesTheDirectSum)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> dist(-32768, 32767);
    for (const RateCase& c : kRates) {
        const FilterCoef* t = c.pTable;
        const int nCount = 17;
        // With this length, the window of the last output, which starts at 16 * decimation, ends
        // exactly at the last input sample.
        std::vector<int> in((nCount - 1) * t->nDecimation + t->nOrder + 1);
        for (int& v : in)
            v = dist(rng);
        // The fill pattern makes any output that LowPass did not write fail the comparison.
        std::vector<int> out(nCount, 0x55555555);
        LowPass(in.data(), out.data(), nCount, t);
        for (int i = 0; i < nCount; ++i) {
            double dSum = 0.0;
            for (int k = 0; k <= t->nOrder; ++k)
                dSum += t->dCoef[std::min(k, t->nOrder - k)] * in[i * t->nDecimation + k];
            // Output i must equal the direct sum over the inputs starting at i * decimation,
            // truncated toward zero.
            EXPECT_EQ(static_cast<int>(std::trunc(dSum)), out[i]) << c.nRate << " i " << i;
        }
    }
}

} // namespace
