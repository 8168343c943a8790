// Frame.h - reading Guide and Dub frames out of the interleaved frame buffer.
//
// getgfr maps the next Guide frame through the Guide-to-Dub level map; getdfr loads the next
// Dub frame into a ring slot with its class (quiet or active, smoothed over three frames) and
// its hold and skip costs. Levels are clamped to 1..150 as they are read, so no table is ever
// indexed outside its range whatever the buffer holds. Frames are numbered from 1.
// The module holds one instance and is used by one thread.
#pragma once

#include "align/ZipState.h"

#include <cstdint>

class int2Vector;
class CTransientFile;

void init_frame(int nBands);
void init_getgfr(int nBufferSize);
void init_getdfr(int nHoldQuiet, int nHold, int nSkipQuiet, int nSkip, int nDubFrames, int nOption);
void init_dldacl(int nBufferSize, int nDubFrames, int nActiveBands);

// Level map Map[level][band] (level 1..150, band 1..B) for the Guide reader.
void set_getgfr(const int32_t map[151][kZipMaxBands + 1]);
// Activity thresholds of bands 1..B.
void set_dldacl(const int32_t* pThresholds);
// Resets the Dub reader to frame nStart and the activity history (0, decision of nStart).
// With a transient file, a Dub frame whose entry (frame less one) has a positive strength
// gets the transient class bit: it can be neither held nor reached by a skip. The last Dub
// frame is never marked, so that the path can wait there.
void set_getdfr(const int2Vector* pBuffer, int nStart, const CTransientFile* pTransients = nullptr);

// Loads the Guide frame at buffer position *pPos (band 1) into pGuide[0..B-1] through the
// level map and moves *pPos to the next Guide frame.
void getgfr(const int2Vector* pBuffer, int* pPos, int32_t* pGuide);

// Loads the next Dub frame into ring slot nSlot and advances the Dub frame counter.
// Returns the frame number loaded.
int getdfr(const int2Vector* pBuffer, zip_state* pState, int nSlot);

// The next Dub frame the reader will load.
int getdfr_next();

// 1 when Dub frame nFrame counts as active, else 0; frames at or beyond the Dub's last
// frame are not active. nPos is ignored (the position follows from the frame number).
int dldacl(int nPos, const int2Vector* pBuffer, int nFrame);

// Feeds the decision for frame nFrame + 1 and gives the class of frame nFrame: 2 (active)
// when two of the decisions for nFrame - 1, nFrame, nFrame + 1 are active, else 1 (quiet).
int smoothclass(int nPos, const int2Vector* pBuffer, int nFrame);

// Clamps a buffer level into the tables' range 1..150.
inline int32_t clamp_level(int32_t nLevel)
{
    return nLevel < 1 ? 1 : (nLevel > 150 ? 150 : nLevel);
}
