// tasorvo.h - front end of the alternative aligner: turns the interleaved filter frames of the
// Guide and the Dub into prepared frame records (levels, running signal and noise levels, classes),
// trims leading background, runs dtwcore::COrvo in chunks with progress and cancel, and writes the
// path.
//
// Frames are 10 ms; levels 1..144. Path entries written: -1..-G0 for the trimmed Guide lead-in,
// then for each Guide frame the 1-based Dub frame (negated where the Dub frame is background), then
// the rest of the Dub at normal speed, then the end marker -1. Used by one thread.
#pragma once

#include "align/orvo/Orvo.h"
#include "foundation/Status.h"

#include <string>
#include <vector>

struct TAS_parameter_block;
class int2Vector;
class CPathFile;
class CPitchFile;
class CTransientFile;
class COrvoWaypoints;
class COrvoAlignedRegions;

// The whole alignment. filterBuffer holds both signals' frames (Guide channel 1, Dub channel 2) as
// addressed by fb_index for `bands` bands per frame. pOut must be present; the pitch files, the
// transient file, the waypoints and the regions may be null. *pStatus receives 0 or a status.
void align_using_orvo(TAS_parameter_block* pb, unsigned int sampleRate, int bands, int dubFrames,
                      int guideFrames, int2Vector* filterBuffer, CPathFile* path,
                      const CPitchFile* guidePitch, const CPitchFile* dubPitch,
                      const CTransientFile* transients, float transientSensitivity,
                      unsigned int* out, COrvoWaypoints* waypoints, COrvoAlignedRegions* regions,
                      unsigned int* status);

// Signal preparation, exposed for the waypoint generator and for tests.

// Copies channel 1 (Guide) or 2 (Dub) of the buffer into the records: band levels of the first
// min(bands, 4) bands and their mean over nCompared bands; flags and pitch cleared.
int CopyFilteredSignal(int2Vector* pBuffer, int nChannel, int nFrames, int nBands, int nCompared,
                       dtwcore::orvo_signal* pSignal);
// Pitch field from a pitch file: frequency where voicing exceeds 0.4, else 0.
void CopyPitchSignal(const CPitchFile* pPitch, int nFrames, dtwcore::orvo_signal* pSignal);

// Locks Dub frames at transients of strength >= max(4, (1 - sensitivity / 100) * 45); a locked
// frame inside sustained sound with voice nearby also locks the two frames either side.
void LockTransients(dtwcore::orvo_signal* pDub, int nDubFrames, const CTransientFile* pTransients,
                    float fSensitivity);

// Two bins of a 198-bin level histogram: low, the first bin from 1 where the cumulative count
// reaches p1 % of total; high, the first later bin where it exceeds p2 %. -1 where not found.
void ProcessHistogram(const int* pHist, float fP1, float fP2, int nTotal, int* pLow, int* pHigh);

// Running signal level ("siglev") and noise level of one band (nBand 0..3) or of the mean (nBand
// -1).
void stage2a_proc(dtwcore::orvo_signal* pSignal, int nFrames, int nBand, const CPitchFile* pPitch);

// Per frame: bands whose noise level plus margin exceeds the level, plus 1 without pitch.
void AnalyzeNoise(const dtwcore::orvo_signal* pSignal, int nFrames, int nBands,
                  const int* pNoiseMargin, int* pCounts);
// Flags (count >= threshold), each interior flag replaced by the majority of itself and its
// neighbours.
void MedianFilter(const int* pCounts, int nFrames, int nThreshold, int* pFlags);
// Classes from background flags (1 = background) with run length nRun. 0, or 2611 for bad
// arguments.
int AnalyzeSignalType(dtwcore::orvo_signal* pSignal, int nFrames, const int* pFlags, int nRun);

// Diagnostic text table of the records, written into the debug folder (mirrin-debug in the
// temporary folder) as <name>.txt; nothing reads it. 0, or 2713 when it cannot be written.
int DumpStage2(const dtwcore::orvo_signal* pSignal, int nFrames, const char* pName);
// The debug folder, created when missing; empty when it cannot be made.
std::string GetOrvoDebugFolder();

// The onset: the first frame at which nRun active frames in a row have been seen (a frame is active
// when at least two of its bands exceed their noise level by the margin); -1 when there is none.
int FindLeadIn(const dtwcore::orvo_signal* pSignal, int nFrames, int nBands, const float* pMargins,
               int nRun);
