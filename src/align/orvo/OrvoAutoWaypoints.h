// OrvoAutoWaypoints.h - automatic waypoints: voiced blocks of both recordings are matched by a
// shortest-path search and waypoints are placed at the starts and ends of matched blocks.
//
// Starts and lengths are in samples for TasAutoWaypoints and in frames (10 ms) elsewhere; the
// waypoints added are raw frames from the start of each analysed range. Used by one thread.
#pragma once

#include "align/TASPresets.h"
#include "foundation/Status.h"

class CAudioFile;
class CFileName;
class COrvoWaypoints;
struct GuideMap;

// Loads the preset into the program's settings block; when its waypoint flag is set, generates
// waypoints from the files, guide map and waypoint list registered by InitAlign. Frame positions.
int AlignWaypoints(TASPreset nPreset, unsigned nSampleRate, int nGuideStart, int nGuideEnd,
                   int nDubStart, int nDubEnd);

// Opens both files (2040 when either cannot be opened), converts the frame values to samples and
// calls TasAutoWaypoints.
int TasGenerateWaypoints(TAS_parameter_block* pb, CFileName* pDub, CFileName* pGuide, int nDubStart,
                         int nGuideStart, int nDubLength, int nGuideLength,
                         const GuideMap* pGuideMap, COrvoWaypoints* pWaypoints);
int TasGenerateWaypoints(TAS_parameter_block* pb, const CAudioFile* pDub, const CAudioFile* pGuide,
                         int nDubStart, int nGuideStart, int nDubLength, int nGuideLength,
                         const GuideMap* pGuideMap, COrvoWaypoints* pWaypoints);

// Clears the list and adds the waypoints found. 0, or the classification status.
int TasAutoWaypoints(TAS_parameter_block* pb, const CAudioFile* pDub, const CAudioFile* pGuide,
                     long nDubStart, long nGuideStart, long nDubLength, long nGuideLength,
                     const GuideMap* pGuideMap, COrvoWaypoints* pWaypoints);

// The waypoints for given voiced blocks and starting offset (the last steps of TasAutoWaypoints):
// matches the blocks and adds start and end waypoints within the shift limits.
void PlaceBlockWaypoints(const class CVoiceBlocks* pGuideBlocks,
                         const class CVoiceBlocks* pDubBlocks, int nOffset, int nShiftLimit,
                         int nUpperShiftLimit, COrvoWaypoints* pWaypoints);
