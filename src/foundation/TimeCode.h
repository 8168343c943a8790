// Conversions between sample positions and SMPTE time code for the time axis.
//
// Positions are sample counts, sample rates in samples per second, frame rates in frames
// per second. A frame rate is NTSC when ceil(1000 * frame rate) lies in 29970..29999; its
// exact rate is 29.97002997002997 (30000 / 1001).
#pragma once

#include <cstdint>

struct SMPTETimeCode {
    int16_t hours;
    int16_t minutes;
    int16_t seconds;
    int16_t frames;
    int16_t subFrames;
};

bool IsNTSCFrameRate(double dFrameRate);

// Whole frames in nSamples: trunc(samples / sampleRate * frameRate).
int64_t SamplesToFrames(double dSampleRate, double dFrameRate, bool bDropFrame, double dSamples);
// Samples at a frame count: sampleRate / frameRate * frames.
double PTFramesToSamples(double dSampleRate, double dFrameRate, double dFrames);

// Time code of a sample position (sub-frames always 0). bUnused is not consulted. Drop
// frame counts frames at 29.97 (NTSC) or 30 and labels them in ten-minute blocks of 17982
// frames; non-drop NTSC positions are first scaled by 1000/1001. Always true.
bool SampleToSMPTE(double dSampleRate, double dFrameRate, bool bDropFrame, bool bUnused,
                   double dSamplePos, SMPTETimeCode* pTimeCode);
// The same with a 128-bit position given as its unsigned low and signed high halves.
bool SampleToSMPTE(double dSampleRate, double dFrameRate, bool bDropFrame, bool bUnused,
                   uint64_t nPosLow, int64_t nPosHigh, SMPTETimeCode* pTimeCode);

// Sample position of a time code; 0.0 for hours >= 25, minutes or seconds >= 61 or
// sub-frames >= 100.
double SMPTEToSamples(double dSampleRate, double dFrameRate, bool bDropFrame, bool bSubFrames,
                      const SMPTETimeCode* pTimeCode);
