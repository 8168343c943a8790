/*
 * Runs the built tool's explain subcommand with status codes and checks its stdout and exit code.
 * A code the tool knows prints the alert the user would see, if it has one, then a status line
 * with the code's name and meaning, and exits 0. A code the tool never reports prints nothing and
 * exits 1. Anything but one decimal code is a usage error with exit 2. Stderr is thrown away, so
 * only stdout is compared.
 */
#include "RunTool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct RunResult {
    int nExit = -1;
    std::string strOut;
};

// Runs the built tool with its stderr discarded and returns its exit code and stdout.
RunResult RunMirrin(const std::string& strArguments)
{
    const ToolRun run = RunToolCommand(strArguments + " 2>/dev/null");
    RunResult result;
    result.nExit = run.nExit;
    result.strOut = run.strOut;
    return result;
}

TEST(ExplainCommand, PrintsTheAlertAndWhatTheCodeMeans)
{
    // 2033 and 0 print only the status line. 3008's alert falls back to "Unknown Error: 3008",
    // while its meaning line still names the code.
    const struct {
        const char* pArguments;
        int nExit;
        const char* pOut;
    } cases[] = {
        {"explain 2916", 0,
         "Warning: Mirrin may have had a problem.\n"
         "The length of the background audio before the Guide is longer than the length of the "
         "background audio before the Dub. This may result in the Aligned Dub starting too "
         "early.\n\n"
         "For both the Guide and the Dub, move the start of each Process Control Block to about "
         "0.25 "
         "seconds before the start of the audio that you are aligning.\n\n"
         "It is usually better to have slightly more background audio at the start of Dub than at "
         "the "
         "start of Guide.\n"
         "status 2916 (kStatusLeadInWarning): the Aligned Dub may start too early; the path is "
         "complete\n"},
        {"explain 4003", 0,
         "Mirrin failed to complete the last operation.\nA file did not exist.\n"
         "status 4003 (kStatusFileNotFound): file not found\n"},
        // No alert text of its own: the alert is the plug-in's, the meaning says what it is.
        {"explain 3008", 0,
         "Mirrin failed to complete the last operation.\nUnknown Error: 3008\n"
         "status 3008 (kStatusFileOpen): the file cannot be opened\n"},
        {"explain 7520", 0,
         "Spot Audio\nFailed to spot audio file into Pro Tools\n"
         "status 7520 (kStatusSpotFailed): the result could not be placed on the host's "
         "timeline\n"},
        {"explain 2033", 0,
         "status 2033 (kStatusCancelled): the user cancelled through the progress window; "
         "silent\n"},
        {"explain 0", 0, "status 0 (kStatusOk): success\n"},
        // Codes mirrin never reports.
        {"explain 1", 1, ""},
        {"explain -43", 1, ""},
    };
    for (const auto& c : cases) {
        const RunResult result = RunMirrin(c.pArguments);
        EXPECT_EQ(result.nExit, c.nExit) << c.pArguments;
        EXPECT_EQ(result.strOut, c.pOut) << c.pArguments;
    }
}

TEST(ExplainCommand, RejectsAnythingButOneDecimalCode)
{
    // Rejected inputs are: no code, letters, trailing letters, an empty argument, two codes, a
    // number beyond the 32-bit int range, and hex. Each exits 2 with empty stdout.
    const char* const cases[] = {
        "explain",     "explain abc",         "explain 12x",  "explain ''",
        "explain 1 2", "explain 99999999999", "explain 0x10",
    };
    for (const char* pArguments : cases) {
        const RunResult result = RunMirrin(pArguments);
        EXPECT_EQ(result.nExit, 2) << pArguments;
        EXPECT_EQ(result.strOut, "") << pArguments;
    }
}

TEST(ExplainCommand, HelpShowsAnExample)
{
    const RunResult result = RunMirrin("explain --help");
    EXPECT_EQ(result.nExit, 0);
    // --help goes to stdout and must include a worked example.
    EXPECT_NE(result.strOut.find("mirrin explain 2916"), std::string::npos);
}

} // namespace
