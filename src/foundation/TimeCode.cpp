/*
 * Converts between sample positions, frame counts and SMPTE time codes for a given sample rate and
 * frame rate. Any rate whose thousandths, rounded up, fall between 29970 and 29999 is treated as
 * NTSC. Both SampleToSMPTE overloads end in the double version. SMPTEToSamples works the other
 * way: when drop-frame is asked for, it subtracts two frame numbers per minute except every tenth
 * minute. Unnamed bool parameters are accepted and ignored.
 */
#include "foundation/TimeCode.h"

#include <cmath>

namespace {
const double kNTSCRate = 29.97002997002997;
}

bool IsNTSCFrameRate(double dFrameRate)
{
    // 29.97 rounds up to 29970 and counts as NTSC; 30.0 gives 30000 and does not.
    double dMilli = std::ceil(1000.0 * dFrameRate);
    return dMilli >= 29970.0 && dMilli <= 29999.0;
}

int64_t SamplesToFrames(double dSampleRate, double dFrameRate, bool, double dSamples)
{
    if (dSampleRate <= 0.0)
        return 0;
    return static_cast<int64_t>(dSamples / dSampleRate * dFrameRate);
}

double PTFramesToSamples(double dSampleRate, double dFrameRate, double dFrames)
{
    if (dFrameRate <= 0.0)
        return 0.0;
    return dSampleRate / dFrameRate * dFrames;
}

bool SampleToSMPTE(double dSampleRate, double dFrameRate, bool bDropFrame, bool, double dSamplePos,
                   SMPTETimeCode* pTimeCode)
{
    SMPTETimeCode tc = {0, 0, 0, 0, 0};
    // A position before the start or a rate of zero reads as 0:00:00:00.
    uint64_t nPos = dSamplePos > 0.0 ? static_cast<uint64_t>(dSamplePos) : 0;
    bool bNTSC = IsNTSCFrameRate(dFrameRate);
    if (dSampleRate > 0.0 && dFrameRate > 0.0) {
        if (bDropFrame) {
            double dRate = bNTSC ? kNTSCRate : 30.0;
            uint64_t F = static_cast<uint64_t>(static_cast<double>(nPos) / (dSampleRate / dRate));
            // 17982 is 10 × 1800 − 9 × 2, the frames in ten minutes at 30 per second less the
            // dropped numbers. The hour divisor 107892 is six of these blocks.
            uint64_t D = F / 17982;
            uint64_t M = F % 17982;
            uint64_t u, f;
            if (M < 17980) {
                u = M / 1798;
                f = M - 1798 * u;
            } else {
                u = 9;
                f = M - 16182 < 1800 ? M - 16182 : 1800;
            }
            tc.hours = static_cast<int16_t>(F / 107892);
            tc.minutes = static_cast<int16_t>(u + 10 * (D % 6));
            tc.seconds = static_cast<int16_t>(f / 30);
            tc.frames = static_cast<int16_t>(f % 30);
        } else {
            if (bNTSC)
                nPos = static_cast<uint64_t>(static_cast<double>(nPos) * 1000.0 / 1001.0);
            uint64_t S = static_cast<uint64_t>(static_cast<double>(nPos) / dSampleRate);
            double dRest = static_cast<double>(nPos) - static_cast<double>(S) * dSampleRate;
            double W = std::floor(dFrameRate);
            tc.hours = static_cast<int16_t>(S / 3600);
            tc.minutes = static_cast<int16_t>((S % 3600) / 60);
            tc.seconds = static_cast<int16_t>(S % 60);
            // The frame is taken from the leftover samples. At 48 kHz and 25 fps, a remainder of
            // 24000 samples gives frame 12.
            tc.frames = static_cast<int16_t>(std::trunc(W * std::trunc(dRest) / dSampleRate));
        }
    }
    *pTimeCode = tc;
    return true;
}

bool SampleToSMPTE(double dSampleRate, double dFrameRate, bool bDropFrame, bool bUnused,
                   uint64_t nPosLow, int64_t nPosHigh, SMPTETimeCode* pTimeCode)
{
    // The high word counts multiples of 2 to the 64th power and is added to the low word. Values
    // above 2 to the 53rd power lose precision in the double.
    double dPos =
        static_cast<double>(nPosHigh) * 18446744073709551616.0 + static_cast<double>(nPosLow);
    return SampleToSMPTE(dSampleRate, dFrameRate, bDropFrame, bUnused, dPos, pTimeCode);
}

double SMPTEToSamples(double dSampleRate, double dFrameRate, bool bDropFrame, bool,
                      const SMPTETimeCode* pTimeCode)
{
    const SMPTETimeCode& tc = *pTimeCode;
    // Out-of-range fields return 0.0. Only the upper bounds are checked.
    if (tc.hours >= 25 || tc.minutes >= 61 || tc.seconds >= 61 || tc.subFrames >= 100)
        return 0.0;
    bool bNTSC = IsNTSCFrameRate(dFrameRate);
    double dNominal = bNTSC ? 30.0 : dFrameRate;
    double dFrames = tc.frames + dNominal * (3600.0 * tc.hours + 60.0 * tc.minutes + tc.seconds);
    if (bDropFrame) {
        int M = 60 * tc.hours + tc.minutes;
        dFrames -= 2.0 * (M - M / 10);
    }
    double dDivisor = bNTSC ? kNTSCRate : std::ceil(1000.0 * dFrameRate) / 1000.0;
    if (dDivisor <= 0.0)
        return 0.0;
    // 0:01:00:00 at 25 fps is 1500 frames; at 48 kHz that is 1500 × 48000 / 25 = 2,880,000
    // samples.
    return dFrames * dSampleRate / dDivisor;
}
