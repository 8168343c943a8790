// Region planning: which span of each file is handed to the plug-in, where its lead-in
// starts, and the user's waypoints and protected stretches as the aligner's frames.
//
// Frames are the plug-in's 10 ms analysis frames counted from the region's first sample;
// the aligner takes at most kMaxSelectedFrames of a signal. Used by one thread.
#pragma once

#include "align/Align.h"
#include "host/AlignRequest.h"

#include <string>

namespace mirrin_host {

// What the lead-in keeps before the first sound.
const double kLeadInSeconds = 0.25;

// Seconds as the messages print them ("1.250").
std::string Seconds(double d);

// Turns the user's range into samples of the file. False with a message when the range
// does not lie inside the file.
bool ResolveRange(const char* pWhich, const TimeRange& range, const SourceInfo& info,
                  RegionPlan* pPlan, std::string* pError);

// Finds where the region's first sound is (nFirstSound -1 when nothing stands out).
// Status 0 or the read failure.
int FindRegionSound(const std::string& strPath, RegionPlan* pPlan);

// Each region starts a quarter second before its first sound. A Dub that has less than
// that before its speech gets all it has, and the Guide no more than the Dub. A region
// without a first sound, or with less lead-in than that, keeps its start.
void TrimLeadIns(RegionPlan* pGuide, RegionPlan* pDub);

// Samples per analysis frame, and the whole frames of a region the aligner takes.
int PlanFrameSamples(const RegionPlan& plan);
int RegionFrames(const RegionPlan& plan);

// The frame of the region that holds the file's second dSeconds; -1 outside the region.
int FrameOfSecond(const RegionPlan& plan, double dSeconds);
// The file's second at which frame nFrame of the region starts.
double SecondOfFrame(const RegionPlan& plan, int nFrame);
// "start-end s" of the frames the aligner takes.
std::string SpanText(const RegionPlan& plan);

// The largest number of Dub frames one step of the alternative aligner advances.
const int kOrvoMaxDubStep = 4;

// The request's waypoints and protected stretches as the aligner's frames, relative to the
// aligned regions (whose starts the ranges and lead-in trimming moved). False with a
// message when one lies outside the regions or two waypoints fall in one frame.
bool ConvertConstraints(const AlignRequest& request, const RegionPlan& guide, const RegionPlan& dub,
                        TAS_host_overrides* pOverrides, std::string* pError);

// The waypoints the generator finds at matching voiced blocks of the two region files,
// kept only while they increase on both axes. Returns the generator's status.
int AddAutomaticWaypoints(const RegionPlan& guide, const RegionPlan& dub,
                          TAS_host_overrides* pOverrides);

} // namespace mirrin_host
