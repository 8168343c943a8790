/*
 * Drives the filter bank through one run. Start checks the parameters, fixes the stage rates and
 * frame length, allocates the state, levels and padding frame, then designs the filter; any
 * failure calls Stop. The analysis methods always hand FrameFilter a full frame, zero-padding
 * short ones in m_Frame. Delay lines and envelopes carry over between frames, so frames must come
 * in signal order.
 */
#include "analysis/FrameAnalyser.h"

#include "audiofile/AudioFile.h"
#include "datafiles/FiltFile.h"

#include <algorithm>
#include <new>

// Defaults are set here so GetParameters is meaningful before Start.
CFrameAnalyser::CFrameAnalyser() : m_bStarted(false), m_StageRates{0, 0, 0, 0, 0}, m_nFrameLength(0)
{
    DefaultFilterParameters(&m_Params);
}

CFrameAnalyser::~CFrameAnalyser()
{
    Stop();
}

void CFrameAnalyser::Stop()
{
    FreeFilterMemory(&m_State);
    if (m_pLevels && m_pLevels->IsLocked())
        m_pLevels->Unlock();
    m_pLevels.reset();
    m_bStarted = false;
}

int CFrameAnalyser::Start(int nSampleRate)
{
    // Clearing first releases an earlier run and leaves a failed Start stopped.
    Stop();
    DefaultFilterParameters(&m_Params);
    m_Params.nSampleRate = nSampleRate;
    int nStatus;
    // The rate is checked before anything is allocated.
    if ((nStatus = CheckFilterParameters(&m_Params)) != 0)
        return nStatus;
    ::GetStageRates(nSampleRate, m_Params.nBandCount, m_StageRates);
    m_nFrameLength = ::GetFrameLength(nSampleRate);
    if ((nStatus = AllocFilterMemory(m_Params.nBandCount, m_Params.nFilterOrder, &m_State)) != 0) {
        Stop();
        return nStatus;
    }
    m_pLevels.reset(new (std::nothrow) int2Vector(0, m_Params.nBandCount));
    if (!m_pLevels || !m_pLevels->Lock()) {
        Stop();
        return kStatusNoMemory;
    }
    try {
        // assign can throw bad_alloc, which is turned into 2031.
        m_Frame.assign(static_cast<size_t>(m_nFrameLength), 0);
    } catch (const std::bad_alloc&) {
        Stop();
        return kStatusNoMemory;
    }
    // Needs the tables allocated above.
    nStatus = SetupFilter(
        m_Params.nBandCount, m_Params.nFilterOrder, m_Params.nLowEdge, m_Params.nHighEdge,
        m_Params.nEnvelopeHz, m_StageRates, m_State.pLowPassNum.get(), m_State.pHighPassNum.get(),
        m_State.pRecursion.get(), m_State.pEnvelopeCoeff.get(), m_State.pLevelOffset.get());
    if (nStatus != 0) {
        Stop();
        return nStatus;
    }
    // Set only once every step has succeeded.
    m_bStarted = true;
    return 0;
}

int CFrameAnalyser::AnalyseFrame(const int* pSamples, int nCount, int* pLevels)
{
    MIRRIN_ASSERT(m_bStarted);
    MIRRIN_ASSERT(nCount >= 0 && nCount <= m_nFrameLength);
    const int* pFrame = pSamples;
    // A full frame is filtered in place. A short one is copied and zero-filled: at 44100 Hz, 100
    // samples get 341 zeros.
    if (nCount < m_nFrameLength) {
        std::copy(pSamples, pSamples + nCount, m_Frame.begin());
        std::fill(m_Frame.begin() + nCount, m_Frame.end(), 0);
        pFrame = m_Frame.data();
    }
    int nStatus =
        FrameFilter(pFrame, m_nFrameLength, m_pLevels.get(), &m_State, GetNormaliseScale(24));
    if (nStatus != 0)
        return nStatus;
    for (int b = 0; b < m_Params.nBandCount; ++b)
        pLevels[b] = (*m_pLevels)[b];
    return 0;
}

int CFrameAnalyser::OpenWrite(CFilterFile* pOut)
{
    return pOut->OpenReadWrite(nullptr, kFilterBands, GetNormaliseddBRange(),
                               GetNormaliseddBRange());
}

int CFrameAnalyser::AnalyseSamples(const int* pSamples, long nCount, CFilterFile* pOut)
{
    MIRRIN_ASSERT(m_bStarted);
    int levels[kFilterBands];
    int nStatus;
    // 1000 samples at 44100 Hz give frames at 0, 441 and 882, the last with n = 118.
    for (long nPos = 0; nPos < nCount; nPos += m_nFrameLength) {
        int n = static_cast<int>(std::min<long>(m_nFrameLength, nCount - nPos));
        if ((nStatus = AnalyseFrame(pSamples + nPos, n, levels)) != 0)
            return nStatus;
        if ((nStatus = pOut->WriteFrames(-1, 1, levels)) != 0)
            return nStatus;
    }
    return 0;
}

int CFrameAnalyser::AnalyseChannel(const CAudioFile& file, int nChannel, CFilterFile* pOut)
{
    MIRRIN_ASSERT(m_bStarted);
    int levels[kFilterBands];
    int nStatus;
    for (long nPos = 0; nPos < file.GetSamples(); nPos += m_nFrameLength) {
        int nWanted = static_cast<int>(std::min<long>(m_nFrameLength, file.GetSamples() - nPos));
        int nRead = 0;
        // Samples land directly in m_Frame, so FrameFilter is called here without AnalyseFrame.
        if ((nStatus = file.Read(nChannel, nPos, nWanted, m_Frame.data(), &nRead, false)) != 0)
            return nStatus;
        // Never trust a reader to stay within what was asked for.
        nRead = std::max(0, std::min(nRead, nWanted));
        // Zero-fills after a short read as well as after the final partial frame.
        std::fill(m_Frame.begin() + nRead, m_Frame.end(), 0);
        if ((nStatus = FrameFilter(m_Frame.data(), m_nFrameLength, m_pLevels.get(), &m_State,
                                   GetNormaliseScale(24))) != 0)
            return nStatus;
        // kFilterBands matches the default band count of 4.
        for (int b = 0; b < kFilterBands; ++b)
            levels[b] = (*m_pLevels)[b];
        if ((nStatus = pOut->WriteFrames(-1, 1, levels)) != 0)
            return nStatus;
    }
    return 0;
}
