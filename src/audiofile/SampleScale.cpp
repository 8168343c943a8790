#include "audiofile/SampleScale.h"

#include "audiofile/AudioFile.h"

#include <algorithm>

int GetReadScaleBits(const CAudioFile& file)
{
    return file.GetRangeBits() >= 24 ? file.GetRangeBits() : file.GetSampleBits();
}

void RescaleSamples(int* pSamples, int nCount, int nFromBits, int nToBits)
{
    const int nShift = nToBits - nFromBits;
    const long long nMax = (1LL << (nToBits - 1)) - 1;
    const long long nMin = -nMax - 1;
    for (int i = 0; i < nCount; ++i) {
        long long n = pSamples[i];
        n = nShift >= 0 ? n * (1LL << nShift) : n >> -nShift;
        pSamples[i] = static_cast<int>(std::min(std::max(n, nMin), nMax));
    }
}
