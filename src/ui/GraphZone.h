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
// The zone draws each trace as an envelope of one filter band through a block cache
// (CPrePlotArray), the time axis above the traces, a level axis beside each panel and the
// scroll bar below. Positions are in frames; the zoom z is frames per pixel, and the left
// edge of the view (the trace start) always lies on a whole pixel so that scrolling never
// redraws a column differently. Mouse presses near a selection edge (within 2 pixels) drag
// that edge; elsewhere in the Dub panel they drag the Dub in time. Used by one thread (the
// host's).
#pragma once

#include "audiofile/AudioFile.h"
#include "platform/UpdateContext.h"
#include "ui/ImageCtrl.h"
#include "ui/PrePlot.h"
#include "ui/XYAxis.h"

#include <memory>
#include <string>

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

// Drag modes of the graph zone.
enum GraphDrag {
    gdNone = 0,
    gdGuideLeft = 1,
    gdGuideRight = 2,
    gdDubLeft = 3,
    gdDubRight = 4,
    gdDubBody = 5,
    gdScrollBar = 6
};

// A press this close to a selection edge (in pixels) drags the edge.
enum { kEdgeGrabPixels = 2 };
// Width of the scroll bar's thumb in pixels.
enum { kScrollThumbPixels = 25 };

class CGraphZone {
public:
    CGraphZone();
    ~CGraphZone();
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

    // Layout. The margins (top, left, bottom, right) place the plot inside the zone's
    // rectangle; the plot is split into the upper (Guide and Aligned) and the lower (Dub)
    // panel, with the time axis above, the level axes to the right and the scroll bar
    // below. Resize recomputes the panels, axes, scroll bar, vertical scales and zoom.
    void SetMargins(double dTop, double dLeft, double dBottom, double dRight);
    void Resize(CUpdateContext* pContext, const CViewRect& rect);
    const CViewRect& GetRect() const { return m_Rect; }
    const CViewRect& GetPlotRect() const { return m_PlotRect; }
    const CViewRect& GetUpperPanel() const { return m_UpperPanel; }
    const CViewRect& GetLowerPanel() const { return m_LowerPanel; }
    const CViewRect& GetScrollBarRect() const { return m_ScrollRect; }
    bool InZone(double dX, double dY) const { return m_Rect.Contains(dX, dY); }

    // Frames per pixel.
    double GetZoom() const;

    // The scroll model: positions 0..P over the extent less the visible span, one per
    // pixel of travel (at least 1), a page of one visible span.
    double GetScrollPositions() const { return m_dScrollPositions; }
    double GetScrollPage() const { return m_dScrollPage; }
    double GetScrollPosition() const { return m_dScrollPosition; }
    double ScrollToTrace(double dPosition) const;
    double TraceToScroll(double dFrame) const;
    void Scroll(CUpdateContext* pContext, double dPosition);
    // Moves the scroll position by dPages pages, within the bar's limits.
    void ChangePosition(CUpdateContext* pContext, double dPages);
    void AdjustScroll(CUpdateContext* pContext);
    // Moves the left edge to dFrame, by whole pixels from where it is (the lower pixel
    // when dFrame falls between two), not below 0.
    void TraceStart(CUpdateContext* pContext, double dFrame);
    // The pixel of the scroll bar's thumb.
    int GetThumbPixel() const;

    // Vertical scale of the upper and lower panel in percent (150 at construction).
    void SetYScale(CUpdateContext* pContext, long nUpperPercent, long nLowerPercent);
    long GetYScale(bool bUpper) const { return bUpper ? m_nUpperPercent : m_nLowerPercent; }
    // Steps an index 0..5 by direction, stopping at the ends.
    static int StepYScale(int nIndex, int nDirection);

    // The time code of the axis origin.
    void SetFrameRate(CUpdateContext* pContext, double dFramesPerSecond, bool bDropFrame);
    // The label of a time-axis value (seconds from the left edge): the range's format
    // from 1e-5 up, the time code of the left edge at the origin.
    std::string FormatTime(double dSeconds) const;

    // The view pixel of a trace's frame (region start + dFrame), and of its selection
    // edges.
    double FrameToPixel(GraphTrace nTrace, double dFrame) const;
    double GetSelectionEdgePixel(GraphTrace nTrace, bool bStartEdge) const;

    // Draws the panels, the traces, the selection edges, the axes, the scroll bar and the
    // zone's controls.
    void Update(CUpdateContext* pContext);

