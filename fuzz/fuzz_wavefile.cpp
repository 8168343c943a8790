// CWaveFile as the host's regions reach it: open any bytes, then read every channel in both
// sample widths and at a stride, its overview, and every cue, label and host region.
// A bad file must give a status; nothing may crash, hang or allocate beyond the file's size.
#include "audiofile/WaveFile.h"

#include "FuzzInput.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Enough to cross the multi-channel cache window and a block boundary on small inputs.
constexpr int kBlock = 4096;

void ReadChannel(const CWaveFile& wave, int nChannel, long nSamples)
{
    static std::vector<int> ints(kBlock);
    static std::vector<short> shorts(2 * kBlock);
    for (long nStart = 0; nStart < nSamples; nStart += kBlock) {
        int nRead = 0;
        wave.Read(nChannel, nStart, kBlock, ints.data(), &nRead, false);
        wave.Read(nChannel, nStart, kBlock, shorts.data(), &nRead, false);
    }
    int nRead = 0;
    // A stride read, as the plots do. (Reading backwards is not offered: an assertion.)
    wave.ReadWave(nChannel, 0, 2, kBlock, shorts.data(), &nRead, false);
    // Positions the file does not have.
    wave.Read(nChannel, -1, 16, ints.data(), &nRead, false);
    wave.Read(nChannel, nSamples + 1, 16, ints.data(), &nRead, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string strFile = CFuzzFolder::Get().Write("input.wav", pData, nSize);
    CWaveFile wave(nullptr);
    if (wave.OpenRead(CFileName(strFile)) != 0)
        return 0;
    const long nSamples = wave.GetSamples();
    const int nChannels = wave.GetNumberOfChannels();
    for (int c = 0; c < nChannels; ++c)
        ReadChannel(wave, c, nSamples);

    std::vector<int> pairs(64);
    int nPairs = 0;
    wave.ReadOverview(0, 0, 32, pairs.data(), &nPairs, false);

    const int nRegions = wave.GetRegionCount();
    size_t nText = 0;
    for (int i = 0; i < nRegions; ++i) {
        const CAudioFile::Region& region = wave.GetRegion(i);
        nText += region.m_strLabel.size() + region.m_strNote.size();
    }
    if (nRegions > 0) {
        CAudioFile::Region found;
        wave.GetRegion(wave.GetRegion(nRegions - 1).m_strLabel.c_str(), &found);
    }
    for (int i = 0; i < wave.GetPTRegionCount(); ++i) {
        PTRegion region;
        wave.GetPTRegion(i, &region);
        nText += region.m_strName.size();
    }
    // The texts are cut to what the file held.
    if (nText > 2 * nSize + 16)
        __builtin_trap();
    wave.Close(false);
    return 0;
}
