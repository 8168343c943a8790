// The progress window behind the process-wide progress object.
//
// A window is made only for work long enough to need one, shown while it exists, and
// pumped by the work's own polling: the caller's loop calls Update, which at most every
// 0.15 s lets the window handle its events (a Cancel press) and redraw. The window
// application plugs in a modal panel with a title, a bar and a Cancel button; the
// headless stand-in draws a one-line bar on stderr when stderr is a terminal and shows
// nothing otherwise. Used by one thread (the caller's).
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

class CProgressWindow {
public:
    virtual ~CProgressWindow() = default;

    // One pass of the window's event handling, at most every 0.15 s: the first call only
    // records the time. A pass that sees the Cancel button sets Cancelled().
    virtual void Update() = 0;
    // The Cancel button's action.
    virtual void Cancel() = 0;
    // Hides the window; further calls do nothing. Destroying a window closes it.
    virtual void Close() = 0;
    // 0..100; also leaves the bar's indeterminate mode.
    virtual void SetStepsPercent(double dPercent) = 0;
    virtual void SetTitle(const std::string& strTitle) = 0;
    virtual bool Cancelled() const = 0;
    virtual void SetCancelled(bool bCancelled) = 0;
};

// Minimum time between two passes of a window's event handling.
constexpr double kProgressPassSeconds = 0.15;

// Makes a shown window, placed over pParentWindow when one is given (opaque; may be null).
typedef std::function<std::unique_ptr<CProgressWindow>(void* pParentWindow)> ProgressWindowFactory;

// Installs the factory that MakeProgressWindow uses and returns the previous one. An
// empty factory reinstalls the terminal stand-in.
ProgressWindowFactory SetProgressWindowFactory(ProgressWindowFactory fnFactory);

std::unique_ptr<CProgressWindow> MakeProgressWindow(void* pParentWindow);

// A factory for quiet runs: windows that keep their state but show nothing.
std::unique_ptr<CProgressWindow> MakeSilentProgressWindow(void* pParentWindow);

// Headless stand-in: a bar such as
//   Editing Audio [##########..........]  50%
// redrawn in place on the output stream at each pass. With bVisible false (the stream is
// not a terminal) it keeps its state but writes nothing. The clock is injectable so that
// the 0.15 s rule can be checked without waiting.
class CTerminalProgressWindow : public CProgressWindow {
public:
    typedef std::function<std::chrono::steady_clock::time_point()> ClockFn;

    // Draws on stderr when stderr is a terminal.
    CTerminalProgressWindow();
    CTerminalProgressWindow(FILE* pOut, bool bVisible, ClockFn fnClock);
    ~CTerminalProgressWindow() override;
    CTerminalProgressWindow(const CTerminalProgressWindow&) = delete;
    CTerminalProgressWindow& operator=(const CTerminalProgressWindow&) = delete;

    void Update() override;
    void Cancel() override;
    void Close() override;
    void SetStepsPercent(double dPercent) override;
    void SetTitle(const std::string& strTitle) override;
    bool Cancelled() const override { return m_bCancelled; }
    void SetCancelled(bool bCancelled) override { m_bCancelled = bCancelled; }

    // Passes run so far (each one redraws the bar).
    int GetPassCount() const { return m_nPasses; }

private:
    void Draw();

    FILE* m_pOut;
    bool m_bVisible;
    bool m_bOpen;
    bool m_bCancelled;
    bool m_bStarted;
    bool m_bIndeterminate;
    double m_dPercent;
    int m_nPasses;
    size_t m_nDrawnWidth;
    std::string m_strTitle;
    ClockFn m_fnClock;
    std::chrono::steady_clock::time_point m_start;
};
