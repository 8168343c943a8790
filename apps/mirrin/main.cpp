// mirrin: the host side on Linux. It drives the alignment engine the way a
// workstation drives the plug-in, through the six host notifications.
#include "Command.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifndef MIRRIN_VERSION
// Used only when the build does not define MIRRIN_VERSION.
#define MIRRIN_VERSION "0.0.0"
#endif

namespace mirrin_cli {

std::vector<CommandInfo>& Commands()
{
    // A function-local static is built on first use, so registrars running in other files' static
    // initialisers can append to it whatever order those files initialise in.
    static std::vector<CommandInfo> s_commands;
    return s_commands;
}

} // namespace mirrin_cli

using namespace mirrin_cli;

static void PrintUsage(FILE* pOut)
{
    // Sorts a copy, so the listing is alphabetical while the registry keeps its registration
    // order.
    std::vector<CommandInfo> commands = Commands();
    std::sort(commands.begin(), commands.end(), [](const CommandInfo& a, const CommandInfo& b) {
        return std::strcmp(a.pName, b.pName) < 0;
    });
    std::fprintf(pOut, "usage: mirrin <command> [options]\n"
                       "\n"
                       "Makes a Dub recording follow the timing of a Guide recording.\n"
                       "\n"
                       "commands:\n");
    for (const CommandInfo& info : commands)
        std::fprintf(pOut, "  %-10s %s\n", info.pName, info.pSummary);
    std::fprintf(pOut, "\n"
                       "  mirrin <command> --help   shows a command's options and an example\n"
                       "  mirrin --version          prints the version\n"
                       "\n"
                       "exit codes: 0 success, 1 alignment or file failure, 2 usage error\n");
}

// argv[1] selects the command. Help and --version are handled before the lookup, and the command
// gets argv shifted by one so its argv[0] is its own name.
int main(int argc, char** argv)
{
    if (argc < 2) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    const char* pCommand = argv[1];
    if (!std::strcmp(pCommand, "--help") || !std::strcmp(pCommand, "-h") ||
        !std::strcmp(pCommand, "help")) {
        PrintUsage(stdout);
        return kExitOK;
    }
    if (!std::strcmp(pCommand, "--version")) {
        std::printf("mirrin %s\n", MIRRIN_VERSION);
        return kExitOK;
    }
    for (const CommandInfo& info : Commands()) {
        if (!std::strcmp(info.pName, pCommand))
            return info.fnRun(argc - 1, argv + 1);
    }
    // An unknown command prints the usage to stderr and exits with 2, as a missing command does.
    std::fprintf(stderr, "mirrin: unknown command '%s'\n\n", pCommand);
    PrintUsage(stderr);
    return kExitUsage;
}
