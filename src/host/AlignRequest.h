// One alignment as a workstation asks for it, and what comes back.
//
// An AlignRequest names the Guide and the Dub files, the spans of them to align, where
// they sit on the timeline, how the lead-in is trimmed, which aligner runs, the user's
// waypoints and protected stretches, and how the outputs are named. An AlignResult holds
// the status and the words for it, the timing warning, every candidate's distance, the
// regions that were aligned, where the Aligned audio sits on the Guide's timeline, and
// the files written. Times are in seconds of the files unless said otherwise.
#pragma once

#include "align/TASPresets.h"
#include "host/RegionFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mirrin_host {

struct SyncPoint {
    double dGuide = 0.0;
    double dDub = 0.0;
};

struct TimeRange {
    double dStart = 0.0;
    double dEnd = -1.0; // -1: to the end of the file
};

enum AlignerChoice { kAlignerBoth = -1, kAlignerItwp = 0, kAlignerOrvo = 1 };

// The alternative aligner's beam as the host sets it. Too narrow a beam prunes the right
// path on takes whose pauses were lengthened or shortened, and the search loses its place
// for seconds (on such speech takes from about 5000 down); the aligner's own 10000 is close
// to that edge, 30000 keeps a wide margin at about a third more time per alignment and gives
// the same paths on takes that follow the Guide.
const float kHostOrvoBeam = 30000.0f;

struct AlignRequest {
    std::string strGuide;
    std::string strDub;
    std::string strOutFolder;  // where the Aligned files go; made when missing
    std::string strPathOut;    // the warping path's file, or empty for none
    std::string strOutputName; // base name of the outputs; empty: the Dub's own
    TASPreset nPreset = kTASPresetNormalFlexibility;
    bool bAutoPreset = true; // try every candidate and keep the closest path
    TimeRange guideRange, dubRange;
    double dGuideAt = 0.0, dDubAt = 0.0; // timeline seconds of each file's first sample
    bool bKeepLeadIn = false;            // align from the range starts as given
    bool bPad = true;          // pad the Aligned audio with silence to line up with the Guide file
    bool bMonoFiles = false;   // one mono file per channel instead of one interleaved file
    bool bOverwrite = false;   // an existing output may be replaced
    bool bKeepTail = false;    // keep the Dub after the line, as the plug-in hands it over
    std::string strViewOut;    // a PNG of the main view after the alignment, or empty
    std::string strMapOut;     // the time map as CSV (Guide and Dub file seconds), or empty
    std::string strCompareOut; // Guide left, Aligned right, for a quick listen, or empty
    double dViewScale = 1.0;   // device pixels per view pixel of that picture
    int nAligner = kAlignerBoth;
    std::vector<SyncPoint> waypoints; // sorted by Guide second
    std::vector<TimeRange> protectedSpans;
    bool bAutoWaypoints = false;
    float fOrvoBeam = kHostOrvoBeam;
    // Told what the job is doing, step by step, for a verbose log; may be empty.
    std::function<void(const std::string&)> fnNarrate;

    // True when something holds only for the alternative aligner.
    bool HasConstraints() const
    {
        return !waypoints.empty() || !protectedSpans.empty() || bAutoWaypoints;
    }
};

// One signal as the host hands it over.
struct RegionPlan {
    SourceInfo info;
    long nFirst = 0;       // first sample of the file in the region
    long nCount = 0;       // samples in the region
    long nFirstSound = -1; // where the lead-in search heard the first sound, -1 if nowhere
    int64_t nTimeline = 0; // timeline sample of the region's first sample
    std::string strFile;   // the file handed over: the source itself or a region file
};

// One candidate of the automatic choice.
struct CandidateTrial {
    TASPreset nPreset;
    bool bOrvo; // the alternative aligner (its results do not depend on the preset)
    int nStatus;
    double dDistance;
};

struct AlignResult {
    int nStatus = 0;
    // The request itself cannot be carried out as given (a range outside a file, a waypoint
    // outside the aligned audio): the message says why, and nothing was written.
    bool bRequestRefused = false;
    std::string strMessage;     // why it failed, in plain words; may be empty with a status
    std::string strWarning;     // the timing warning, or empty
    std::string strTailWarning; // Dub sound left out after the line, or empty
    // The plug-in's own alert, when it showed one: the first of the run.
    bool bAlertShown = false;
    std::string strAlertTitle, strAlertText;
    std::vector<std::string> alignedFiles;
    std::string strPathFile;
    std::string strViewFile;
    std::string strMapFile;
    std::string strCompareFile;
    TASPreset nPreset = kTASPresetNormalFlexibility;
    bool bOrvo = false;
    bool bOrvoTried = false;          // the alternative aligner ran, alone or as a candidate
    std::vector<SyncPoint> waypoints; // those handed to the aligner, in seconds of the files
    double dDistance = -1.0;
    double dDistanceRatio = -1.0;
    std::vector<CandidateTrial> trials;
    int64_t nStart = 0; // the Aligned audio on the Guide's timeline, in samples
    int64_t nEnd = 0;
    long nAlignedLength = 0;
    long nPad = 0;
    int nSampleRate = 0;
    int nChannels = 0;
    long nEdits = 0;
    RegionPlan guide, dub;
    bool bRegionsKnown = false;
};

} // namespace mirrin_host
