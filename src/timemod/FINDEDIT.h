// Edit-point search: where exactly to cut the Dub and how far exactly to jump so that a
// splice is not heard.
//
// Around the wanted cut x1 the analysis channel (channel 0 of the first Dub copy on the
// 16-bit scale) is classified as voiced or unvoiced. Voiced: the jump is rounded to whole
// pitch periods (AMDF on a low-passed, decimated copy) and tuned so that the waveform
// after the jump matches the one at the cut; the cut stays at x1. Unvoiced or silent: the
// jump is rounded to a pseudo-period alternating between 1.17 F and 0.87 F, and the cut
// and the landing point both move to zero crossings of the same direction.
//
// Units: samples of the analysis channel; F is one 10 ms frame (R/100 samples).
// This module holds one instance of its state (the search `es`, the analysis channel
// `sa`, the zero-crossing ranges `zc`), written only by its Init functions; it is used by
// one thread, one time modification at a time.
#pragma once

#include "foundation/Status.h"
#include "timemod/lpf_proc2.h"

class CAudioChannel;

// Stores the search settings and makes and locks the decimated buffer (indexed 0..nA).
// E0, E1: energies (sums of |sample| over one frame) below which a frame is silent, or
// quiet enough to be unvoiced when it has nNoisyCrossings or more zero crossings.
// *pStatus = 2 when the buffer cannot be locked.
void InitFindEditPoint(double dSilenceEnergy, double dQuietEnergy, int nMaxJump, int nFrame,
                       int nTuneRange, int nWeakCrossings, int nDecimation, unsigned nFineTuning,
                       int nA, int nB, int nC, int nNoisyCrossings, const FilterCoef* pTable,
                       unsigned* pStatus);
// Unlocks and deletes the decimated buffer.
void FreeFindEditPoint();

// The channel the search reads (not owned) and the number of samples it can deliver from
// its position 0 (file length less the channel's start).
void InitSetAnalysis(CAudioChannel* pChannel, long nAvailable);

// Frame length F (the cut is searched over F/4 samples each way) and the landing search
// range (R/400 samples each way).
void InitZcrs(unsigned nFrame, unsigned nLandingRange);

// The search. nJump: the wanted jump in samples (negative: back, repeat audio). nX1: the
// wanted cut. *pCutOffset: where to cut relative to x1; *pJumpMade: the jump made from the
// cut, 0 when it would be below F/10 samples. A non-zero *pStatus on entry returns at once.
void FindEditPoint(int nJump, int nX1, int* pCutOffset, int* pJumpMade, unsigned* pStatus);

// Zero-crossing searches around x[nStart] (sign classes: 0 counts as positive). FindZcrs
// looks fewer than F/4 steps forward then backward at each distance; MatchZcrs looks
// fewer than R/400 steps for a crossing of direction *pDirection. *pOffset: the first
// sample after the crossing, relative to nStart; 0 (and *pDirection 0 for FindZcrs) when
// none is found. Only samples inside the window last read by FindEditPoint (or, for direct
// calls, inside any window set with set_ZcrsWindow) are looked at.
void FindZcrs(int nStart, int* pDirection, int* pOffset, const int* x);
void MatchZcrs(int nStart, const int* pDirection, int* pOffset, const int* x);
// Valid indices of x for the zero-crossing searches: nLow .. nHigh - 1.
void set_ZcrsWindow(int nLow, int nHigh);

// Edits counted since InitFindEditPoint, for diagnostics.
struct EditCounts {
    int nNoJump;
    int nVoiced;
    int nUnvoiced;
};
EditCounts GetEditCounts();
// The pseudo-period the next unvoiced edit switches away from.
unsigned GetPseudoPeriod();
