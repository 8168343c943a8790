/*
 * Chooses and builds the progress window: an installed process-wide factory makes each window, and
 * without one a terminal bar writes to stderr, but only when stderr is a terminal. The terminal
 * window paces itself by an injectable clock: its first Update only records the time, and after
 * that it redraws only once more than kProgressPassSeconds have passed since the previous pass.
 * SetStepsPercent and SetTitle only store state, which the next pass draws. Close wipes the drawn
 * line once, and the destructor calls it.
 */
#include "platform/ProgressWindow.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// The window factory installed for the whole process; empty means the terminal stand-in.
struct ProgressWindowState {
    ProgressWindowFactory fnFactory;
};

ProgressWindowState& State()
{
    // Function-local so that the static progress object may make a window during static
    // initialisation of another file.
    static ProgressWindowState s_state;
    return s_state;
}

const int kBarCells = 30;

} // namespace

ProgressWindowFactory SetProgressWindowFactory(ProgressWindowFactory fnFactory)
{
    // Moving the old factory out before installing the new one hands it back, so the caller can
    // restore it later.
    ProgressWindowFactory fnPrevious = std::move(State().fnFactory);
    State().fnFactory = std::move(fnFactory);
    return fnPrevious;
}

std::unique_ptr<CProgressWindow> MakeSilentProgressWindow(void*)
{
    // Visible is false, so Draw never writes, but the window still counts passes and keeps its
    // cancel state.
    return std::unique_ptr<CProgressWindow>(new CTerminalProgressWindow(
        stderr, false, [] { return std::chrono::steady_clock::now(); }));
}

std::unique_ptr<CProgressWindow> MakeProgressWindow(void* pParentWindow)
{
    if (State().fnFactory)
        return State().fnFactory(pParentWindow);
    return std::unique_ptr<CProgressWindow>(new CTerminalProgressWindow());
}

CTerminalProgressWindow::CTerminalProgressWindow()
    : CTerminalProgressWindow(stderr, isatty(fileno(stderr)) != 0, ClockFn())
{}

// A null stream forces the window invisible, and an empty clock falls back to the steady clock.
CTerminalProgressWindow::CTerminalProgressWindow(FILE* pOut, bool bVisible, ClockFn fnClock)
    : m_pOut(pOut), m_bVisible(bVisible && pOut != nullptr), m_bOpen(true), m_bCancelled(false),
      m_bStarted(false), m_bIndeterminate(true), m_dPercent(0.0), m_nPasses(0), m_nDrawnWidth(0),
      m_fnClock(fnClock ? std::move(fnClock) : ClockFn(&std::chrono::steady_clock::now))
{}

CTerminalProgressWindow::~CTerminalProgressWindow()
{
    Close();
}

void CTerminalProgressWindow::Update()
{
    if (!m_bOpen)
        return;
    const std::chrono::steady_clock::time_point now = m_fnClock();
    if (!m_bStarted) {
        m_bStarted = true;
        m_start = now;
        return;
    }
    // More than 0.15 s must pass. With calls at 0, 0.1 and 0.2 s, only the third draws, and the
    // next pass needs a call after 0.35 s.
    if (std::chrono::duration<double>(now - m_start).count() <= kProgressPassSeconds)
        return;
    m_start = now;
    ++m_nPasses;
    Draw();
}

void CTerminalProgressWindow::Cancel()
{
    m_bCancelled = true;
}

void CTerminalProgressWindow::Close()
{
    if (!m_bOpen)
        return;
    m_bOpen = false;
    // Wipe the bar so that the next line of output starts on a clean line.
    if (m_bVisible && m_nDrawnWidth > 0) {
        std::fprintf(m_pOut, "\r%*s\r", static_cast<int>(m_nDrawnWidth), "");
        std::fflush(m_pOut);
    }
}

void CTerminalProgressWindow::SetStepsPercent(double dPercent)
{
    m_bIndeterminate = false;
    m_dPercent = std::isfinite(dPercent) ? std::min(100.0, std::max(0.0, dPercent)) : 0.0;
}

void CTerminalProgressWindow::SetTitle(const std::string& strTitle)
{
    m_strTitle = strTitle;
}

void CTerminalProgressWindow::Draw()
{
    if (!m_bVisible)
        return;
    std::string strLine = m_strTitle.empty() ? std::string("Working") : m_strTitle;
    strLine += " [";
    // Cells are truncated: 50 % fills 15 of 30, and 99.9 % fills 29.
    const int nFilled = m_bIndeterminate ? 0 : static_cast<int>(m_dPercent * kBarCells / 100.0);
    for (int i = 0; i < kBarCells; ++i)
        strLine += i < nFilled ? '#' : '.';
    strLine += "]";
    if (!m_bIndeterminate) {
        char szPercent[8];
        std::snprintf(szPercent, sizeof szPercent, " %3d%%", static_cast<int>(m_dPercent));
        strLine += szPercent;
    }
    // Pad over any longer line drawn before (a title can shrink).
    const size_t nWidth = strLine.size();
    if (nWidth < m_nDrawnWidth)
        strLine.append(m_nDrawnWidth - nWidth, ' ');
    m_nDrawnWidth = std::max(m_nDrawnWidth, nWidth);
    std::fprintf(m_pOut, "\r%s", strLine.c_str());
    std::fflush(m_pOut);
}
