#include "audiofile/SampleScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(RescaleSamples, MovesBetweenScalesAndHoldsPeaks)
{
    struct Case {
        const char* pName;
        int nFrom, nTo;
        std::vector<int> in, out;
    } cases[] = {
        {"16 to 24", 16, 24, {0, 1, -1, 32767, -32768}, {0, 256, -256, 32767 * 256, -32768 * 256}},
        {"8 to 24", 8, 24, {127, -128}, {127 << 16, -128 * 65536}},
        {"32 to 24",
         32,
         24,
         {0x7FFFFFFF, -0x7FFFFFFF - 1, 256, -256},
         {0x7FFFFF, -0x800000, 1, -1}},
        // Float files read past full scale: held at the 24-bit limits, never wrapped.
        {"24 held", 24, 24, {8388608, -8388609, 100}, {8388607, -8388608, 100}},
        {"24 to 16", 24, 16, {8388607, -8388608, 255}, {32767, -32768, 0}},
    };
    for (const Case& c : cases) {
        std::vector<int> samples = c.in;
        RescaleSamples(samples.data(), static_cast<int>(samples.size()), c.nFrom, c.nTo);
        EXPECT_EQ(c.out, samples) << c.pName;
    }
}

// Every pair of scales from 2 to 32 bits, over the values at and around every power of two and
// the 32-bit limits, against the rule written out in 64-bit arithmetic.
TEST(RescaleSamples, AgreesWithTheRuleForEveryPairOfScales)
{
    std::vector<int> values;
    for (int b = 0; b < 31; ++b)
        for (int d = -1; d <= 1; ++d) {
            values.push_back((1 << b) + d);
            values.push_back(-(1 << b) + d);
        }
    values.push_back(0x7FFFFFFF);
    values.push_back(-0x7FFFFFFF - 1);
    for (int nFrom = 2; nFrom <= 32; ++nFrom) {
        for (int nTo = 2; nTo <= 32; ++nTo) {
            const int nShift = nTo - nFrom;
            const long long nMax = (1LL << (nTo - 1)) - 1;
            std::vector<int> samples = values;
            RescaleSamples(samples.data(), static_cast<int>(samples.size()), nFrom, nTo);
            for (size_t i = 0; i < values.size(); ++i) {
                long long n = values[i];
                n = nShift >= 0 ? n * (1LL << nShift) : n >> -nShift;
                const int nWant = static_cast<int>(std::min(std::max(n, -nMax - 1), nMax));
                ASSERT_EQ(samples[i], nWant) << nFrom << " to " << nTo << ", value " << values[i];
            }
        }
    }
}
