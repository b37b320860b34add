// SPDX-License-Identifier: MIT
#pragma once

#include "support/TempDir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

// What a run of kestrin-cli in this process returned and printed.
struct SCapturedRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `command` with standard output and error going to files in `dir`,
// and gives back what it printed.
inline SCapturedRun CaptureRun(const CTempDir& dir, const std::function<int()>& command) {
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(STDOUT_FILENO);
    const int savedErr = dup(STDERR_FILENO);
    const int out = open(dir.Path("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(dir.Path("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    close(out);
    close(err);
    SCapturedRun run;
    run.status = command();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    close(savedOut);
    close(savedErr);
    run.out = ReadBytes(dir.Path("stdout.txt"));
    run.err = ReadBytes(dir.Path("stderr.txt"));
    return run;
}
