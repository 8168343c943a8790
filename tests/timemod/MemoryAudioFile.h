// An audio file held in memory for the time-modification tests: channels of 32-bit
// samples, a settable range and rate, and an optional limit on the samples a write
// accepts (to provoke short writes).
#pragma once

#include "audiofile/AudioFile.h"

#include <algorithm>
#include <vector>

// Keeps each channel as a vector of ints that grows on write, reports itself as always open, and
// gives the range bits as the sample bits too.
class CMemoryAudioFile : public CAudioFile {
public:
    CMemoryAudioFile(int nChannels, int nRate, int nRangeBits)
        : m_Data(nChannels), m_nRate(nRate), m_nRangeBits(nRangeBits)
    {}

    // Tests fill input channels and read output channels back through this reference.
    std::vector<int>& Channel(int nChannel) { return m_Data[nChannel]; }

    // Every later write accepts at most nLimit samples in total (-1: no limit).
    void SetWriteLimit(long nLimit) { m_nWriteLimit = nLimit; }
    // Counts every Write call, including calls that the write limit cut short or to zero.
    int GetWriteCalls() const { return m_nWriteCalls; }

    int GetInformation(int* pBytes, int* pRate, int* pChannels) const override
    {
        if (pBytes)
            *pBytes = (m_nRangeBits + 7) / 8;
        if (pRate)
            *pRate = m_nRate;
        if (pChannels)
            *pChannels = static_cast<int>(m_Data.size());
        return 0;
    }
    bool IsOpen() const override { return true; }
    int GetSampleRate() const override { return m_nRate; }
    int GetNumberOfChannels() const override { return static_cast<int>(m_Data.size()); }
    int GetRangeBits() const override { return m_nRangeBits; }
    int GetSampleBits() const override { return m_nRangeBits; }

    int Read(int nChannel, long nStart, int nCount, int* pBuffer, int* pNumRead,
             bool) const override
    {
        const std::vector<int>& v = m_Data[nChannel];
        // Clamps the count to what lies past nStart: with 10 samples, start 8 and count 5, min(5,
        // 2) gives 2. A start past the end gives a negative difference, which max turns into 0.
        long nAvail = std::max(0L, std::min<long>(nCount, static_cast<long>(v.size()) - nStart));
        // A negative start reads nothing, even if the difference computed above is positive.
        if (nStart < 0)
            nAvail = 0;
        // When nothing is available, the copy uses the empty range at begin() rather than
        // iterators built from nStart.
        std::copy(v.begin() + (nAvail > 0 ? nStart : 0),
                  v.begin() + (nAvail > 0 ? nStart + nAvail : 0), pBuffer);
        *pNumRead = static_cast<int>(nAvail);
        return 0;
    }

    int Write(int nChannel, long nStart, int nCount, const int* pBuffer, int* pNumWritten) override
    {
        ++m_nWriteCalls;
        int n = nCount;
        // With a limit of 100 and a count of 150, only 100 are written and the limit drops to 0,
        // so later writes accept none. The short count in *pNumWritten is what the short-write
        // tests rely on.
        if (m_nWriteLimit >= 0) {
            n = static_cast<int>(std::min<long>(n, m_nWriteLimit));
            m_nWriteLimit -= n;
        }
        std::vector<int>& v = m_Data[nChannel];
        // Writing past the end first grows the channel, so any gap before nStart is filled with
        // zeros.
        if (static_cast<long>(v.size()) < nStart + n)
            v.resize(nStart + n, 0);
        std::copy(pBuffer, pBuffer + n, v.begin() + nStart);
        *pNumWritten = n;
        return 0;
    }

    // The length is that of the longest channel, since channels can be written to different
    // lengths.
    long GetSamples() const override
    {
        size_t n = 0;
        for (const auto& v : m_Data)
            n = std::max(n, v.size());
        return static_cast<long>(n);
    }

private:
    std::vector<std::vector<int>> m_Data;
    int m_nRate;
    int m_nRangeBits;
    // -1 means no limit; otherwise it is reduced by each write's accepted count.
    long m_nWriteLimit = -1;
    int m_nWriteCalls = 0;
};
