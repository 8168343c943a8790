// Listening: plays one mono stretch of samples through the default output device with
// PortAudio, and tells where playback stands.
//
// The samples are copied when playback starts; PortAudio's callback reads them on its own
// thread and only advances an atomic position, which the caller polls (GetPosition) to
// move a play cursor. With no output device Open returns kStatusSystemError once and
// the player stays silent. Only the window app links this library. Owned and driven by
// one thread (the caller's); the callback touches nothing but the copied samples and the
// position.
#pragma once

#include "foundation/Status.h"

#include <atomic>
#include <string>
#include <vector>

class CAudioPlayer {
public:
    CAudioPlayer();
    // Stops playback and releases PortAudio.
    ~CAudioPlayer();
    CAudioPlayer(const CAudioPlayer&) = delete;
    CAudioPlayer& operator=(const CAudioPlayer&) = delete;

    // Initialises PortAudio and looks for an output device: 0, or kStatusSystemError.
    int Open();
    bool IsAvailable() const { return m_bAvailable; }

    // Plays samples (full scale +-1) at nSampleRate from their start; a playback that is
    // running is stopped first. 0, or kStatusSystemError.
    int Play(std::vector<float> samples, int nSampleRate);
    void Stop();
    bool IsPlaying() const;
    // Samples played since the start of the stretch.
    long GetPosition() const { return m_nPosition.load(); }

    // The output callback's work: fills nFrames samples (silence after the end) and
    // returns true when the stretch has ended. Called on PortAudio's thread.
    bool Fill(float* pOut, unsigned long nFrames);

private:
    bool m_bInitialised;
    bool m_bAvailable;
    void* m_pStream;
    std::vector<float> m_Samples;
    std::atomic<long> m_nPosition;
    std::atomic<bool> m_bFinished;
};
