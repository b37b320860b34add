// SPDX-License-Identifier: MIT
// kestrin-cli: the window's chip commands for terminals and scripts.
#include "cli/CliMain.h"
#include "port/ExitSignals.h"
#include "port/Privileges.h"
#include "port/StandardStreams.h"

#include <cstdio>

int main(int argc, char** argv) {
    // First: a closed standard stream must not lend its number to a file,
    // port or bus opened later.
    if (!FillClosedStandardStreams()) {
        std::fputs("kestrin-cli: standard input, output or error is closed, and /dev/null could "
                   "not be opened in its place. Start kestrin-cli with all three open.\n",
                   stderr);
        return kExitFailed;
    }
    std::string error;
    // Then, before anything is opened: a setuid or file-capability install
    // keeps only the direct I/O permission, and opens every file with the user's rights.
    if (!DropExtraPrivileges(argc, argv, error)) {
        std::fprintf(stderr, "kestrin-cli: %s\n", error.c_str());
        return kExitFailed;
    }
    SetUpExitSignals();
    return RunKestrinCli(std::vector<std::string>(argv + 1, argv + argc));
}
