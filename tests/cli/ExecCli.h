// SPDX-License-Identifier: MIT
#pragma once

#include "cli/CliPath.h"

#include <unistd.h>

#include <string>
#include <vector>

// In a forked child whose streams are set up: becomes kestrin-cli with `args`,
// or ends with 127 as a shell does for a program it cannot run.
[[noreturn]] inline void ExecKestrinCli(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(KESTRIN_CLI_PATH)};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(KESTRIN_CLI_PATH, argv.data());
    ::_exit(127);
}
