/*
 * Implements the plug-in view. The constructor lays out the buttons and the preset radio group.
 * SetViewPort reads the zoom and preset preferences on first layout, and the destructor writes
 * them back only after that has happened. A press goes first to the graph zone, which captures the
 * drag when it accepts the press. Otherwise the press goes to the Align, Help and preset buttons,
 * whose releases run the controller's alignment, open the about box or change the preset.
 * SetFilterPlot rebuilds the Guide, Dub and Aligned traces from the controller's files, while
 * ClearAligned, ExamineChanges and SetProcessState keep m_nProcessState in step with whether an
 * Aligned trace is shown.
 */
#include "ui/MirrinView.h"

#include "process/Mirrin_Process.h"

#include "platform/Graphics.h"
#include "platform/UpdateContext.h"
#include "platform/UsrError.h"
#include "process/Preferences.h"

CMirrinView::CMirrinView(CMirrinProcess* pProcess)
    : m_pProcess(pProcess), m_pGraphZone(new CGraphZone()), m_nPreset(static_cast<TASPreset>(3)),
      m_nProcessState(psNone), m_nBand(1), m_bViewPortSet(false), m_Background("Background"),
      m_bGraphCapture(false), m_bPersistPreferences(true)
{
    m_AlignCtrl.Set("AlignNormal", "AlignSunk", "AlignMask", 37, 3, 147, 39, "Align");
    m_HelpCtrl.Set("HelpNormal", "HelpSunk", "HelpMask", 192, 14, 213, 59, "Help");
    static const char* const faces[5][2] = {{"oneNORMAL", "oneSUNK"},
                                            {"twoNORMAL", "twoSUNK"},
                                            {"threeNORMAL", "threeSUNK"},
                                            {"fourNORMAL", "fourSUNK"},
                                            {"fiveNORMAL", "fiveSUNK"}};
    static const char* const labels[5] = {"1", "2", "3", "4", "5"};
    // Each button takes its rectangle from GetSettingButton, 20 pixels apart. For example, i = 2
    // spans left 214 to right 233, and all five share the "DigitMask" mask.
    for (int i = 0; i < 5; ++i) {
        const CViewRect rect = GetSettingButton(i);
        m_PresetCtrl[i].Set(faces[i][0], faces[i][1], "DigitMask", rect.m_dTop, rect.m_dLeft,
                            rect.Bottom(), rect.Right(), labels[i]);
        m_PresetGroup.Add(&m_PresetCtrl[i]);
    }
    // The graph zone's margins: top, left, bottom, right.
    m_pGraphZone->SetMargins(22, 52, 44, 16);
    // The null context selects without invalidating, since nothing is on screen yet. The button
    // index is the preset value minus 1. SetViewPort later replaces m_nPreset from the preferences
    // and selects again.
    m_PresetGroup.Select(nullptr, &m_PresetCtrl[static_cast<int>(m_nPreset) - 1]);
}

CMirrinView::~CMirrinView()
{
    // The preferences were read when the view was laid out; a view that was never shown
    // has nothing of the user's to keep.
    if (m_bViewPortSet && m_bPersistPreferences) {
        AppPreference.SaveSettingsPreset(static_cast<int>(m_nPreset));
        AppPreference.SaveGraphZoom(m_pGraphZone->GetTimeRange());
    }
}

void CMirrinView::SetViewPort(CUpdateContext* pContext)
{
    m_bViewPortSet = true;
    // The zone spans the view but for the Align button's strip on the left and room for
    // the level axes' labels on the right; its margins place the plot inside that.
    m_pGraphZone->Resize(pContext, CViewRect{32, 0, kViewWidth - 32 - 36, kViewHeight - 10});
    // Restores the zoom the destructor saved last time.
    m_pGraphZone->SetTimeRange(pContext, AppPreference.GetGraphZoom());
    m_nPreset = static_cast<TASPreset>(AppPreference.GetSettingsPreset());
    // The band is already 1, so bForce is needed to get past the unchanged-band check and attach
    // the traces at all. bReposition is false, so the view is not moved to the selections.
    SetFilterPlot(pContext, m_pProcess, 1, true, false);
    // Puts down the button of the preset read from the preferences, replacing the constructor's
    // selection.
    SetSettingCtrl(pContext);
}

