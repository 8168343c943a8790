// CFrameAnalyser: one analysis run of the filter bank, with its state released on
// destruction. It performs the region analysis frame by frame: frames of R/100 samples, the
// last one padded with zeros, so a signal of n samples gives ceil(n / F) frames.
//
//   CFrameAnalyser analyser;
//   if ((nStatus = analyser.Start(nSampleRate)) != 0) return nStatus;   // 2730..2733, 2031
//   analyser.AnalyseSamples(pSamples, nCount, &filterFile);              // or AnalyseChannel
//
// The filter file must be open for writing with GetBands() == 4 (OpenWrite below does this).
// Used by one thread; nothing is allocated per frame.
#pragma once

#include "analysis/ASFilter.h"

#include <memory>
#include <vector>

class CAudioFile;
class CFilterFile;

class CFrameAnalyser {
public:
    CFrameAnalyser();
    ~CFrameAnalyser();
    CFrameAnalyser(const CFrameAnalyser&) = delete;
    CFrameAnalyser& operator=(const CFrameAnalyser&) = delete;

    // Default parameters at this rate, parameter check, state and set-up. Any earlier run is
    // discarded. Status: 0, 2730..2733 for a rate the bank cannot analyse, 2031.
    int Start(int nSampleRate);
    // Releases the state (also done by the destructor and by the next Start).
    void Stop();

    bool IsStarted() const { return m_bStarted; }
    int GetSampleRate() const { return m_Params.nSampleRate; }
    // Samples per frame, R / 100.
    int GetFrameLength() const { return m_nFrameLength; }
    const metric_parameter_block& GetParameters() const { return m_Params; }
    const int* GetStageRates() const { return m_StageRates; }
    fad_data_block& GetState() { return m_State; }

    // Analyses one frame of nCount samples (0..frame length; fewer are padded with zeros) and
    // writes its four levels to pLevels[0..3].
    int AnalyseFrame(const int* pSamples, int nCount, int* pLevels);

    // Opens pOut in memory for this analysis: 4 bands, both dB ranges 144.
    static int OpenWrite(CFilterFile* pOut);

    // Analyses nCount samples and appends their frames to pOut.
    int AnalyseSamples(const int* pSamples, long nCount, CFilterFile* pOut);
    // Analyses channel nChannel of a whole audio file, reading one frame at a time, and
    // appends the frames to pOut. A read that delivers fewer samples than asked is padded
    // with zeros, as the last frame is.
    int AnalyseChannel(const CAudioFile& file, int nChannel, CFilterFile* pOut);

private:
    bool m_bStarted;
    metric_parameter_block m_Params;
    int m_StageRates[kFilterBands + 1];
    int m_nFrameLength;
    fad_data_block m_State;
    std::unique_ptr<int2Vector> m_pLevels;
    std::vector<int> m_Frame; // one frame, for padding
};
