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
    if (nToBits >= 2 && nToBits <= 32 && nShift >= -31 && nShift <= nToBits - 1) {
        // The same values in 32-bit arithmetic, one branch-free loop per direction, which the
        // compiler can vectorise. Upwards, exactly the inputs beyond the target's limits shifted
        // down would leave the target's range (the shift is at most the target's bits less one,
        // so its lowest value shifted down and up again is itself).
        const int nHi = static_cast<int>(nMax);
        const int nLo = static_cast<int>(nMin);
        if (nShift >= 0) {
            const int nInHi = nHi >> nShift;
            const int nInLo = nLo >> nShift;
            for (int i = 0; i < nCount; ++i) {
                const int n = pSamples[i];
                const int nUp = static_cast<int>(static_cast<unsigned int>(n) << nShift);
                pSamples[i] = n > nInHi ? nHi : (n < nInLo ? nLo : nUp);
            }
        } else {
            for (int i = 0; i < nCount; ++i)
                pSamples[i] = std::min(std::max(pSamples[i] >> -nShift, nLo), nHi);
        }
        return;
    }
    for (int i = 0; i < nCount; ++i) {
        long long n = pSamples[i];
        n = nShift >= 0 ? n * (1LL << nShift) : n >> -nShift;
        pSamples[i] = static_cast<int>(std::min(std::max(n, nMin), nMax));
    }
}
