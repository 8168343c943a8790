// The analysis frame: 10 ms, the unit of filter files, paths and selections.
#pragma once

// Frames per second; a frame is sampleRate / kFramesPerSecond samples (integer division:
// 441 at 44.1 kHz, 480 at 48 kHz).
const int kFramesPerSecond = 100;

// What one alignment accepts of each signal: more than 24 frames (0.24 s) and at most
// 12000 (120 s).
const int kMinSelectedFrames = 25;
const int kMaxSelectedFrames = 12000;

// Samples in one frame at nSampleRate.
inline int FrameSamples(int nSampleRate)
{
    return nSampleRate / kFramesPerSecond;
}
