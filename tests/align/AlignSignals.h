// Band-level sequences for the alignment tests: speech-like syllables and pauses, warped
// copies with known frame mappings, and a helper that runs the whole driver on them.
#pragma once

#include "align/Align.h"
#include "datafiles/FiltFile.h"
#include "datafiles/PathFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace align_test {

typedef std::array<int, 4> Frame;
typedef std::vector<Frame> Frames;

// Syllable-like bursts: a rise and fall over 8..25 frames with a little jitter, louder in
// the low bands, separated by pauses of 3..15 frames at the noise floor. The first syllable
// starts at frame 0 so that the signal is found at once.
inline Frames MakeSpeech(int nFrames, unsigned nSeed)
{
    std::mt19937 rng(nSeed);
    std::uniform_int_distribution<int> syllable(8, 25);
    std::uniform_int_distribution<int> pause(3, 15);
    std::uniform_int_distribution<int> peak(70, 110);
    std::uniform_int_distribution<int> jitter(-4, 4);
    std::uniform_int_distribution<int> noise(18, 24);
    Frames frames;
    bool bVoice = true;
    while (static_cast<int>(frames.size()) < nFrames) {
        if (bVoice) {
            int n = syllable(rng);
            int peaks[4];
            for (int b = 0; b < 4; ++b)
                peaks[b] = peak(rng) - 8 * b;
            for (int k = 0; k < n; ++k) {
                double dShape = std::sin(3.14159265 * (k + 0.5) / n);
                Frame f;
                for (int b = 0; b < 4; ++b)
                    f[b] = std::clamp(20 + static_cast<int>((peaks[b] - 20) * dShape) + jitter(rng),
                                      1, 144);
                frames.push_back(f);
            }
        } else {
            int n = pause(rng);
            for (int k = 0; k < n; ++k) {
                Frame f;
                for (int b = 0; b < 4; ++b)
                    f[b] = noise(rng);
                frames.push_back(f);
            }
        }
        bVoice = !bVoice;
    }
    frames.resize(nFrames);
    return frames;
}

// A Dub made of Guide frames: pSource[k] is the Guide frame (from 0) that Dub frame k copies.
// Every nRepeatEvery-th Guide frame is copied twice, every nDropEvery-th left out (0: never).
inline Frames Warp(const Frames& guide, int nRepeatEvery, int nDropEvery, std::vector<int>* pSource)
{
    Frames dub;
    pSource->clear();
    for (int g = 0; g < static_cast<int>(guide.size()); ++g) {
        if (nDropEvery > 0 && g % nDropEvery == nDropEvery - 1)
            continue;
        int nCopies = nRepeatEvery > 0 && g % nRepeatEvery == nRepeatEvery - 1 ? 2 : 1;
        for (int c = 0; c < nCopies; ++c) {
            dub.push_back(guide[g]);
            pSource->push_back(g);
        }
    }
    return dub;
}

inline void WriteFilter(CFilterFile* pFile, const Frames& frames, int nBands = 4)
{
    pFile->OpenMemory(0, nBands, 144, 144);
    std::vector<int> values;
    for (const Frame& f : frames)
        for (int b = 0; b < nBands; ++b)
            values.push_back(f[b]);
    if (!frames.empty())
        pFile->WriteFrames(0, static_cast<int>(frames.size()), values.data());
}

struct AlignResult {
    int nStatus = -1;
    std::vector<int> entries; // every path entry, end marker included
};

// Runs InitAlign and Align on the two sequences with a preset.
inline AlignResult RunAlign(const Frames& guide, const Frames& dub, int nPreset)
{
    CFilterFile guideFile(48000), dubFile(48000);
    WriteFilter(&guideFile, guide);
    WriteFilter(&dubFile, dub);
    CPathFile path(12000);
    path.OpenReadWrite(nullptr, 4);
    InitAlign(&guideFile, &dubFile, nullptr, nullptr, nullptr, &path, nullptr, nullptr, nullptr,
              nullptr, nullptr);
    AlignResult result;
    result.nStatus = Align(nPreset, 44100, 0, 0, 0, 0);
    result.entries.resize(path.GetEntries());
    if (!result.entries.empty())
        path.Read(0, path.GetEntries(), result.entries.data());
    InitAlign(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr);
    return result;
}

} // namespace align_test
