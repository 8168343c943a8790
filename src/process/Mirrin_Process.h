// The process controller: the one object that runs the work of a plug-in window.
//
// The host bridge makes one per window, together with the main view, and hands it the
// host's requests: analyse a region as the Guide or the Dub, report the estimated output
// length, render the Aligned audio, hand over the Aligned files. Three stages run in a
// fixed order, each to completion on the calling thread:
//   1. analysis: a region of a source file goes through the filter bank one 10 ms frame
//      at a time into a filter file held in memory; for the Dub, its first two channels
//      are also copied into 24-bit mono temporary WAVE files, whole frames long;
//   2. alignment: the selected frames of the Guide and the Dub are aligned into the path;
//   3. editing: the Dub copies are time-modified along the path into the Aligned files.
//
// Positions: an audio region is in samples on the host's timeline (start) and from the
// start (selection); a filter region is in filter frames (100 per second). One sample
// rate, that of the latest analysis, serves every conversion.
//
// Ownership: the controller owns the Guide signal, the Dub filter file, the path, the
// frame vector of a running analysis and every temporary file its names hold; a
// temporary file is deleted whenever its name is replaced or cleared and when the
// controller is destroyed, so nothing is left in the temporary folder.
//
// Every operation returns an integer status, 0 for success. Used by one thread.
#pragma once

#include "align/ProtectedAreas.h"
#include "analysis/ASFilter.h"
#include "audiofile/AudioFile.h"
#include "datafiles/FiltFile.h"
#include "datafiles/PathFile.h"
#include "foundation/FileIO.h"
#include "foundation/FrameRate.h"
#include "foundation/Status.h"
#include "foundation/Vectors.h"
#include "process/ProcessState.h"
#include "process/ProcessView.h"

#include <memory>

class CUpdateContext;

// The temporary files and filter files start with room for this much.
enum { kFilterFileCapacity = 48000, kPathFileCapacity = kMaxSelectedFrames };

// The Guide's analysis: the Guide filter file with its two region records.
class CGuideSignal : public CFilterFile {
public:
    CGuideSignal();
    ~CGuideSignal();

    MAudioRegion m_AudioRegion;  // samples
    MAudioRegion m_FilterRegion; // frames
    double m_dStartShift;        // frames the filter start moved at the last read-back
};

// The analysis parameters and the values derived from the sample rate.
struct FilterAnalysisParameters {
    metric_parameter_block m_Metric;
    int m_nStageRates[kFilterBands + 1];
    int m_nFrameLength; // samples per 10 ms frame
};

class CMirrinProcess {
public:
    CMirrinProcess();
    ~CMirrinProcess();
    CMirrinProcess(const CMirrinProcess&) = delete;
    CMirrinProcess& operator=(const CMirrinProcess&) = delete;

    // The main view (not owned), set by the host view right after both are made.
    void SetMainView(CProcessView* pView) { m_pMainView = pView; }
    CProcessView* GetMainView() const { return m_pMainView; }

    // Analyses the region as the Guide or the Dub, as the view's analyse mode says, and
    // sets the process state; after a Dub it renders at once (whose status is not passed
    // on). Returns the analysis status.
    int FilterAudioFile(CUpdateContext* pContext, CProcessView* pView, int nSampleRate,
                        const CFileName* pSource, const MAudioRegion* pRegion);
    // The analysis stage: the region of pSource into pOut, with the two regions set; for
    // the Dub, pCopy1 and pCopy2 receive the names of the channel copies (the second stays
    // empty for a mono source).
    int FilterFileData(CProcessView* pView, CUpdateContext* pContext, CFilterFile* pOut,
                       MAudioRegion* pAudioRegion, MAudioRegion* pFilterRegion, CFileName* pCopy1,
                       CFileName* pCopy2, const CFileName* pSource, const MAudioRegion* pRegion);
    // The alignment stage: the selections into the path.
    int AlignPath(CUpdateContext* pContext);
    // Aligns unless a valid path exists, then edits the Dub copies into new Aligned files.
    int MakeAligned(CUpdateContext* pContext, bool bShowProgress);

    // Samples of output the host should expect: twice the selected Dub length, or the
    // real Aligned length once there is one (or while the host asks for it).
    long GetEstimatedLength();
    // The host-timeline sample at which the Aligned audio belongs.
    long GetAlignedStartTime() const;
    long GetHandleLength() const { return 0; }

