/*
 * Writes the edited Dub: each segment of each input channel is read in chunks, scaled by a gain
 * and appended to the matching output channel, with joins blended by a linear crossfade. Audio is
 * staged in each output channel's own sample window. AudioWrite blends a segment's head into the
 * staged tail and flushes full windows, each flush keeping the last K = EnqMaxCrossFadeLen samples
 * so the next join can reach them. WriteSegment is called once per segment in output order, and
 * CloseWriteSegment must follow the last one to write what is still staged.
 */
#include "timemod/TMAudioWrite.h"

#include "audiofile/AudioFile.h"
#include "foundation/Assert.h"
#include "timemod/TMAudio.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

CTMAudioWrite::CTMAudioWrite(CTMAudio* pTM, long nCrossfadeLength)
    : m_nCrossfade(static_cast<int>(nCrossfadeLength)),
      m_nHalf(static_cast<int>(nCrossfadeLength / 2)), m_bFirstSegment(true),
      m_nChannels(pTM->GetNumberOfOutputChannels()), m_nCapacity(0)
{
    m_Buffers.resize(m_nChannels, nullptr);
    m_Fill.assign(m_nChannels, 0);
    m_Written.assign(m_nChannels, 0);
    for (int ch = 0; ch < m_nChannels; ++ch) {
        CAudioChannel* pOut = pTM->GetOutputChannel(ch);
        // A freshly attached channel's window starts at position 0, so this is the
        // buffer's first element.
        m_Buffers[ch] = pOut->Sample(pOut->GetPosition());
        MIRRIN_ASSERT(m_Buffers[ch] != nullptr);
        const int nCapacity = pOut->GetCapacity();
        // The smallest window of all the output channels sets the chunk and flush size, so every
        // channel's window can take a whole chunk.
        m_nCapacity = ch == 0 ? nCapacity : std::min(m_nCapacity, nCapacity);
    }
}

long CTMAudioWrite::EnqMaxCrossFadeLen(long nSampleRate)
{
    // K grows in whole steps of 48 kHz: 44100 Hz gives 44100/48000 = 0, raised to 1, so 512; 96000
    // Hz gives 1024; 192000 Hz gives 2048.
    return 512 * std::max(1L, nSampleRate / 48000);
}

int CTMAudioWrite::WriteSegment(CTMAudio* pTM, long nStart, long nLength, float fGain,
                                long nCrossfade, bool bLast, long nSampleRate)
{
    int nStatus = 0;
    for (int ch = 0; ch < m_nChannels && nStatus == 0; ++ch) {
        if (nStart < 0)
            continue;
        long s;
        long n;
        bool bBlend = false;
        // First segment: reading runs half a crossfade past its end, so the staged tail holds what
        // the next join blends. With a crossfade, reading starts half early and takes X more, so
        // the overlap is centred on the join. Without one, the half already written past the
        // previous segment stands in for this one's first half.
        if (m_bFirstSegment) {
            s = nStart;
            n = nLength + m_nHalf;
        } else if (nCrossfade) {
            s = nStart - m_nHalf;
            n = nLength + m_nCrossfade;
            bBlend = true;
        } else {
            s = nStart + m_nHalf;
            n = nLength;
        }
        // Example: nOrig 10000, s 8000, m_nHalf 256 gives n = 1744, so reading stops at 9744.
        if (bLast) {
            const long nOrig = pTM->GetOrigLength(ch);
            if (nStart + nLength < nOrig)
                n = nOrig - s - m_nHalf;
            else
                n -= m_nHalf;
        }
        // n shrinks by the clipped amount, so the range still ends where it did: s = -100, n = 600
        // becomes s = 0, n = 500.
        if (s < 0) {
            n += s;
            s = 0;
        }
        if (n <= 0)
            continue;

        CAudioChannel* pIn = pTM->GetInputChannel(ch);
        CAudioChannel* pOut = pTM->GetOutputChannel(ch);
        bool bFirstChunk = true;
        while (n > 0 && nStatus == 0) {
            const int m = static_cast<int>(std::min<long>(n, m_nCapacity));
            const int nGot = pIn->Read(s, m);
            int* pSamples = nGot > 0 ? pIn->Sample(s) : nullptr;
            // A failed read or a missing window ends this channel's loop without setting an error.
            if (pSamples == nullptr)
                break;
            if (fGain != 1.0f)
                for (int i = 0; i < nGot; ++i)
                    pSamples[i] = static_cast<int>(static_cast<float>(pSamples[i]) * fGain);
            // Only the first chunk of a crossfade segment blends; later chunks are appended
            // plainly.
            nStatus = AudioWrite(ch, pOut, nGot, pSamples, bBlend && bFirstChunk,
                                 static_cast<int>(nSampleRate));
            bFirstChunk = false;
            s += nGot;
            n -= nGot;
        }
        // A file-position status is not passed on, and the next channel still runs.
        if (nStatus == kStatusFilePosition)
            nStatus = 0;
    }
    m_bFirstSegment = false;
    return nStatus;
}

