// FBIndex.cpp - buffer indexing. One instance, one thread.
#include "align/FBIndex.h"

namespace {

struct fb_index_state {
    int nBands = 4;
};

fb_index_state s_FBIndex;

} // namespace

void init_fb_index(int nBands)
{
    s_FBIndex.nBands = nBands;
}

int fb_index(int nFrame, int nBand, int nSignal)
{
    // For example, with four bands, Dub band 3 of frame 2 lies at 8 + 6 + 2 - 2 = 14. Guide band 1
    // of frame 1 lies at 1, so indices start at 1.
    return (nFrame - 1) * 2 * s_FBIndex.nBands + 2 * nBand + nSignal - 2;
}

int fb_max_frames(int nBands)
{
    return nBands > 0 ? kFrameBufferSize / (2 * nBands) : 0;
}