    // Region read-back from the graph: a drag of a trace in time moves the audio start by
    // as much, and the graph's selection becomes the audio selection.
    void GrabFilterRegions();
    void SelectedFilterToAudio();
    // Samples to frames and back, with the rate of the latest analysis.
    void AudioStartToFilterStart(int nSampleRate, const MAudioRegion* pAudio,
                                 const CFilterFile* pFile, MAudioRegion* pFilter) const;
    void FilterToAudio(const MAudioRegion* pFilter, const CFilterFile* pFile, double dShift,
                       MAudioRegion* pAudio) const;

    // The frame ranges handed to the aligner, measured from the earlier of the two filter
    // starts.
    static void GetAlignerFrameRanges(const MAudioRegion& guideFilter,
                                      const MAudioRegion& dubFilter, int* pGuideLead,
                                      int* pGuideEnd, int* pDubLead, int* pDubEnd);

    // Drops the Aligned output (psEdited becomes psAligned).
    void ClearEdited(CUpdateContext* pContext);
    // Drops the path and the Aligned output; the view sets the state.
    void ClearToFiltered();
    // Deletes the named file from disk and empties the name; 0.
    static int ClearAndDelete(CFileName* pName);
    // Clears the progress object before an alignment the user starts.
    void ResetProgress();

    // The host's flag: while set, the estimate is the real Aligned length.
    void SetUseAlignedLength(bool bUse) { m_bUseAlignedLength = bUse; }
    bool GetUseAlignedLength() const { return m_bUseAlignedLength; }
    long GetChangeCount() const { return m_nChangeCount; }
    long GetAlignedLength() const { return m_nAlignedLength; }
    int GetSampleRate() const { return m_nSampleRate; }
    double GetTraceStart() const { return m_dTraceStart; }

    // What the view and the host read.
    bool GuideHoldsFrames() const;
    bool DubHoldsFrames() const;
    const CGuideSignal* GetGuideSignal() const { return m_pGuide.get(); }
    const CFilterFile* GetDubFilter() const { return &m_DubFilter; }
    const CPathFile* GetPathFile() const { return &m_PathFile; }
    const CProtectedAreaMarkers* GetProtectedAreas() const { return &m_ProtectedAreas; }
    const MAudioRegion& GetDubAudioRegion() const { return m_DubAudioRegion; }
    const MAudioRegion& GetDubFilterRegion() const { return m_DubFilterRegion; }
    bool GetGuideChanged() const { return m_bGuideChanged; }
    bool GetDubChanged() const { return m_bDubChanged; }
    // Index 0 or 1.
    const CFileName& GetDubCopy(int nIndex) const { return m_DubFile[nIndex & 1]; }
    const CFileName& GetAlignedFile(int nIndex) const { return m_AlignedFile[nIndex & 1]; }

    // Statuses of the latest analysis and render, and how many times the Dub has been
    // edited, for a host that reports them.
    int GetLastAnalysisStatus() const { return m_nLastAnalysisStatus; }
    int GetLastRenderStatus() const { return m_nLastRenderStatus; }
    long GetEditCount() const { return m_nEditCount; }

private:
    ProcessState GetState() const;
    void SetState(CUpdateContext* pContext, ProcessState nState);
    void DropFailedAnalysis(CUpdateContext* pContext, CProcessView* pView, CFilterFile* pOut);
    int AnalyseFrames(CFilterFile* pOut, const CAudioFile* pSource, CAudioFile* pCopy1,
                      CAudioFile* pCopy2, fad_data_block* pState);
    int RunAligner();
    int RunEditor();

    CProcessView* m_pMainView;
    std::unique_ptr<CGuideSignal> m_pGuide;
    CFilterFile m_DubFilter;
    CPathFile m_PathFile;
    int m_nSampleRate;
    MAudioRegion m_DubAudioRegion;
    MAudioRegion m_DubFilterRegion;
    double m_dDubStartShift;
    bool m_bDubChanged;
    bool m_bGuideChanged;
    double m_dTraceStart;
    FilterAnalysisParameters m_FilterParams;
    std::unique_ptr<int2Vector> m_pFrameVector;
    long m_nFramesWritten;
    double m_dNormaliseScale;
    CFileName m_PathFileName;
    CFileName m_DubFile[2];
    CFileName m_AlignedFile[2];
    long m_nAlignedLength;
    CProtectedAreaMarkers m_ProtectedAreas;
    long m_nChangeCount;
    bool m_bUseAlignedLength;

    int m_nLastAnalysisStatus;
    int m_nLastRenderStatus;
    long m_nEditCount;
};
