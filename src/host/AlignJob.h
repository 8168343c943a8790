// One alignment job from files to files, as a workstation runs it around the plug-in.
//
// The job reads what the files hold, plans the regions (ranges, lead-in trimming,
// constraints), hands each region to the plug-in in the session's one sample format,
// analyses the Dub and then the Guide, chooses among the candidate aligners, renders
// the Aligned audio, measures the path for the timing warning, and writes the outputs
// all or nothing. It prints nothing: progress goes to the progress object, alerts to the
// installed alert sink, and everything else into the result. The engines keep module
// state, so one job runs at a time per process, on one thread.
#pragma once

#include "host/AlignRequest.h"
#include "host/HostAnalysis.h"

#include <string>
#include <vector>

namespace mirrin_host {

// The path's distance as a fraction of what a path that lost its place scores on the
// same pair (PathDistance::Ratio). On the quality material, takes followed within a
// frame or two measure 0.15 to 0.23, takes where the search lost its place for a second
// or more 0.3 to 0.7; two takes in different voices differ more in their levels, but
// the ratio stays put where the plain distance does not.
const double kSuspectRatio = 0.3;

// The base name of a request's outputs: its output name, or the Dub's file name without
// its extension.
std::string OutputBaseName(const AlignRequest& request);

// Runs the job and fills *pResult. Returns pResult->nStatus.
int RunAlignJob(const AlignRequest& request, AlignResult* pResult);

// The candidate the automatic choice keeps: the successful one with the smallest
// distance, the first of equals; null when none succeeded.
const CandidateTrial* ChooseCandidate(const std::vector<CandidateTrial>& trials);

// The timing warning for a measured path, or empty when the path looks right. Its advice
// does not suggest the alternative aligner when that made the path.
std::string TimingWarning(const PathDistance& measure, bool bOrvoUsed);

} // namespace mirrin_host
