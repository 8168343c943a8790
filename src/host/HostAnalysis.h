// Measures the command-line host takes on its own, outside the plug-in's engine:
// where speech starts in a file (to set each region's lead-in), and how well a warping
// path matches two level sequences (to choose between presets).
#pragma once

#include <cstddef>
#include <vector>

namespace mirrin_host {

// Seconds from the start of the samples to the first sound: the first 10 ms frame
// whose hum-free energy stands clearly above the file's own noise floor and stays there
// for most of the next frames. Returns -1 when nothing stands out (silence, or noise
// alone). Samples are on any scale; only ratios matter.
double FindFirstSound(const float* pSamples, size_t nSamples, int nSampleRate);

// Where the command line ends the Aligned audio, and what it leaves out.
struct TailPlan {
    long nKeep = 0;             // samples kept from the start
    long nFadeOut = 0;          // the last samples kept fade out over this many
    long nSoundAfter = 0;       // samples of sound in what is left out
    long nFirstSoundAfter = -1; // where that sound starts, or -1 when there is none
};

// The line ends at nLineEnd (the Guide region's end). The Dub's own decay after it is kept
// until its sound stops (at most dMaxDecaySeconds), with a fade-out of dFadeSeconds where
// it is cut; sound further on (a second reading, a long tail) is left out and measured.
// Sound is told from silence by the same floor as the first sound.
TailPlan PlanTail(const float* pSamples, size_t nSamples, int nSampleRate, long nLineEnd,
                  double dMaxDecaySeconds, double dFadeSeconds);

// Levels of one signal: nFrames frames of nBands band levels, frame-major.
struct LevelSequence {
    int nBands = 0;
    std::vector<int> levels;
    int Frames() const { return nBands > 0 ? static_cast<int>(levels.size()) / nBands : 0; }
    int At(int nFrame, int nBand) const
    {
        return levels[static_cast<size_t>(nFrame) * nBands + nBand];
    }
};

struct PathDistance {
    double dDistance = -1.0; // mean absolute level difference; < 0 when nothing was compared
    int nFramesCompared = 0;
    // The same measure with every Dub frame moved 0.3 s either way: what a path that has
    // lost its place scores on this pair. Two takes in different voices differ more than
    // two takes in one voice, so it is the ratio that tells whether the path is right.
    double dMisplaced = -1.0;
    double Ratio() const
    {
        return dDistance >= 0.0 && dMisplaced > 0.0 ? dDistance / dMisplaced : -1.0;
    }
};

// A distance between a Guide and a Dub along a warping path that does not depend on
// any preset's own costs: over the Guide's speaking frames, the mean absolute
// difference of the band levels between the Guide frame and the Dub frame the path
// assigns, after offsetting each Dub band by the difference of the two signals'
// median levels in that band. Path entry k belongs to Guide frame k + 1 and names the
// Dub frame |entry| (both counted from 0 within the aligned regions); entries of -1
// (end marker) and 0x7FFFFFFF (no frame) are skipped.
PathDistance MeasurePathDistance(const LevelSequence& guide, const LevelSequence& dub,
                                 const std::vector<int>& path);

} // namespace mirrin_host
