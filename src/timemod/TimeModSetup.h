// Entry to the time modification: opens the Dub copies and the new Aligned files named in
// a CTMAudio, edits along the warping path and releases everything again.
//
// The region is the Dub's audio region; only its selection start and end are used, as
// sample positions in the input files. On any failure the outputs are closed and removed
// from disk, so no partial Aligned file survives. Used by one thread.
#pragma once

#include "foundation/Status.h"
#include "timemod/TMODPATH.h"
#include "timemod/TimeMod1.h"

class CTMAudio;
class CPathFile;
struct MAudioRegion;

enum {
    kEditChannelCapacity = 16384 // samples per channel buffer
};

// fRatio is -1.0 (follow the path). Returns 0 or the first failure: 121 (no path), 2040,
// 117 (unsupported rate), 120 (path read), 2033 (cancelled), 3006 (short write) or a
// status of the file layer.
int TimeModEntry(CTMAudio* pTM, MAudioRegion* pRegion, float fRatio, CPathFile* pPath);
