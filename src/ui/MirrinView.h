// The plug-in's window content: the graph zone, the Align and Help buttons, the five
// preset buttons and the settings caption, over a 620 x 220 pixel area.
//
// The view keeps what the user has chosen (the preset, the Guide/Dub panel that decides
// what the host's next analysis becomes) and mirrors the process controller's stage
// (ProcessState), so that it knows when an Aligned trace is shown. The process controller
// tells it when traces must be rebuilt (SetFilterPlot) and asks it to check selections
// and to show errors. The view does not own the controller; the host view owns both.
//
// The view draws through the drawing layer (platform/Graphics.h) into the update
// context it is given, and takes the mouse from the host view: the graph zone first, then
// the Align, Help and preset buttons, which act when released over themselves. Used by
// one thread (the host's).
#pragma once

#include "align/TASPresets.h"
#include "foundation/FrameRate.h"
#include "process/ProcessView.h"
#include "ui/GraphZone.h"
#include "ui/ImageCtrl.h"

#include <functional>
#include <memory>
#include <string>

class CMirrinProcess;
class CUpdateContext;
struct MAudioRegion;

// The view's size in pixels.
enum { kViewWidth = 620, kViewHeight = 220 };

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
    // Paints the background, the graph zone with its axes, the controls and the settings
    // caption.
    void Draw(CUpdateContext* pContext);
    // Mouse events from the host view (x, y in view pixels). A release always examines
    // the changes the press made.
    void LeftMouseButton(CUpdateContext* pContext, int nFlags, double dX, double dY);
    void MouseMove(CUpdateContext* pContext, int nFlags, double dX, double dY);
    void LeftButtonUp(CUpdateContext* pContext, int nFlags, double dX, double dY);
    // The pointer shape over a point of the view.
    KRL::CCursor::Shape AdjustCursor(double dX, double dY) const
    {
        return m_pGraphZone->AdjustCursor(dX, dY);
    }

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

    // False keeps the zoom and the preset of this view out of the user's preferences (a
    // picture drawn from the command line).
    void SetPersistPreferences(bool bPersist) { m_bPersistPreferences = bPersist; }

    // What Help does: the window app opens its about box; headless, nothing.
    void SetAboutHandler(std::function<void()> fnAbout) { m_fnAbout = std::move(fnAbout); }

    // Repaints the settings caption.
    void InvalidateSettingsText(CUpdateContext* pContext);
    void PaintSettings(CUpdateContext* pContext);
    // Puts the current preset's button down.
    void SetSettingCtrl(CUpdateContext* pContext);

    // Rectangles of the controls and areas (view pixels).
    CViewRect GetAlignRect() const { return m_AlignCtrl.GetRect(); }
    CViewRect GetHelpRect() const { return m_HelpCtrl.GetRect(); }
    static CViewRect GetProcessRect() { return CViewRect::FromTLBR(192, 80, 213, 143); }
    static CViewRect GetSettingsTitleRect() { return CViewRect::FromTLBR(199, 278, 213, 423); }
    // Preset button i (0..4).
    static CViewRect GetSettingButton(int i)
    {
        return CViewRect::FromTLBR(197, 174 + 20 * i, 216, 193 + 20 * i);
    }
    // The 3-pixel strip right of preset button i.
    static CViewRect GetGapFiller(int i)
    {
        return CViewRect::FromTLBR(206, 193 + 20 * i, 210, 196 + 20 * i);
    }
    int GetPresetButtonState(int i) const { return m_PresetCtrl[i].GetState(); }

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

    CImageCtrl m_AlignCtrl;
    CImageCtrl m_HelpCtrl;
    CImageCtrl m_PresetCtrl[5];
    CImageRadioGroup m_PresetGroup;
    KRL::CImage m_Background;
    bool m_bGraphCapture;
    bool m_bPersistPreferences;
    std::function<void()> m_fnAbout;
};
