#include "platform/Alert.h"

#include <cstdio>

void CStderrAlertSink::Show(const std::string& strTitle, const std::string& strText)
{
    std::fprintf(stderr, "%s\n%s\n", strTitle.c_str(), strText.c_str());
    std::fflush(stderr);
}

// The stand-in is a plain static object with no state, so it is usable from the first
// static initialiser on; the installed sink is a constant-initialised pointer.
static CStderrAlertSink s_stderrSink;
static CAlertSink* s_pAlertSink = nullptr;

CAlertSink* SetAlertSink(CAlertSink* pSink)
{
    CAlertSink* pPrevious = s_pAlertSink;
    s_pAlertSink = pSink;
    return pPrevious;
}

CAlertSink& GetAlertSink()
{
    return s_pAlertSink ? *s_pAlertSink : s_stderrSink;
}

void ShowAlert(const std::string& strTitle, const std::string& strText)
{
    GetAlertSink().Show(strTitle, strText);
}
