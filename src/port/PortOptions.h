// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Which port the front ends drive, from their shared command-line options:
//   --port=/dev/parportN   a parallel port through the kernel's ppdev driver (the default)
//   --port=direct          direct I/O at 0x378-0x37A
//   --simulate[=CHIPFILE]  the simulated chip, kept in CHIPFILE between runs
struct SPortOptions {
    enum class EKind { Ppdev, Direct, Simulated };
    EKind kind = EKind::Ppdev;
    std::string device = "/dev/parport0";
    std::string chipFile;
};

enum class EPortOption { NotPortOption, Applied, Invalid };

// Applies `arg` to `options` when it is a port option; on Invalid, `error`
// says what is wrong with it.
EPortOption ParsePortOption(const std::string& arg, SPortOptions& options, std::string& error);

// The options' lines for --help.
extern const char* const kPortOptionsHelp;
