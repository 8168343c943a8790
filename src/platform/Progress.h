// Progress and cancel for long jobs on the host's thread.
//
// A job calls Start, SetTitle, SetSteps(total), then IsCancel(position) from its loop
// and Stop at the end. Starts nest: a stage run inside another keeps the outer stage's
// window and flags, and only the outermost Stop closes the window. A window is made only
// for a job that reports its number of steps, asked for one in Start, and is still below
// 80 % when it polls, so short jobs never flash one. The window's events are handled only
// while the job polls. Once the user cancels, IsCancel answers true until the next
// outermost Start or Reset. One instance, AppProgress, serves the whole application;
// it is used by one thread.
#pragma once

#include "platform/ProgressWindow.h"

#include <memory>
#include <string>

class CProgress {
public:
    CProgress();
    virtual ~CProgress();
    CProgress(const CProgress&) = delete;
    CProgress& operator=(const CProgress&) = delete;

    // Begins a job, or a stage nested in one; returns the new nesting depth. Only the
    // outermost Start stores the flags, clears a cancel and forgets the step count.
    virtual int Start(bool bStart, bool bShowProgress, bool bOther);
    // Makes the window if there is none yet.
    virtual void ShowProgress();
    virtual void SetOperations(long nOperations);
    // The job's number of steps; -1 (or any count below 1) means unknown.
    virtual void SetSteps(long nSteps);
    virtual void SetMessage(const char* pMessage);
    virtual void SetTitle(const char* pTitle);
    // Lets a shown window handle its events and takes over its cancel state.
    virtual void Update();
    // Ends a job or stage; the outermost Stop closes the window. A cancel stays set.
    virtual void Stop();
    // Reports the job's position (a step number, or 0 / -1 for none) and answers whether
    // the user cancelled.
    virtual bool IsCancel(long nPosition);
    virtual bool IsCancelOperations(long nOperations);

    // Where a window is placed (opaque to this class; may be null).
    void SetParentWindow(void* pParentWindow);
    // Closes any window and clears the nesting, the flags and the cancel.
    void Reset();

    int GetStartCount() const { return m_nStartCount; }
    bool IsShowing() const { return m_pWindow != nullptr; }
    long GetSteps() const { return m_nSteps; }

private:
    void ReleaseWindow();

    int m_nStartCount;
    bool m_bStart;
    bool m_bShowProgress;
    bool m_bCancelled;
    bool m_bOther;
    long m_nOperations;
    long m_nSteps;
    std::unique_ptr<CProgressWindow> m_pWindow;
    void* m_pParentWindow;
    std::string m_strTitle;
    bool m_bHasTitle;
    int m_nLastPercent;
};

extern CProgress AppProgress;
