// A progress window whose user presses Cancel at once, and a tick source on which every
// call is past the editor's next cancel check: together they cancel a job at its first poll.
#pragma once

#include "platform/ProgressWindow.h"

#include <string>

class CCancellingWindow : public CProgressWindow {
public:
    void Update() override { m_bCancelled = true; }
    void Cancel() override { m_bCancelled = true; }
    void Close() override {}
    void SetStepsPercent(double) override {}
    void SetTitle(const std::string&) override {}
    bool Cancelled() const override { return m_bCancelled; }
    void SetCancelled(bool b) override { m_bCancelled = b; }

private:
    bool m_bCancelled = false;
};

inline unsigned long FastTicks()
{
    static unsigned long s_nTicks = 0;
    return s_nTicks += 31;
}
