#include "audiofile/SampleScale.h"

#include <gtest/gtest.h>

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
