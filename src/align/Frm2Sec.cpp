// Frm2Sec.cpp - seconds formatting. One instance, one thread.
#include "align/Frm2Sec.h"

#include <cstdio>

namespace {

// Settings shared by init_frame2sec and frame2sec. The defaults are 441 samples per frame at 44100
// samples per second, which makes each frame 0.01 s.
struct frame2sec_state {
    unsigned nFrameLength = 441;
    unsigned nSampleRate = 44100;
};

frame2sec_state s_Frame2Sec;

} // namespace

void init_frame2sec(unsigned nFrameLength, unsigned nSampleRate)
{
    s_Frame2Sec.nFrameLength = nFrameLength;
    s_Frame2Sec.nSampleRate = nSampleRate;
}

int frame2sec(int nFrames, std::string* pText)
{
    double dSeconds = 0.0;
    if (s_Frame2Sec.nSampleRate != 0)
        dSeconds =
            static_cast<double>(nFrames) * s_Frame2Sec.nFrameLength / s_Frame2Sec.nSampleRate;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", dSeconds);
    *pText = text;
    return 0;
}
