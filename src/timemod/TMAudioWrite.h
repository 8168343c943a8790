// The segment writer: copies runs of the Dub onto the output channels and joins them with
// short linear crossfades.
//
// Every segment is written with half a crossfade (H = X/2 samples) of extra audio at its
// end, so that the next segment can either continue exactly (reading from its start + H)
// or overlap by one whole crossfade X, centred on the join, and blend the two linearly.
// Samples are staged in each output channel's own buffer; whenever the buffer fills, all
// but the last K samples go to the file, so a later crossfade can still change the last K.
// K = EnqMaxCrossFadeLen(R) >= X.
//
// Units: samples. Positions given to WriteSegment are input channel positions (selection
// start + n in the file). Used by one thread; nothing is allocated per segment or sample.
#pragma once

#include "foundation/Status.h"
#include <vector>

class CTMAudio;
class CAudioChannel;

class CTMAudioWrite {
public:
    // Binds the writer to the output channels that pTM holds now.
    CTMAudioWrite(CTMAudio* pTM, long nCrossfadeLength);
    CTMAudioWrite(const CTMAudioWrite&) = delete;
    CTMAudioWrite& operator=(const CTMAudioWrite&) = delete;

    // Writes input [nStart, nStart + nLength) (plus the half-crossfade extension) of every
    // channel. bCrossfade blends its beginning with the staged end of the previous
    // segment; bLast ends the output exactly at the segment's end (or H samples before the
    // end of the input when the segment stops short of it). A negative start writes
    // nothing. A read that delivers nothing ends a channel's part silently.
    int WriteSegment(CTMAudio* pTM, long nStart, long nLength, float fGain, long nCrossfade,
                     bool bLast, long nSampleRate);

    // Stages nCount samples of one channel, crossfading their beginning when asked.
    int AudioWrite(int nChannel, CAudioChannel* pOut, long nCount, int* pSamples, int nCrossfade,
                   int nSampleRate);

    // Writes what is staged in every channel.
    int CloseWriteSegment(CTMAudio* pTM);

    // Hold-back length K = 512 * max(1, R / 48000): 512 up to 48 kHz, 1024 at 96 kHz,
    // 2048 at 192 kHz.
    static long EnqMaxCrossFadeLen(long nSampleRate);

    int GetCrossfadeLength() const { return m_nCrossfade; }
    // Samples staged and not yet written, and samples written, for one channel.
    int GetFill(int nChannel) const { return m_Fill[nChannel]; }
    int GetWritten(int nChannel) const { return m_Written[nChannel]; }

private:
    int m_nCrossfade; // X
    int m_nHalf;      // H = X / 2
    bool m_bFirstSegment;
    int m_nChannels;
    std::vector<int*> m_Buffers; // each output channel's own buffer
    int m_nCapacity;             // smallest buffer among the output channels
    std::vector<int> m_Fill;
    std::vector<int> m_Written;
};
