/*
 * Plays one mono buffer of float samples through PortAudio's default output device. Open
 * initialises the library once and records whether a default output device exists, which Play
 * requires. Play stops any stream still running, takes the samples and starts a one-channel stream
 * whose callback calls Fill on the audio thread. Fill and the host thread share the atomic
 * position and finished flag. They also share the sample buffer, which Play replaces only after
 * Stop has closed the previous stream.
 */
#include "platform/audio/AudioPlayer.h"

#include <portaudio.h>

#include <algorithm>
#include <cstring>

CAudioPlayer::CAudioPlayer()
    : m_bInitialised(false), m_bAvailable(false), m_pStream(nullptr), m_nPosition(0),
      m_bFinished(true)
{}

CAudioPlayer::~CAudioPlayer()
{
    // The stream is closed before the library is terminated.
    Stop();
    if (m_bInitialised)
        Pa_Terminate();
}

int CAudioPlayer::Open()
{
    if (!m_bInitialised) {
        if (Pa_Initialize() != paNoError)
            return kStatusSystemError;
        m_bInitialised = true;
    }
    m_bAvailable = Pa_GetDefaultOutputDevice() != paNoDevice;
    return m_bAvailable ? 0 : kStatusSystemError;
}

namespace {

int PlayerCallback(const void* /*pInput*/, void* pOutput, unsigned long nFrames,
                   const PaStreamCallbackTimeInfo* /*pTime*/, PaStreamCallbackFlags /*nFlags*/,
                   void* pUser)
{
    return static_cast<CAudioPlayer*>(pUser)->Fill(static_cast<float*>(pOutput), nFrames)
               ? paComplete
               : paContinue;
}

} // namespace

bool CAudioPlayer::Fill(float* pOut, unsigned long nFrames)
{
    const long nPosition = m_nPosition.load();
    const long nTotal = static_cast<long>(m_Samples.size());
    // For example, 1000 samples at position 900 with a 256-frame request copy 100, zero the other
    // 156 and move to 1000. Reaching the end returns true, which the callback turns into
    // paComplete.
    const long nCopy = std::max(0L, std::min<long>(static_cast<long>(nFrames), nTotal - nPosition));
    if (nCopy > 0)
        std::memcpy(pOut, m_Samples.data() + nPosition, nCopy * sizeof(float));
    std::fill(pOut + nCopy, pOut + nFrames, 0.0f);
    m_nPosition.store(nPosition + nCopy);
    if (nPosition + nCopy >= nTotal) {
        m_bFinished.store(true);
        return true;
    }
    return false;
}

int CAudioPlayer::Play(std::vector<float> samples, int nSampleRate)
{
    Stop();
    if (!m_bAvailable)
        return kStatusSystemError;
    m_Samples = std::move(samples);
    m_nPosition.store(0);
    m_bFinished.store(false);
    PaStream* pStream = nullptr;
    if (Pa_OpenDefaultStream(&pStream, 0, 1, paFloat32, nSampleRate, paFramesPerBufferUnspecified,
                             &PlayerCallback, this) != paNoError)
        return kStatusSystemError;
    if (Pa_StartStream(pStream) != paNoError) {
        Pa_CloseStream(pStream);
        return kStatusSystemError;
    }
    m_pStream = pStream;
    return 0;
}

void CAudioPlayer::Stop()
{
    if (!m_pStream)
        return;
    PaStream* pStream = static_cast<PaStream*>(m_pStream);
    Pa_StopStream(pStream);
    Pa_CloseStream(pStream);
    m_pStream = nullptr;
    m_bFinished.store(true);
}

bool CAudioPlayer::IsPlaying() const
{
    return m_pStream != nullptr && !m_bFinished.load();
}
