// SPDX-License-Identifier: MIT
// kestrin-cli: the window's chip commands for terminals and scripts.
#include "cli/CliMain.h"
#include "port/ExitSignals.h"
#include "port/Privileges.h"

#include <cstdio>

int main(int argc, char** argv) {
    std::string error;
    // Before anything else: a setuid or file-capability install keeps only
    // the direct I/O permission, and opens every file with the user's rights.
    if (!DropExtraPrivileges(argc, argv, error)) {
        std::fprintf(stderr, "kestrin-cli: %s\n", error.c_str());
        return kExitFailed;
    }
    SetUpExitSignals();
    return RunKestrinCli(std::vector<std::string>(argv + 1, argv + argc));
}
