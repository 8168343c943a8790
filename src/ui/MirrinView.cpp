#include "ui/MirrinView.h"

#include "process/Mirrin_Process.h"

#include "platform/UpdateContext.h"
#include "platform/UsrError.h"
#include "process/Preferences.h"

CMirrinView::CMirrinView(CMirrinProcess* pProcess)
    : m_pProcess(pProcess), m_pGraphZone(new CGraphZone()), m_nPreset(static_cast<TASPreset>(3)),
      m_nProcessState(psNone), m_nBand(1), m_bViewPortSet(false)
{}

CMirrinView::~CMirrinView()
{
    // The preferences were read when the view was laid out; a view that was never shown
    // has nothing of the user's to keep.
    if (m_bViewPortSet) {
        AppPreference.SaveSettingsPreset(static_cast<int>(m_nPreset));
        AppPreference.SaveGraphZoom(m_pGraphZone->GetTimeRange());
    }
}

void CMirrinView::SetViewPort(CUpdateContext* pContext)
{
    m_bViewPortSet = true;
    m_pGraphZone->SetTimeRange(pContext, AppPreference.GetGraphZoom());
    m_nPreset = static_cast<TASPreset>(AppPreference.GetSettingsPreset());
    SetFilterPlot(pContext, m_pProcess, 1, true, false);
}

void CMirrinView::Draw(CUpdateContext* /*pContext*/)
{}

void CMirrinView::LeftMouseButton(CUpdateContext* /*pContext*/, int /*nFlags*/, double /*dX*/,
                                  double /*dY*/)
{}

void CMirrinView::MouseMove(CUpdateContext* /*pContext*/, int /*nFlags*/, double /*dX*/,
                            double /*dY*/)
{}

void CMirrinView::LeftButtonUp(CUpdateContext* pContext, int /*nFlags*/, double /*dX*/,
                               double /*dY*/)
{
    ExamineChanges(pContext, m_pProcess);
}

void CMirrinView::SetProcessState(CUpdateContext* pContext, CMirrinProcess* pProcess,
                                  ProcessState nState)
{
    m_nProcessState = nState;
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
    ClearAligned(pContext, m_pProcess);
    ExamineChanges(pContext, m_pProcess);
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
    if (!bForce && nBand == m_nBand)
        return;
    CGraphZone& graph = *m_pGraphZone;
    graph.DetachAligned(pContext);
    graph.DetachWaveform(gtGuide);
    graph.DetachWaveform(gtDub);
    if (!pProcess)
        return;

    const bool bGuide = pProcess->GuideHoldsFrames();
    const bool bDub = pProcess->DubHoldsFrames();
    const CGuideSignal* pGuide = pProcess->GetGuideSignal();
    const CFilterFile* pDub = pProcess->GetDubFilter();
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
        if (bDub && pProcess->GetPathFile()->GetEntries() > 0) {
            const MAudioRegion& guideFilter = pGuide->m_FilterRegion;
            const MAudioRegion& dubFilter = pProcess->GetDubFilterRegion();
            const long nFirst = static_cast<long>(dubFilter.m_dSelectionStart);
            const long nCount =
                static_cast<long>(dubFilter.m_dSelectionEnd - dubFilter.m_dSelectionStart);
            MAudioRegion aligned;
            aligned.m_dStart = guideFilter.m_dStart + guideFilter.m_dSelectionStart;
            aligned.m_dLength = static_cast<double>(nCount);
            aligned.m_dSelectionStart = 0.0;
            aligned.m_dSelectionEnd = static_cast<double>(nCount);
            graph.AddWaveform(pContext, pProcess->GetPathFile(), pDub, &aligned, nBand,
                              pProcess->GetProtectedAreas(), nFirst, nCount);
        }
    }
    if (bDub)
        graph.AddWaveform(pContext, gtDub, &pProcess->GetDubFilterRegion(), pDub, nBand,
                          pProcess->GetDubChanged(), bReposition);

    m_nBand = nBand;
    graph.SetBand(pContext, nBand);
    if (pContext)
        pContext->Invalidate(nullptr);
}

void CMirrinView::ClearAligned(CUpdateContext* pContext, CMirrinProcess* pProcess)
{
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
    if (!m_pGraphZone->GetChange(gtGuide) && !m_pGraphZone->GetChange(gtDub))
        return;
    SetProcessState(pContext, pProcess, psFiltered);
}

bool CMirrinView::CheckSelectedFilterRanges(bool bGuide, const MAudioRegion* pFilterRegion)
{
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
    const std::string strKey = pKey ? pKey : "";
    if (strKey == m_strHelpTip)
        return;
    m_strHelpTip = strKey;
    if (pContext)
        pContext->Invalidate(nullptr);
}
