// Bitmap controls: a control shows one of its states' images (0 normal, 1 pressed) in its
// rectangle, and tracks a press so that it acts only when released over itself.
//
// Images are found by name in the drawing layer's image folder (KRL::SetImageFolder);
// a control whose images are missing is drawn as a plain labelled box, so a build without
// the artwork stays usable. Radio groups keep exactly one of their controls pressed.
// Used by one thread.
#pragma once

#include "platform/Graphics.h"

#include <memory>
#include <string>
#include <vector>

class CUpdateContext;

// One state of a control: its number, face image and mask image.
class CImageCtrlState {
public:
    CImageCtrlState(int nState, const std::string& strFace, const std::string& strMask)
        : m_nState(nState), m_Face(strFace), m_Mask(strMask)
    {}
    int GetState() const { return m_nState; }
    KRL::CImage& GetFace() { return m_Face; }
    KRL::CImage& GetMask() { return m_Mask; }

private:
    int m_nState;
    KRL::CImage m_Face;
    KRL::CImage m_Mask;
};

class CImageCtrl {
public:
    CImageCtrl() = default;
    CImageCtrl(const CImageCtrl&) = delete;
    CImageCtrl& operator=(const CImageCtrl&) = delete;

    // Normal (state 0) and pressed (state 1) images with their mask, and the rectangle as
    // top, left, bottom, right in view pixels. strLabel is drawn when images are missing.
    void Set(const char* pNormal, const char* pPressed, const char* pMask, double dTop,
             double dLeft, double dBottom, double dRight, const char* pLabel);
    const CViewRect& GetRect() const { return m_Rect; }
    bool Contains(double dX, double dY) const { return m_bEnabled && m_Rect.Contains(dX, dY); }

    int GetState() const { return m_nState; }
    void SetState(CUpdateContext* pContext, int nState);
    bool IsEnabled() const { return m_bEnabled; }
    void SetEnabled(bool bEnabled) { m_bEnabled = bEnabled; }

    // A press over the control shows it pressed and starts tracking; false when the point
    // is outside it.
    bool Press(CUpdateContext* pContext, double dX, double dY);
    bool IsTracking() const { return m_bTracking; }
    // Ends tracking; true when released over the control (the control then acts).
    // bLatched controls (radio buttons) stay pressed, the others come back up.
    bool Release(CUpdateContext* pContext, double dX, double dY, bool bLatched = false);

    void Draw(CUpdateContext* pContext);
    void Invalidate(CUpdateContext* pContext) const;

private:
    std::vector<std::unique_ptr<CImageCtrlState>> m_States;
    CViewRect m_Rect;
    std::string m_strLabel;
    int m_nState = 0;
    int m_nStateBeforePress = 0;
    bool m_bEnabled = true;
    bool m_bTracking = false;
};

// Controls of which one is down.
class CImageRadioGroup {
public:
    void Add(CImageCtrl* pCtrl) { m_Ctrls.push_back(pCtrl); }
    // Puts pCtrl in state 1 and every other control of the group in state 0.
    void Select(CUpdateContext* pContext, CImageCtrl* pCtrl);
    const std::vector<CImageCtrl*>& GetCtrls() const { return m_Ctrls; }

private:
    std::vector<CImageCtrl*> m_Ctrls;
};
