// The path stepper: walks the warping path and reports the runs of unchanged Dub audio
// and the jumps between them.
//
// Path entries are Dub frame numbers counted from 1, one per 10 ms Guide frame; the
// stepper uses their absolute value, and a negative entry marks a silent Dub frame. The
// last two entries (the end marker among them) are never read. An entry of 0x7FFFFFFF
// (no Dub frame for that Guide frame) holds the current frame.
//
// This module holds one instance of its state (`tmod`: mode, path, next entry index;
// `nextf`: current frame, start of the current run), written only by SetTM_Mode and
// StartNextFrame and advanced by the stepping calls; used by one thread, one run at a time.
#pragma once

#include "foundation/Status.h"

class CPathFile;

enum {
    kTMModePath = 2, // follow a warping path
};

// A negative ratio selects path mode: stores the path, resets the entry index and returns
// 2. A missing path sets *pStatus to 121. Other ratios are not offered and return 0.
int SetTM_Mode(float fRatio, CPathFile* pPath, int* pStatus);
int GetTimeModMode();

// Resets the entry index and both frame numbers to 0.
void StartNextFrame(unsigned nOrigFrames, unsigned nNewFrames, unsigned* pStatus);
// Does nothing.
void EndNextFrame(unsigned* pStatus);

// The next entry's absolute value, or -1 at the end (index >= entries - 2). A failed read
// sets *pStatus to 120 and returns -1.
int GetPathStep(unsigned* pStatus);

// The first Dub frame; -1 (with *pEnd set) when the path is already exhausted.
int FirstFrame(bool* pEnd, unsigned* pStatus);

// Advances to the frame after the next discontinuity and returns it. *pRunFrames: the
// frames of the run that ends there (counting both its first and last frame);
// *pJumpFrames: path step - 1 (-1 for a held frame, +1 for one skipped frame). At the end
// of the path *pEnd is set and the jump is -1.
int NextFrame(long* pRunFrames, int* pJumpFrames, bool* pEnd, unsigned* pStatus);

int CurrentFrameNo();
// Whether the entry that named the current frame marks it silent (entry <= 0).
bool IsCurrentFrameSilent();
