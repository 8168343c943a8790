/*
 * Tests the conversions between sample positions and SMPTE hours, minutes, seconds and frames in
 * both directions. They cover whole and NTSC frame rates, with and without drop-frame labels,
 * along with frame counting and NTSC-rate detection. Convert wraps SampleToSMPTE, requires it to
 * succeed, and requires it to report zero subframes, so each case only has to check the four label
 * fields.
 */
#include "foundation/TimeCode.h"

#include <gtest/gtest.h>

namespace {
const double kNTSC = 30000.0 / 1001.0;

SMPTETimeCode Convert(double dRate, double dFps, bool bDrop, double dPos)
{
    // Every field starts at -1, so a field that SampleToSMPTE leaves unset shows up as a wrong
    // value instead of passing as a chance zero.
    SMPTETimeCode tc = {-1, -1, -1, -1, -1};
    EXPECT_TRUE(SampleToSMPTE(dRate, dFps, bDrop, false, dPos, &tc));
    EXPECT_EQ(0, tc.subFrames);
    return tc;
}

// A sample position just inside the given drop-frame frame count at 48 kHz, 29.97 fps.
double DropFramePos(double dFrames)
{
    // The extra sample puts the position just past the frame boundary. With 1601.6 samples per
    // frame, rounding of dFrames * 1601.6 could otherwise land one sample short and give the
    // previous frame.
    return dFrames * (48000.0 / kNTSC) + 1.0;
}
} // namespace

TEST(TimeCode, NonDropWholeRate)
{
    // 3661 s is 1 h 1 min 1 s. The extra 24000 samples are half a second, which is frame 12 at 25
    // fps.
    SMPTETimeCode tc = Convert(48000, 25, false, 48000.0 * 3661 + 24000);
    EXPECT_EQ(1, tc.hours);
    EXPECT_EQ(1, tc.minutes);
    EXPECT_EQ(1, tc.seconds);
    EXPECT_EQ(12, tc.frames);

    tc = Convert(44100, 30, false, 0);
    EXPECT_EQ(0, tc.hours + tc.minutes + tc.seconds + tc.frames);
    // A negative position gives all-zero labels instead of a failure.
    tc = Convert(44100, 30, false, -500);
    EXPECT_EQ(0, tc.hours + tc.minutes + tc.seconds + tc.frames);
}

TEST(TimeCode, NonDropNTSCScalesPosition)
{
    // 1001 seconds of samples are 1000 seconds of NTSC time code.
    SMPTETimeCode tc = Convert(48000, kNTSC, false, 48000.0 * 1001);
    EXPECT_EQ(0, tc.hours);
    // 1001 s of samples are scaled to 1000 s of labels, which is 16 min 40 s.
    EXPECT_EQ(16, tc.minutes);
    EXPECT_EQ(40, tc.seconds);
    EXPECT_EQ(0, tc.frames);
}

TEST(TimeCode, DropFrameLabels)
{
    // The frame counts are real frames. Ten drop-frame minutes span 17982 frames and one hour
    // spans 6 * 17982 = 107892. The last case stacks an hour, two ten-minute blocks, three
    // 1798-frame blocks and 45 frames.
    struct Case {
        double dFrames;
        int nHours, nMinutes, nSeconds, nFrames;
    } cases[] = {
        {17982, 0, 10, 0, 0},  {1798, 0, 1, 0, 0},
        {17981, 0, 9, 59, 29}, {17979, 0, 9, 59, 27},
        {107892, 1, 0, 0, 0},  {107892 + 17982 * 2 + 1798 * 3 + 45, 1, 23, 1, 15},
    };
    for (const Case& c : cases) {
        SMPTETimeCode tc = Convert(48000, kNTSC, true, DropFramePos(c.dFrames));
        EXPECT_EQ(c.nHours, tc.hours) << c.dFrames;
        EXPECT_EQ(c.nMinutes, tc.minutes) << c.dFrames;
        EXPECT_EQ(c.nSeconds, tc.seconds) << c.dFrames;
        EXPECT_EQ(c.nFrames, tc.frames) << c.dFrames;
    }
}

TEST(TimeCode, WidePositionMatchesDouble)
{
    SMPTETimeCode a = Convert(48000, 25, false, 48000.0 * 3661 + 24000);
    SMPTETimeCode b = {0, 0, 0, 0, 0};
    // The same position is passed as an unsigned 64-bit integer followed by an extra 0, which
    // picks the wide-position overload. It must give the same labels as the double form.
    EXPECT_TRUE(SampleToSMPTE(48000, 25, false, false, 48000ull * 3661 + 24000, 0, &b));
    EXPECT_EQ(a.hours, b.hours);
    EXPECT_EQ(a.minutes, b.minutes);
    EXPECT_EQ(a.seconds, b.seconds);
    EXPECT_EQ(a.frames, b.frames);
}

TEST(TimeCode, SMPTEToSamples)
{
    SMPTETimeCode tc = {1, 1, 1, 12, 0};
    // Twelve frames at 25 fps are 0.48 s.
    EXPECT_DOUBLE_EQ(48000.0 * 3661 + 23040, SMPTEToSamples(48000, 25, false, false, &tc));

    // Drop frame: 00:10:00;00 is frame 17982 at 29.97.
    SMPTETimeCode ten = {0, 10, 0, 0, 0};
    EXPECT_NEAR(17982 * 48000.0 / kNTSC, SMPTEToSamples(48000, kNTSC, true, false, &ten), 1e-6);
    // And round-trips through the display conversion.
    SMPTETimeCode back = {0, 0, 0, 0, 0};
    // One sample is added before converting back, for the same reason as in DropFramePos.
    SampleToSMPTE(48000, kNTSC, true, false, SMPTEToSamples(48000, kNTSC, true, false, &ten) + 1,
                  &back);
    EXPECT_EQ(10, back.minutes);
    EXPECT_EQ(0, back.frames);

    // Each case puts one field out of range (hours, minutes, seconds, subframes). With the fourth
    // argument true, each one is rejected as 0.0.
    SMPTETimeCode bad[] = {{25, 0, 0, 0, 0}, {0, 61, 0, 0, 0}, {0, 0, 61, 0, 0}, {0, 0, 0, 0, 100}};
    for (const SMPTETimeCode& b : bad)
        EXPECT_EQ(0.0, SMPTEToSamples(48000, 25, false, true, &b));
}

TEST(TimeCode, FrameCountsAndNTSCDetection)
{
    // 480000 samples at 48 kHz are 10 s, which is 250 frames. 47999 samples fall one short of a
    // second, so the count truncates to 24.
    EXPECT_EQ(250, SamplesToFrames(48000, 25, false, 480000));
    EXPECT_EQ(24, SamplesToFrames(48000, 25, false, 47999));
    EXPECT_DOUBLE_EQ(19200.0, PTFramesToSamples(48000, 25, 10));
    // The exact rate and the rounded 29.97 are both detected, while 30 and 25 are not.
    EXPECT_TRUE(IsNTSCFrameRate(kNTSC));
    EXPECT_TRUE(IsNTSCFrameRate(29.97));
    EXPECT_FALSE(IsNTSCFrameRate(30));
    EXPECT_FALSE(IsNTSCFrameRate(25));
}
