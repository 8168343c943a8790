// PATHIO.h - writing the path out of the search.
//
// Every surviving slot carries its own recent path (its history row). A column is written
// as soon as the lowest and the highest active slots agree on it; a long quiet stretch or a
// full column ring forces a decision for the best slot. The path vector (indices 0..24000)
// receives, from element 1, one value per Guide frame from the second: the Dub frame less one
// (frames counted from 1), or the frame itself once the last Dub frame is reached (status
// 2813, which ends the search early); -1 ends the path and element 0 receives its index.
// The module holds one instance and is used by one thread.
#pragma once

#include "align/ZipState.h"
#include "foundation/Status.h"

class int2Vector;

const int kPathVectorHigh = 24000;

void init_DumpPath(int nDubFrames);
void init_prnsil(int nRun, int nSpare, unsigned char nOption);
void init_psub2(int nRing);
// Resets the emitter before a search: position 1; nStartFrame stands for the frames already
// passed before the first Guide column.
void set_DumpPath(int nStartFrame);

// Writes one path value (or the end marker for -1) and lowers *pPending by one.
int DumpPath(int nValue, int* pPending, int2Vector* pPath);

// Best slot of the window: the lowest cost, ties to the higher slot.
int iloscr(const zip_state* pState);

// Writes the columns on which the lowest and highest active slots agree; forces a decision
// when nothing could be written and the column ring is full.
int psub1(zip_state* pState, int2Vector* pPath);

// Commits a long quiet hold of the lowest active slot when the highest one has run far ahead.
int prnsil(zip_state* pState, int2Vector* pPath);

// Commits the best slot: writes its pending columns before the current one and drops every
// other slot of the window.
int selpth(zip_state* pState, int2Vector* pPath);

// After the last Guide frame: the best slot writes every pending column, then the end marker.
int psub2(zip_state* pState, int2Vector* pPath);

// Unused helpers kept with the module: clear a vector; fill the path with -1 or 0.
void izero(int2Vector* pVector);
void ZeroDumpPath(int2Vector* pPath, bool bMinusOne);
