#include "platform/Progress.h"

#include "platform/posix/PosixFiles.h"

#include <algorithm>

CProgress AppProgress;

// A job still below this share of its steps when it polls is long enough to show a window.
static const double kShowBelowPercent = 80.0;

CProgress::CProgress()
    : m_nStartCount(0), m_bStart(false), m_bShowProgress(false), m_bCancelled(false),
      m_bOther(false), m_nOperations(0), m_nSteps(-1), m_pParentWindow(nullptr), m_bHasTitle(false),
      m_nLastPercent(0)
{}

CProgress::~CProgress() = default;

void CProgress::ReleaseWindow()
{
    if (m_pWindow) {
        m_pWindow->Close();
        m_pWindow.reset();
    }
}

int CProgress::Start(bool bStart, bool bShowProgress, bool bOther)
{
    if (m_nStartCount == 0) {
        ReleaseWindow();
        m_bStart = bStart;
        m_bShowProgress = bShowProgress;
        m_bOther = bOther;
        m_bCancelled = false;
        m_nOperations = 0;
        m_nSteps = -1;
        // A new job's window starts from an empty bar, not the last job's share.
        m_nLastPercent = 0;
    }
    return ++m_nStartCount;
}

void CProgress::ShowProgress()
{
    if (m_pWindow)
        return;
    m_pWindow = MakeProgressWindow(m_pParentWindow);
    if (!m_pWindow)
        return;
    m_pWindow->SetStepsPercent(m_nLastPercent);
    if (m_bHasTitle)
        m_pWindow->SetTitle(m_strTitle);
}

void CProgress::SetOperations(long nOperations)
{
    m_nOperations = nOperations;
}

void CProgress::SetSteps(long nSteps)
{
    m_nSteps = nSteps;
}

void CProgress::SetMessage(const char*)
{}

void CProgress::SetTitle(const char* pTitle)
{
    m_bHasTitle = pTitle != nullptr;
    m_strTitle = pTitle ? pTitle : "";
    if (m_pWindow && m_bHasTitle)
        m_pWindow->SetTitle(m_strTitle);
}

void CProgress::Update()
{
    if (m_pWindow && !m_bCancelled) {
        m_pWindow->Update();
        m_bCancelled = m_pWindow->Cancelled();
    }
}

void CProgress::Stop()
{
    if (m_nStartCount-- <= 1) {
        m_nStartCount = 0;
        m_bStart = false;
        m_bShowProgress = false;
        ReleaseWindow();
    }
    m_nSteps = -1;
}

bool CProgress::IsCancel(long nPosition)
{
    // An interrupt from outside counts as the user's cancel: the work unwinds the same way.
    if (mirrin_posix::InterruptSignal() != 0)
        m_bCancelled = true;
    if (m_nStartCount <= 0)
        return m_bCancelled;
    // A step count below 1 is unknown (a count of 0 would divide by zero), and a position
    // before the start shows an empty bar rather than a negative one.
    if (nPosition != 0 && nPosition != -1 && m_nSteps > 0) {
        const long nClamped = std::max(0L, std::min(nPosition, m_nSteps));
        const double dPercent =
            static_cast<double>(nClamped) / static_cast<double>(m_nSteps) * 100.0;
        if (dPercent < kShowBelowPercent && m_bShowProgress && !m_pWindow)
            ShowProgress();
        if (m_pWindow && static_cast<int>(dPercent) != m_nLastPercent) {
            m_nLastPercent = static_cast<int>(dPercent);
            m_pWindow->SetStepsPercent(dPercent);
        }
    }
    if (m_pWindow)
        Update();
    return m_bCancelled;
}

bool CProgress::IsCancelOperations(long)
{
    return false;
}

void CProgress::SetParentWindow(void* pParentWindow)
{
    m_pParentWindow = pParentWindow;
}

void CProgress::Reset()
{
    ReleaseWindow();
    m_nStartCount = 0;
    m_bStart = false;
    m_bShowProgress = false;
    m_bCancelled = false;
    m_bOther = false;
    m_nOperations = 0;
    m_nLastPercent = 0;
}
