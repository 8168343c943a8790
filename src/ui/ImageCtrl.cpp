/*
 * Implements the bitmap button and its radio group. Set builds the two states, Press and Release
 * drive the press tracking, and Draw picks the face to show from m_nState. SetState invalidates
 * only on a real change, so CImageRadioGroup::Select can reset every member and repaint only the
 * buttons that moved.
 */
#include "ui/ImageCtrl.h"

#include "platform/UpdateContext.h"

void CImageCtrl::Set(const char* pNormal, const char* pPressed, const char* pMask, double dTop,
                     double dLeft, double dBottom, double dRight, const char* pLabel)
{
    // Clearing first makes a repeated Set replace the states rather than append, so vector index 0
    // stays the normal state and index 1 the pressed state.
    m_States.clear();
    m_States.push_back(std::make_unique<CImageCtrlState>(0, pNormal, pMask));
    m_States.push_back(std::make_unique<CImageCtrlState>(1, pPressed, pMask));
    m_Rect = CViewRect::FromTLBR(dTop, dLeft, dBottom, dRight);
    m_strLabel = pLabel ? pLabel : "";
}

void CImageCtrl::SetState(CUpdateContext* pContext, int nState)
{
    // An unchanged state returns without invalidating, so no repaint is requested.
    if (nState == m_nState)
        return;
    m_nState = nState;
    Invalidate(pContext);
}

bool CImageCtrl::Press(CUpdateContext* pContext, double dX, double dY)
{
    if (!Contains(dX, dY))
        return false;
    m_bTracking = true;
    // Remembered so that a latched release outside the control can put back the state it had
    // before the press.
    m_nStateBeforePress = m_nState;
    SetState(pContext, 1);
    return true;
}

bool CImageCtrl::Release(CUpdateContext* pContext, double dX, double dY, bool bLatched)
{
    if (!m_bTracking)
        return false;
    m_bTracking = false;
    const bool bOver = Contains(dX, dY);
    // Latched and over gives 1. Latched and not over restores the earlier state, e.g. a radio
    // button that was up returns to 0. Not latched gives 0 wherever the release happens.
    SetState(pContext, bLatched && bOver ? 1 : (bLatched ? m_nStateBeforePress : 0));
    return bOver;
}

void CImageCtrl::Draw(CUpdateContext* pContext)
{
    if (!pContext || !pContext->CanDraw() || m_States.empty())
        return;
    // The pressed image is used only for state 1 when a second state exists; any other state
    // number draws state 0's image.
    CImageCtrlState* pState = m_States[m_nState == 1 && m_States.size() > 1 ? 1 : 0].get();
    pState->GetFace().Draw(pContext, m_Rect, &pState->GetMask());
    // The face is drawn first in every case; only when it is not loaded is the fallback box
    // painted over it.
    if (pState->GetFace().IsLoaded())
        return;
    // Without artwork: a plain box, lit when pressed, with the control's label.
    KRL::FillRect(pContext, m_nState == 1 ? ccGuideSelected : ccSelectedEdge, ccNoBackground,
                  m_Rect);
    KRL::CFont font("Arial", 9);
    KRL::DrawText(pContext, m_strLabel.c_str(), ccSettingsColor, font, KRL::taCentre, m_Rect);
}

void CImageCtrl::Invalidate(CUpdateContext* pContext) const
{
    if (pContext)
        pContext->Invalidate(&m_Rect);
}

void CImageRadioGroup::Select(CUpdateContext* pContext, CImageCtrl* pCtrl)
{
    // Every member is set, so exactly one ends at 1 when pCtrl is in the group; a pCtrl outside
    // the group leaves all members at 0.
    for (CImageCtrl* pMember : m_Ctrls)
        pMember->SetState(pContext, pMember == pCtrl ? 1 : 0);
}