void CMirrinView::Draw(CUpdateContext* pContext)
{
    if (!pContext || !pContext->CanDraw())
        return;
    // The painting order matters because later steps paint over earlier ones: fill, background
    // image, graph, buttons, then the caption.
    const CViewRect whole{0, 0, kViewWidth, kViewHeight};
    KRL::FillRect(pContext, ccGraphArea, ccNoBackground, whole);
    m_Background.Draw(pContext, whole);
    m_pGraphZone->Update(pContext);
    m_AlignCtrl.Draw(pContext);
    m_HelpCtrl.Draw(pContext);
    for (CImageCtrl& ctrl : m_PresetCtrl)
        ctrl.Draw(pContext);
    PaintSettings(pContext);
}

void CMirrinView::LeftMouseButton(CUpdateContext* pContext, int nFlags, double dX, double dY)
{
    // Cleared on every press, so a drag the zone did not accept never routes moves or the release
    // to it.
    m_bGraphCapture = false;
    if (m_pGraphZone->InZone(dX, dY)) {
        const char* pHelpTip = nullptr;
        // A point inside the zone that the zone does not take falls through to the buttons.
        if (m_pGraphZone->LeftButtonDown(pContext, nFlags, dX, dY, &pHelpTip)) {
            m_bGraphCapture = true;
            if (pHelpTip)
                SetHelpTip(pContext, pHelpTip);
            return;
        }
    }
    // The short-circuit lets at most one control start tracking per press.
    if (m_AlignCtrl.Press(pContext, dX, dY) || m_HelpCtrl.Press(pContext, dX, dY))
        return;
    for (CImageCtrl& ctrl : m_PresetCtrl)
        if (ctrl.Press(pContext, dX, dY))
            return;
}

void CMirrinView::MouseMove(CUpdateContext* pContext, int nFlags, double dX, double dY)
{
    if (m_bGraphCapture)
        m_pGraphZone->MouseMove(pContext, nFlags, dX, dY);
}

void CMirrinView::LeftButtonUp(CUpdateContext* pContext, int nFlags, double dX, double dY)
{
    if (m_bGraphCapture) {
        m_bGraphCapture = false;
        m_pGraphZone->LeftButtonUp(pContext, nFlags, dX, dY);
    }
    // Release is called on every control, but it returns false unless that control was tracking,
    // so only the pressed control acts.
    if (m_AlignCtrl.Release(pContext, dX, dY) && m_pProcess) {
        m_pProcess->ResetProgress();
        m_pProcess->MakeAligned(pContext, true);
    }
    if (m_HelpCtrl.Release(pContext, dX, dY) && m_fnAbout)
        m_fnAbout();
    for (int i = 0; i < 5; ++i) {
        // Preset buttons release latched, so they keep their state. A release over button i
        // selects preset i + 1; for example, index 0 selects preset 1.
        if (!m_PresetCtrl[i].Release(pContext, dX, dY, true))
            continue;
        SetPreset(pContext, static_cast<TASPreset>(i + 1));
        // Realignment runs even when the same preset is chosen again, because SetPreset's early
        // return covers only its own bookkeeping.
        if (m_pProcess) {
            m_pProcess->ResetProgress();
            m_pProcess->MakeAligned(pContext, true);
        }
    }
    // A press released elsewhere leaves the current preset's button down.
    SetSettingCtrl(pContext);
    // Runs after every release, including graph drags that moved a Guide or Dub selection.
    ExamineChanges(pContext, m_pProcess);
}

void CMirrinView::SetSettingCtrl(CUpdateContext* pContext)
{
    const int nIndex = static_cast<int>(m_nPreset) - 1;
    // The range check keeps a preset value outside 1 to 5 from indexing past m_PresetCtrl; such a
    // value leaves the buttons as they are.
    if (nIndex >= 0 && nIndex < 5)
        m_PresetGroup.Select(pContext, &m_PresetCtrl[nIndex]);
}

