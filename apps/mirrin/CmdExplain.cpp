// mirrin explain CODE: prints the alert that the system shows for a status code.
//
// The title and the text come from the same formatter that ReportStatusError uses, so
// what this prints is exactly what a failing command (or the window) shows. Silent codes
// (success, a cancel) print nothing.
#include "Command.h"

#include "foundation/Status.h"

#include "platform/UsrError.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace mirrin_cli;

namespace {

const char* const kExplainHelp =
    "usage: mirrin explain CODE\n"
    "\n"
    "Prints the title and the text of the alert shown for status CODE (a decimal\n"
    "integer, as printed by a failing command), then what the code means in plain\n"
    "words. Codes that are never shown as an alert, such as 0 (success) and 2033\n"
    "(cancelled), print only their meaning. A code mirrin never reports is an error.\n"
    "\n"
    "example:\n"
    "  mirrin explain 2916\n";

// A whole decimal integer in the int range, optionally signed.
bool ParseCode(const char* pText, int* pCode)
{
    if (!*pText || std::isspace(static_cast<unsigned char>(*pText)))
        return false;
    char* pEnd = nullptr;
    errno = 0;
    const long nValue = std::strtol(pText, &pEnd, 10);
    if (errno != 0 || *pEnd != '\0' || nValue < INT_MIN || nValue > INT_MAX)
        return false;
    *pCode = static_cast<int>(nValue);
    return true;
}

int RunExplain(int argc, char** argv)
{
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(kExplainHelp, stdout);
        return kExitOK;
    }
    if (argc != 2) {
        std::fprintf(stderr, "mirrin explain: expected one status code\n\n%s", kExplainHelp);
        return kExitUsage;
    }
    int nCode = 0;
    if (!ParseCode(argv[1], &nCode)) {
        std::fprintf(stderr, "mirrin explain: '%s' is not a status code (a decimal integer)\n\n%s",
                     argv[1], kExplainHelp);
        return kExitUsage;
    }
    const char* pMeaning = StatusMeaning(nCode);
    if (!pMeaning) {
        std::fprintf(stderr, "mirrin explain: %d is not a status code mirrin reports\n", nCode);
        return kExitFailure;
    }
    std::string strTitle, strText;
    if (FormatStatusAlert(nCode, &strTitle, &strText))
        std::printf("%s\n%s\n", strTitle.c_str(), strText.c_str());
    std::printf("status %d (%s): %s\n", nCode, StatusName(nCode), pMeaning);
    return kExitOK;
}

} // namespace

MIRRIN_COMMAND("explain", "prints the alert shown for a status code", RunExplain);
