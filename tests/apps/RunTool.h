// Runs the built mirrin tool (MIRRIN_EXE) through the shell and collects its stdout and
// exit code. strTail holds the arguments and any redirection of stderr.
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

struct ToolRun {
    int nExit = -1;
    std::string strOut;
};

inline ToolRun RunToolCommand(const std::string& strTail)
{
    ToolRun run;
    const std::string strCommand = std::string("'") + MIRRIN_EXE + "' " + strTail;
    FILE* pPipe = popen(strCommand.c_str(), "r");
    if (!pPipe)
        return run;
    char buffer[4096];
    size_t nRead;
    while ((nRead = fread(buffer, 1, sizeof buffer, pPipe)) > 0)
        run.strOut.append(buffer, nRead);
    const int nStatus = pclose(pPipe);
    if (nStatus != -1 && WIFEXITED(nStatus))
        run.nExit = WEXITSTATUS(nStatus);
    return run;
}