void CMirrinView::InvalidateSettingsText(CUpdateContext* pContext)
{
    if (pContext) {
        const CViewRect rect = GetSettingsTitleRect();
        pContext->Invalidate(&rect);
    }
}

void CMirrinView::PaintSettings(CUpdateContext* pContext)
{
    const CViewRect rect = GetSettingsTitleRect();
    KRL::FillRect(pContext, ccSettingsTextBackground, ccNoBackground, rect);
    KRL::CFont font("Arial", 9);
    // The text is inset 3 pixels from the left and the width shrinks by the same amount, so the
    // right edge stays put. With the title rectangle 278 to 423, the text spans 281 to 423.
    KRL::DrawText(pContext, GetPresetName(), ccSettingsColor, font, KRL::taLeft,
                  CViewRect{rect.m_dLeft + 3, rect.m_dTop, rect.m_dWidth - 3, rect.m_dHeight});
}

void CMirrinView::SetProcessState(CUpdateContext* pContext, CMirrinProcess* pProcess,
                                  ProcessState nState)
{
    m_nProcessState = nState;
    // Below psAligned there is no Aligned result to show, so the trace is detached and the
    // controller drops its path. A null pProcess skips only the controller step.
    if (nState < psAligned) {
        m_pGraphZone->DetachAligned(pContext);
        if (pProcess)
            pProcess->ClearToFiltered();
    }
    if (pContext)
        pContext->Invalidate(nullptr);
}

void CMirrinView::SetPreset(CUpdateContext* pContext, TASPreset nPreset)
{
    if (nPreset == m_nPreset)
        return;
    m_nPreset = nPreset;
    SetSettingCtrl(pContext);
    // Clears the Aligned result before ExamineChanges runs, since the path was made with the
    // previous preset.
    ClearAligned(pContext, m_pProcess);
    ExamineChanges(pContext, m_pProcess);
    InvalidateSettingsText(pContext);
    if (pContext)
        pContext->Invalidate(nullptr);
}

const char* CMirrinView::GetPresetName() const
{
    return GetTASPresetName(m_nPreset);
}

void CMirrinView::SetFilterPlot(CUpdateContext* pContext, CMirrinProcess* pProcess,
                                FrequencyBand nBand, bool bForce, bool bReposition)
{
    // An unchanged band returns early unless forced.
    if (!bForce && nBand == m_nBand)
        return;
    CGraphZone& graph = *m_pGraphZone;
    // All three traces are detached before pProcess is checked. A null process therefore leaves an
    // empty graph, and m_nBand and the band setting are left unchanged.
    graph.DetachAligned(pContext);
    graph.DetachWaveform(gtGuide);
    graph.DetachWaveform(gtDub);
    if (!pProcess)
        return;

    const bool bGuide = pProcess->GuideHoldsFrames();
    const bool bDub = pProcess->DubHoldsFrames();
    const CGuideSignal* pGuide = pProcess->GetGuideSignal();
    const CFilterFile* pDub = pProcess->GetDubFilter();
    // The sample rate comes from the Guide when it holds frames, otherwise from the Dub, and is 1
    // when neither does.
    long nDataRate = 1;
    if (bGuide)
        nDataRate = pGuide->GetFrameRate();
    else if (bDub)
        nDataRate = pDub->GetFrameRate();
    graph.SetSampleRate(nDataRate, 1.0);
    graph.SetTraceStart(pProcess->GetTraceStart());

    // Without a Guide there is nothing to draw the Aligned trace against.
    if (bGuide) {
        graph.AddWaveform(pContext, gtGuide, &pGuide->m_FilterRegion, pGuide, nBand,
                          pProcess->GetGuideChanged(), bReposition);
        // The Aligned trace needs both files' frames and a path with at least one entry.
        if (bDub && pProcess->GetPathFile()->GetEntries() > 0) {
            const MAudioRegion& guideFilter = pGuide->m_FilterRegion;
            const MAudioRegion& dubFilter = pProcess->GetDubFilterRegion();
            // Both values are truncated from the Dub selection. A selection of 100.0 to 400.0
            // gives nFirst 100 and nCount 300.
            const long nFirst = static_cast<long>(dubFilter.m_dSelectionStart);
            const long nCount =
                static_cast<long>(dubFilter.m_dSelectionEnd - dubFilter.m_dSelectionStart);
            MAudioRegion aligned;
            // The Aligned region starts where the Guide selection starts and is nCount frames
            // long, all of it selected. For example, Guide start 0 with selection start 50 puts it
            // at 50 with length 300.
            aligned.m_dStart = guideFilter.m_dStart + guideFilter.m_dSelectionStart;
            aligned.m_dLength = static_cast<double>(nCount);
            aligned.m_dSelectionStart = 0.0;
            aligned.m_dSelectionEnd = static_cast<double>(nCount);
            graph.AddWaveform(pContext, pProcess->GetPathFile(), pDub, &aligned, nBand,
                              pProcess->GetProtectedAreas(), nFirst, nCount);
        }
    }
    // The Dub trace is added even when there is no Guide.
    if (bDub)
        graph.AddWaveform(pContext, gtDub, &pProcess->GetDubFilterRegion(), pDub, nBand,
                          pProcess->GetDubChanged(), bReposition);

    // The band is recorded only after the traces were rebuilt from a present controller.
    m_nBand = nBand;
    graph.SetBand(pContext, nBand);
    if (pContext)
        pContext->Invalidate(nullptr);
}

