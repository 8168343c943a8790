// The host side's handling of the user's files before the plug-in sees them: what a file
// holds, where its speech starts, and the region files that a workstation would hand over
// (the selected span only, in the one sample format of the session).
#pragma once

#include <string>
#include <vector>

namespace mirrin_host {

struct SourceInfo {
    int nSampleRate = 0;
    int nChannels = 0;
    int nRangeBits = 0; // the integer scale the reader delivers (8, 16, 24 or 32 bits)
    int nBytesPerSample = 0;
    int nEncoding = 0;
    long nSamples = 0;
};

// 0, or the reader's status (3004 not WAVE, 3008 missing, 3012 unsupported, ...).
int ReadSourceInfo(const std::string& strPath, SourceInfo* pInfo);

// The first sound of channel 0 in [nFirst, nEnd) as a sample position of the file, or -1
// when nothing stands out. Status 0 or the read failure.
int FindFirstSoundSample(const std::string& strPath, long nFirst, long nEnd, long* pSample);

// Writes samples [nFirst, nFirst + nCount) of the first nChannels channels into a new
// WAVE file at strTarget. nTargetBits 0 keeps the source's integer scale (8, 16, 24 or 32
// bits); 24 rescales to the 24-bit scale. Status 0, or the failure (the target is removed).
int WriteRegionFile(const std::string& strSource, const SourceInfo& info, long nFirst, long nCount,
                    int nChannels, int nTargetBits, const std::string& strTarget);

// Writes nPad samples of silence and then the whole of each mono source as one channel of
// a 24-bit file at strTarget (sources of unequal length are cut to the shortest). Status 0
// or the failure (the target is removed).
// nKeep >= 0 keeps only the first nKeep samples of the sources, the last nFadeOut of them
// fading out linearly.
int WritePaddedInterleaved(const std::vector<std::string>& sources, long nPad,
                           const std::string& strTarget, long nKeep = -1, long nFadeOut = 0);

// A stereo 24-bit file for listening: the Guide's first channel on the left, from its
// first sample, and on the right nPad samples of silence, then the first nKeep samples of
// the mono strAligned (its last nFadeOut fading out), so that both share one timeline.
int WriteCompareFile(const std::string& strGuide, const SourceInfo& guide,
                     const std::string& strAligned, long nPad, long nKeep, long nFadeOut,
                     const std::string& strTarget);

// The mean of the mono sources, sample by sample, on the sources' own scale (cut to the
// shortest). Status 0 or the read failure.
int ReadMonoMix(const std::vector<std::string>& sources, std::vector<float>* pMix);

} // namespace mirrin_host