    // Mouse. A press the zone takes (a selection edge, the Dub body, the scroll bar or
    // one of its controls) returns true; *ppHelpTip then names the help text to show.
    bool LeftButtonDown(CUpdateContext* pContext, int nFlags, double dX, double dY,
                        const char** ppHelpTip);
    void MouseMove(CUpdateContext* pContext, int nFlags, double dX, double dY);
    void LeftButtonUp(CUpdateContext* pContext, int nFlags, double dX, double dY);
    int GetDragMode() const { return m_nDragMode; }

    // Listening: the trace pressed last (the Dub in the lower panel; in the upper panel the
    // Aligned trace when there is one, else the Guide, and the Guide with Shift held) and
    // the timeline frame under that press; -1 and 0 before any press on a trace.
    int GetPlayTrace() const { return m_nPlayTrace; }
    double GetPlayStartFrame() const { return m_dPlayStart; }
    // The play cursor in timeline frames, drawn over both panels; below 0 hides it.
    void SetPlayCursor(CUpdateContext* pContext, double dFrame);
    double GetPlayCursor() const { return m_dPlayCursor; }
    // The pointer over a point: a resize arrow near a selection edge that can be dragged, a
    // move hand over the Dub, the arrow elsewhere.
    KRL::CCursor::Shape AdjustCursor(double dX, double dY) const;
    // While locked, a press on a Guide edge only returns its help tip.
    void SetEditingLocked(bool bLocked) { m_bEditingLocked = bLocked; }

    CViewRect GetGuideButtonRect() const { return m_GuideButton.GetRect(); }
    CViewRect GetDubButtonRect() const { return m_DubButton.GetRect(); }
    CViewRect GetZoomPlusRect() const { return m_ZoomPlus.GetRect(); }
    CViewRect GetZoomMinusRect() const { return m_ZoomMinus.GetRect(); }
    CViewRect GetScrollLeftRect() const { return m_ScrollLeft.GetRect(); }
    CViewRect GetScrollRightRect() const { return m_ScrollRight.GetRect(); }

    CPrePlotArray* GetReader(GraphTrace nTrace);
    const XYAxis& GetTopAxis() const { return m_TopAxis; }
    const XYAxis& GetLevelAxis(bool bUpper) const { return bUpper ? m_UpperAxis : m_LowerAxis; }

private:
    void ComputeExtent();
    void ApplyZoom();
    void ApplyYScales();
    void LayoutAxes();
    void DrawPanel(CUpdateContext* pContext, const CViewRect& panel, bool bSelected);
    void FilterPlot(CUpdateContext* pContext, GraphTrace nTrace, const CViewRect& panel,
                    CComponentCode selected);
    void DrawSelectEdge(CUpdateContext* pContext, GraphTrace nTrace, const CViewRect& panel);
    void DrawScrollBar(CUpdateContext* pContext);
    void InvalidatePlot(CUpdateContext* pContext);
    const CViewRect& PanelOf(GraphTrace nTrace) const;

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

    // Layout.
    CViewRect m_Rect;
    double m_dMargins[4];
    CViewRect m_PlotRect;
    CViewRect m_UpperPanel;
    CViewRect m_LowerPanel;
    CViewRect m_ScrollRect;

    // Scroll bar.
    double m_dScrollPositions;
    double m_dScrollPage;
    double m_dScrollPosition;

    long m_nUpperPercent;
    long m_nLowerPercent;
    double m_dFramesPerSecond;
    bool m_bDropFrame;

    // Readers of the Guide, Aligned and Dub traces.
    std::unique_ptr<CPrePlotArray> m_pGuideReader;
    std::unique_ptr<CPrePlotArray> m_pAlignedReader;
    std::unique_ptr<CPrePlotArray> m_pDubReader;

    XYAxis m_TopAxis;
    XYAxis m_UpperAxis;
    XYAxis m_LowerAxis;

    CImageCtrl m_GuideButton;
    CImageCtrl m_DubButton;
    CImageCtrl m_ZoomPlus;
    CImageCtrl m_ZoomMinus;
    CImageCtrl m_ScrollLeft;
    CImageCtrl m_ScrollRight;

    // Drag state.
    int m_nDragMode;
    double m_dDragStartX;
    double m_dDragLastX;
    bool m_bEditingLocked;
    // Full scale of the upper and lower level axes, for their label formatter.
    double m_dFullScale[2];

    int m_nPlayTrace;
    double m_dPlayStart;
    double m_dPlayCursor;
};
