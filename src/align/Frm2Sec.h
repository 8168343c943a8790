// Frm2Sec.h - a frame count as seconds, for diagnostics.
// The module holds one instance (frame length and sample rate) and is used by one thread.
#pragma once

#include <string>

void init_frame2sec(unsigned nFrameLength, unsigned nSampleRate);

// Writes frames * frameLength / sampleRate with two decimals ("1.25") into pText.
// Returns 0; a zero sample rate writes "0.00".
int frame2sec(int nFrames, std::string* pText);