int CTMAudioWrite::AudioWrite(int nChannel, CAudioChannel* pOut, long nCount, int* pSamples,
                              int nCrossfade, int nSampleRate)
{
    int nFill = m_Fill[nChannel];
    int* b = m_Buffers[nChannel];
    const int nHold = static_cast<int>(EnqMaxCrossFadeLen(nSampleRate));
    MIRRIN_ASSERT(m_nCapacity > nHold);

    const int nRangeBits = pOut->GetRangeBits();
    // Blended samples are clipped to the output's symmetric range: 16 bits gives 2^15 = 32768, so
    // -32767..32767.
    const int64_t nFull = nRangeBits > 0 ? (INT64_C(1) << (std::min(nRangeBits, 32) - 1)) : 1;
    const int64_t nClipHigh = nFull - 1;
    const int64_t nClipLow = 1 - nFull;

    const int* in = pSamples;
    long nLeft = nCount;
    int xl = 0;
    // Example: X = 512, 300 staged, 2000 new: xl = 300, 212 new samples are skipped, 1788 remain
    // and all 300 blend. Blending overwrites the last xl staged samples in place, so nFill does
    // not grow for them.
    if (nCrossfade) {
        xl = static_cast<int>(
            std::min<long>({nLeft, static_cast<long>(nFill), static_cast<long>(m_nCrossfade)}));
        xl &= ~1;
        // Fewer staged samples than a whole crossfade: the overlap shrinks to what is
        // staged and stays centred, so the first X - xl new samples are dropped.
        const long nSkip = std::min<long>(m_nCrossfade - xl, nLeft);
        in += nSkip;
        nLeft -= nSkip;
        xl = static_cast<int>(std::min<long>(xl, nLeft));
    }
    MIRRIN_ASSERT((nFill - xl) >= 0);

    // The new audio fades in from 1/(xl+1) to xl/(xl+1) while the staged audio fades out.
    int* pOld = b + (nFill - xl);
    const int64_t nDivisor = xl + 1;
    // The weights always sum to xl + 1, and the 64-bit products cannot overflow before the
    // division.
    for (int i = 0; i < xl; ++i) {
        int64_t v =
            (static_cast<int64_t>(in[i]) * (i + 1) + static_cast<int64_t>(pOld[i]) * (xl - i)) /
            nDivisor;
        v = std::min(std::max(v, nClipLow), nClipHigh);
        pOld[i] = static_cast<int>(v);
    }
    in += xl;
    nLeft -= xl;

    // Staging: flush all but the last K samples whenever the buffer is full (also before
    // copying, for a buffer that is full already).
    int nStatus = 0;
    auto Flush = [&]() -> int {
        // Example: window 8192, K 512: 7680 samples are appended and the last 512 are moved to the
        // front. Since xl never exceeds nFill, this is all a later crossfade can reach.
        const int nOut = m_nCapacity - nHold;
        int nWritten = 0;
        int nResult = pOut->AppendWrite(b, nOut, &nWritten);
        // A short write counts as a failure, and the staged samples and nFill are left as they
        // were.
        if (nResult == 0 && nWritten < nOut)
            nResult = kStatusFileWrite;
        if (nResult != 0)
            return nResult;
        m_Written[nChannel] += nOut;
        std::memmove(b, b + nOut, sizeof(int) * nHold);
        nFill = nHold;
        return 0;
    };
    if (nFill >= m_nCapacity)
        nStatus = Flush();
    while (nStatus == 0 && nLeft > 0) {
        const int nCopy = static_cast<int>(std::min<long>(nLeft, m_nCapacity - nFill));
        std::memcpy(b + nFill, in, sizeof(int) * nCopy);
        nFill += nCopy;
        in += nCopy;
        nLeft -= nCopy;
        if (nFill >= m_nCapacity)
            nStatus = Flush();
    }
    m_Fill[nChannel] = nFill;
    return nStatus;
}

int CTMAudioWrite::CloseWriteSegment(CTMAudio* pTM)
{
    for (int ch = 0; ch < m_nChannels; ++ch) {
        // Writes everything still staged, including the K samples each flush held back. The first
        // failure returns at once, leaving later channels staged.
        if (m_Fill[ch] <= 0)
            continue;
        int nWritten = 0;
        int nStatus = pTM->GetOutputChannel(ch)->AppendWrite(m_Buffers[ch], m_Fill[ch], &nWritten);
        if (nStatus == 0 && nWritten < m_Fill[ch])
            nStatus = kStatusFileWrite;
        if (nStatus != 0)
            return nStatus;
        m_Written[ch] += m_Fill[ch];
        m_Fill[ch] = 0;
    }
    return 0;
}
