// FBIndex.h - index of a band level in the interleaved frame buffer.
//
// The buffer holds the Guide and the Dub interleaved value by value: with B bands, band b
// (1..B) of frame f (1..) of signal s (1 Guide, 2 Dub) lies at (f - 1) * 2B + 2b + s - 2.
// With four bands and a buffer of 96000 values each signal holds at most 12000 frames.
// The module holds one instance (the band count) and is used by one thread.
#pragma once

const int kFrameBufferSize = 96000;
const int kGuideSignal = 1;
const int kDubSignal = 2;

void init_fb_index(int nBands);

// Buffer index of (frame, band, signal) for the bands set by init_fb_index.
int fb_index(int nFrame, int nBand, int nSignal);

// Frames one signal can hold in the buffer with the given band count.
int fb_max_frames(int nBands);
