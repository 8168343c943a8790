// The waveform area of the main view: which traces are shown, over which regions, and
// where the view stands in time.
//
// The graph zone shows the Guide and the Aligned traces in an upper panel and the Dub
// trace in a lower one. It does not own the filter files or the path it shows; the
// process controller does, and hands them over whenever it has analysed or aligned
// (CMirrinView::SetFilterPlot). The zone keeps its own copy of the Guide's and the Dub's
// region record (in filter frames, 100 per second) because the user may drag a trace or
// a selection edge; the process controller reads them back (GetWaveform) before it
// aligns, so what the user sees selected is what gets aligned.
//
// This file holds the zone's state only; drawing and mouse tracking are added on top of
// it. Used by one thread (the host's).
#pragma once

#include "audiofile/AudioFile.h"

class CFilterFile;
class CPathFile;
class CProtectedAreaMarkers;
class CUpdateContext;

// The traces of the graph.
enum GraphTrace { gtGuide = 0, gtDub = 1, gtAligned = 2 };

// The filter band plotted by the traces, 1..4.
typedef int FrequencyBand;

// One step of the zoom: the visible seconds, the major tick of the time axis in seconds
// and the axis label format.
struct TimeRange {
    double m_dSeconds;
    double m_dTick;
    const char* m_pFormat;
};

enum { kTimeRangeCount = 11, kDefaultTimeRange = 7 };
extern const TimeRange TimeRanges[kTimeRangeCount];

class CGraphZone {
public:
    CGraphZone();
    CGraphZone(const CGraphZone&) = delete;
    CGraphZone& operator=(const CGraphZone&) = delete;

    // The Guide and Dub buttons: true while the Guide panel is selected (the Guide button
    // down). The main view's analyse mode is this flag: the next region the host has
    // analysed becomes the Guide when it is set.
    bool GetSelectedPanel() const { return m_bGuideSelected; }
    void SetSelectedPanel(CUpdateContext* pContext, bool bGuide);

    // Attaches the Guide (trace gtGuide) or the Dub (any other trace) to a filter file over
    // pRegion (frames). pFile may be null (a test trace over the region's length). bChanged
    // is the trace's flag of change since the last alignment. With bReposition the view
    // moves to one hundredth of the visible span before the earlier selection start.
    void AddWaveform(CUpdateContext* pContext, GraphTrace nTrace, const MAudioRegion* pRegion,
                     const CFilterFile* pFile, int nBand, bool bChanged, bool bReposition);
    // Attaches the Aligned trace: the path read against the Dub filter file, drawn over
    // pRegion, with the protected areas flagged; nFirst and nCount give the Dub window.
    void AddWaveform(CUpdateContext* pContext, const CPathFile* pPath, const CFilterFile* pDub,
                     const MAudioRegion* pRegion, int nBand, const CProtectedAreaMarkers* pMarkers,
                     long nFirst, long nCount);
    void DetachAligned(CUpdateContext* pContext);
    void DetachWaveform(GraphTrace nTrace);

    // True when the trace is attached.
    bool HasTrace(GraphTrace nTrace) const;
    // Copies the trace's current region (after any drag by the user) into *pRegion. The
    // Aligned trace's region is its display region. False, leaving *pRegion alone, when the
    // trace is not attached.
    bool GetWaveform(GraphTrace nTrace, MAudioRegion* pRegion) const;
    // The filter file a trace reads (the Dub filter file for the Aligned trace); null
    // when not attached.
    const CFilterFile* GetTraceFile(GraphTrace nTrace) const;
    const CPathFile* GetAlignedPath() const { return m_pAlignedPath; }
    const CProtectedAreaMarkers* GetAlignedMarkers() const { return m_pAlignedMarkers; }
    long GetAlignedFirst() const { return m_nAlignedFirst; }
    long GetAlignedCount() const { return m_nAlignedCount; }

    // The flags of change of the Guide and the Dub (the Aligned trace has none).
    void SetChange(GraphTrace nTrace, bool bChanged);
    bool GetChange(GraphTrace nTrace) const;

    // What a finished drag does to a trace, in frames. The selection edge (start or end)
    // moves by dFrames, not below 0; the trace is marked changed.
    void MoveSelectionEdge(GraphTrace nTrace, bool bStartEdge, double dFrames);
    // The whole trace moves in time by dFrames (a drag of the Dub body), its start kept
    // within the data extent; the trace is marked changed.
    void MoveTrace(GraphTrace nTrace, double dFrames);

    // The frame at the left edge of the view.
    double GetTraceStart() const { return m_dTraceStart; }
    void SetTraceStart(double dFrame) { m_dTraceStart = dFrame < 0.0 ? 0.0 : dFrame; }

    // Frames per second of the traces (the filter files' frame rate) and a second rate.
    void SetSampleRate(long nDataRate, double dRate);
    long GetDataRate() const { return m_nDataRate; }

    void SetBand(CUpdateContext* pContext, FrequencyBand nBand);
    FrequencyBand GetBand() const { return m_nBand; }

    // The zoom step, limited to 0..10; the visible span follows it.
    void SetTimeRange(CUpdateContext* pContext, int nIndex);
    void StepTimeRange(CUpdateContext* pContext, int nDelta);
    int GetTimeRange() const { return m_nTimeRange; }
    // Visible span in frames.
    double GetVisibleSpan() const;

    // The union of the Guide and Dub regions widened by one second on each side, in
    // frames; the start is never below 0.
    double GetExtentStart() const { return m_dExtentStart; }
    double GetExtentEnd() const { return m_dExtentEnd; }

private:
    void ComputeExtent();
    MAudioRegion* RegionOf(GraphTrace nTrace);
    const MAudioRegion* RegionOf(GraphTrace nTrace) const;

    bool m_bGuideSelected;

    // Guide and Dub traces.
    const CFilterFile* m_pGuideFile;
    const CFilterFile* m_pDubFile;
    bool m_bGuideAttached;
    bool m_bDubAttached;
    MAudioRegion m_GuideRegion;
    MAudioRegion m_DubRegion;
    bool m_bGuideChanged;
    bool m_bDubChanged;

    // Aligned trace.
    bool m_bAlignedAttached;
    const CPathFile* m_pAlignedPath;
    const CFilterFile* m_pAlignedDub;
    const CProtectedAreaMarkers* m_pAlignedMarkers;
    MAudioRegion m_AlignedRegion;
    long m_nAlignedFirst;
    long m_nAlignedCount;

    long m_nDataRate;
    double m_dSecondRate;
    FrequencyBand m_nBand;
    double m_dExtentStart;
    double m_dExtentEnd;
    double m_dTraceStart;
    int m_nTimeRange;
};
