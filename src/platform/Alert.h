// The modal alert, as a platform service.
//
// Every status the process layer reports ends here as a title and a text. The window
// application installs a sink that shows a modal dialog and returns when the user
// dismisses it; without one, alerts go to stderr (the headless stand-in), so command-line
// runs and tests still see every message. Used by one thread (the host's).
#pragma once

#include <string>

class CAlertSink {
public:
    virtual ~CAlertSink() = default;

    // Shows the alert and returns when it has been dismissed. Both strings are UTF-8.
    virtual void Show(const std::string& strTitle, const std::string& strText) = 0;
};

// Headless stand-in: writes the title and the text, each on its own line, to stderr.
class CStderrAlertSink : public CAlertSink {
public:
    void Show(const std::string& strTitle, const std::string& strText) override;
};

// Installs pSink (not owned; it must outlive its installation) and returns the sink it
// replaces. Null reinstalls the stderr stand-in.
CAlertSink* SetAlertSink(CAlertSink* pSink);

// The sink that ShowAlert uses now; never null.
CAlertSink& GetAlertSink();

// Shows one alert through the current sink.
void ShowAlert(const std::string& strTitle, const std::string& strText);

// Installs a sink for the life of a scope (a test's recording sink, a dialog's owner)
// and puts the previous one back when the scope ends.
class CScopedAlertSink {
public:
    explicit CScopedAlertSink(CAlertSink* pSink) : m_pPrevious(SetAlertSink(pSink)) {}
    ~CScopedAlertSink() { SetAlertSink(m_pPrevious); }
    CScopedAlertSink(const CScopedAlertSink&) = delete;
    CScopedAlertSink& operator=(const CScopedAlertSink&) = delete;

    CAlertSink* GetPrevious() const { return m_pPrevious; }

private:
    CAlertSink* m_pPrevious;
};
