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

enum class EPortOption { Applied, Invalid };

// Applies the value of --port; on Invalid, `error` says what is wrong with it.
EPortOption ApplyPortValue(const std::string& value, SPortOptions& options, std::string& error);
// Applies --simulate, with its value or without (null).
EPortOption ApplySimulateValue(const char* value, SPortOptions& options, std::string& error);

// The options' lines for --help: the port, and the chip.
extern const char* const kPortOptionsHelp;
extern const char* const kChipOptionsHelp;
