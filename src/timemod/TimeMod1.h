// The edit itself: follows the warping path, asks the edit-point search where to cut and
// how far to jump at each discontinuity, and hands each run of unchanged audio to the
// segment writer.
//
// Units: samples of the input files (positions from the selection start), frames of
// 10 ms (F = R/100 samples). The module holds one instance of its state (`timemod`: the
// crossfade length of the run and the tick source of the cancel checks), written only by
// TimeMod's set-up and set_TimeModTicks; used by one thread, one edit at a time.
#pragma once

#include "foundation/Status.h"
#include <cstdint>

class CTMAudio;

// The edit's fixed settings; TMParams is the one instance.
struct TimeModParams {
    double dUnused;
    double dSilenceLevel;     // mean |sample| (16-bit scale) below which a frame is silent
    double dQuietLevel;       // below which a frame with many crossings is unvoiced
    uint32_t nFineTuning;     // second, full-rate tuning pass (0: off)
    uint32_t nWeakCrossings;  // crossings above which a weakly periodic frame is unvoiced
    uint32_t nNoisyCrossings; // crossings from which a quiet frame is unvoiced
    uint32_t nCrossfade;      // crossfade length in tenths of a millisecond
};

extern const TimeModParams TMParams;

// Edits origLength samples of the inputs of pTM onto its outputs along the path set by
// SetTM_Mode (mode 2). newLength is not bounded in path mode. Returns 0, 117 (no
// low-pass table for the rate), 2033 (cancelled through AppProgress), or the status of
// the search, the writer or a path read. The caller closes (and on failure deletes) the
// outputs.
int TimeMod(CTMAudio* pTM, long nOrigLength, long nNewLength, unsigned nSampleRate, unsigned nMode,
            const TimeModParams* pParams);

// Crossfade length X of the current (or last) run, in samples.
int GetTimeModCrossfade();

// The 1/60 s tick counter that paces the cancel checks (every 30 ticks). Null restores
// the system's counter; tests install their own clock.
typedef unsigned long (*TimeModTickSource)();
void set_TimeModTicks(TimeModTickSource fnTicks);
