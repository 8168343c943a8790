// The plug-in's window content: the graph zone, the Align and Help buttons, the five
// preset buttons and the settings caption, over a 620 x 220 pixel area.
//
// The view keeps what the user has chosen (the preset, the Guide/Dub panel that decides
// what the host's next analysis becomes) and mirrors the process controller's stage
// (ProcessState), so that it knows when an Aligned trace is shown. The process controller
// tells it when traces must be rebuilt (SetFilterPlot) and asks it to check selections
// and to show errors. The view does not own the controller; the host view owns both.
//
// This file holds the view's state and the calls the controller makes; drawing and the
// controls' mouse tracking are added on top of it. Used by one thread (the host's).
#pragma once

#include "align/TASPresets.h"
#include "foundation/FrameRate.h"
#include "process/ProcessView.h"
#include "ui/GraphZone.h"

#include <memory>
#include <string>

class CMirrinProcess;
class CUpdateContext;
struct MAudioRegion;

class CMirrinView : public CProcessView {
public:
    explicit CMirrinView(CMirrinProcess* pProcess);
    // Saves the preset and the zoom when the view port was set (they were read then).
    ~CMirrinView();
    CMirrinView(const CMirrinView&) = delete;
    CMirrinView& operator=(const CMirrinView&) = delete;

    // Lays the view out on its first draw: reads the zoom and preset preferences and
    // attaches the traces.
    void SetViewPort(CUpdateContext* pContext);
    // Paints the view. Nothing is drawn in this build: the drawing layer is separate.
    void Draw(CUpdateContext* pContext);
    // Mouse events from the host view (x, y in view pixels). The controls are not laid
    // out in this build, so a press reaches nothing; a release still examines changes.
    void LeftMouseButton(CUpdateContext* pContext, int nFlags, double dX, double dY);
    void MouseMove(CUpdateContext* pContext, int nFlags, double dX, double dY);
    void LeftButtonUp(CUpdateContext* pContext, int nFlags, double dX, double dY);

    // True when the region the host analyses next becomes the Guide (the Guide panel is
    // selected in the graph zone), false for the Dub.
    bool GetAnalyseMode() const override { return m_pGraphZone->GetSelectedPanel(); }
    void SetAnalyseMode(CUpdateContext* pContext, bool bGuide)
    {
        m_pGraphZone->SetSelectedPanel(pContext, bGuide);
    }

    ProcessState GetProcessState() const override { return m_nProcessState; }
    // Records the state; below psAligned the Aligned trace is detached and the controller
    // drops its path and Aligned output. Asks for a redraw.
    void SetProcessState(CUpdateContext* pContext, CMirrinProcess* pProcess,
                         ProcessState nState) override;

    TASPreset GetPreset() const override { return m_nPreset; }
    // A different preset is recorded and the Aligned result is cleared (the path was made
    // with the old preset). The same preset changes nothing.
    void SetPreset(CUpdateContext* pContext, TASPreset nPreset);
    // The display name of the current preset.
    const char* GetPresetName() const;

    // (Re)attaches the traces from the controller's files. Unless bForce is set nothing
    // happens when the band is unchanged. bReposition moves the view to the selections.
    void SetFilterPlot(CUpdateContext* pContext, CMirrinProcess* pProcess, FrequencyBand nBand,
                       bool bForce, bool bReposition) override;
    // Detaches the Aligned trace and returns the controller to its analysed state; from
    // psAligned up the state becomes psFiltered.
    void ClearAligned(CUpdateContext* pContext, CMirrinProcess* pProcess);
    // After a mouse release: a changed Guide or Dub selection makes the path stale.
    void ExamineChanges(CUpdateContext* pContext, CMirrinProcess* pProcess);

    // Accepts a selection of more than 24 and at most 12000 frames. Otherwise reports 2917
    // (Guide) or 2918 (Dub) for too short, 2914 (Guide) or 2915 (Dub) for too long, and
    // returns false.
    bool CheckSelectedFilterRanges(bool bGuide, const MAudioRegion* pFilterRegion) override;
    // Shows the alert for nCode (nothing for a silent code).
    void ReportStatusError(int nCode) override;
    // The key of the help text to show; "HelpTipEmpty" shows none.
    void SetHelpTip(CUpdateContext* pContext, const char* pKey) override;
    const std::string& GetHelpTip() const { return m_strHelpTip; }

    // The graph zone's Guide and Dub selections, its left edge and its Aligned trace, as
    // the controller reads them.
    bool GetTraceRegion(bool bGuide, MAudioRegion* pRegion) const override
    {
        return m_pGraphZone->GetWaveform(bGuide ? gtGuide : gtDub, pRegion);
    }
    double GetTraceStart() const override { return m_pGraphZone->GetTraceStart(); }
    void DetachAligned(CUpdateContext* pContext) override { m_pGraphZone->DetachAligned(pContext); }

    CGraphZone* GetGraphZone() { return m_pGraphZone.get(); }
    const CGraphZone* GetGraphZone() const { return m_pGraphZone.get(); }
    FrequencyBand GetBand() const { return m_nBand; }

private:
    CMirrinProcess* m_pProcess;
    std::unique_ptr<CGraphZone> m_pGraphZone;
    TASPreset m_nPreset;
    ProcessState m_nProcessState;
    FrequencyBand m_nBand;
    bool m_bViewPortSet;
    std::string m_strHelpTip;
};