void CMirrinView::ClearAligned(CUpdateContext* pContext, CMirrinProcess* pProcess)
{
    // The trace detach and the controller clear happen in every state; the state drop and the
    // redraw happen only from psAligned up.
    m_pGraphZone->DetachAligned(pContext);
    if (pProcess)
        pProcess->ClearToFiltered();
    if (m_nProcessState >= psAligned) {
        m_nProcessState = psFiltered;
        if (pContext)
            pContext->Invalidate(nullptr);
    }
}

void CMirrinView::ExamineChanges(CUpdateContext* pContext, CMirrinProcess* pProcess)
{
    // The change flags are set until the first alignment, so they only matter once a path
    // exists; dropping a Guide-only or Dub-only state to "both analysed" would be a lie.
    if (m_nProcessState < psAligned)
        return;
    // A change flag on either the Guide or the Dub is enough to make the path stale.
    if (!m_pGraphZone->GetChange(gtGuide) && !m_pGraphZone->GetChange(gtDub))
        return;
    SetProcessState(pContext, pProcess, psFiltered);
}

bool CMirrinView::CheckSelectedFilterRanges(bool bGuide, const MAudioRegion* pFilterRegion)
{
    // The frame count truncates the selection length, so 10.0 to 30.5 gives 20. pFilterRegion is
    // dereferenced, so it must not be null.
    const long nFrames =
        static_cast<long>(pFilterRegion->m_dSelectionEnd - pFilterRegion->m_dSelectionStart);
    if (nFrames < kMinSelectedFrames) {
        ReportStatusError(bGuide ? kStatusGuideTooShort : kStatusDubTooShort);
        return false;
    }
    if (nFrames > kMaxSelectedFrames) {
        ReportStatusError(bGuide ? kStatusGuideTooLong : kStatusDubTooLong);
        return false;
    }
    return true;
}

void CMirrinView::ReportStatusError(int nCode)
{
    ::ReportStatusError(nCode);
}

void CMirrinView::SetHelpTip(CUpdateContext* pContext, const char* pKey)
{
    // A null key is treated as an empty string; a key equal to the current one changes nothing and
    // asks for no redraw.
    const std::string strKey = pKey ? pKey : "";
    if (strKey == m_strHelpTip)
        return;
    m_strHelpTip = strKey;
    if (pContext)
        pContext->Invalidate(nullptr);
}
