// Subcommands of the mirrin command-line host. Each subcommand lives in its own
// Cmd<Name>.cpp and registers itself with MIRRIN_COMMAND, so main.cpp never changes
// when a subcommand is added.
#pragma once

#include <string>
#include <vector>

namespace mirrin_cli {

// Exit codes shared by every subcommand.
enum { kExitOK = 0, kExitFailure = 1, kExitUsage = 2 };

// argv[0] is the subcommand's name; the rest are its arguments.
typedef int (*CommandFn)(int argc, char** argv);

struct CommandInfo {
    const char* pName;
    const char* pSummary;
    CommandFn fnRun;
};

std::vector<CommandInfo>& Commands();

struct CCommandRegistrar {
    CCommandRegistrar(const char* pName, const char* pSummary, CommandFn fnRun)
    {
        Commands().push_back(CommandInfo{pName, pSummary, fnRun});
    }
};

} // namespace mirrin_cli

#define MIRRIN_COMMAND(name, summary, fn)                                                          \
    static ::mirrin_cli::CCommandRegistrar s_registrar_##fn(name, summary, fn)
