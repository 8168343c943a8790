// ITWP.h - the frame-level alignment: where the Dub signal starts, band statistics, search.
//
// Works on the interleaved frame buffer (indices 1..96000, see FBIndex.h) and fills the path
// vector (indices 0..24000, see PATHIO.h). Frames are numbered from 1; levels 1..150.
// The module holds one instance and is used by one thread.
#pragma once

class int2Vector;
class CTransientFile;

void init_find_beginning(int nStepBack, int nLevel, int nRange, int nFrameLimit, int nWindow,
                         int nDubFrames, int nBandsNeeded, int nBands, int nAdvance, int nFirst,
                         int nSpare);

// The Dub frame from which the search starts: a little before the first window of frames
// in which enough bands carry signal. Status 2803 for a Dub of 24 frames or fewer, 2804 when
// no window carries signal; frames beyond the Dub's last count as silent.
int find_beginning(const int2Vector* pBuffer, int* pStatus);

// The whole alignment of guideFrames Guide frames against dubFrames Dub frames (both already
// set by init_tas_data). Returns the status: 0, or 2031, 2803, 2804, 2806..2810.
int itwp(int2Vector* pBuffer, int2Vector* pPath, const CTransientFile* pTransients,
         int nGuideFrames, int nDubFrames);
