// SPDX-License-Identifier: MIT
#pragma once

#include "port/PortOptions.h"

#include <string>
#include <vector>

// The options both programs take, parsed once with getopt_long: `--option
// value` and `--option=value` alike, short forms for the common ones.
//   -p, --port=DEVICE | direct    the port (see PortOptions.h)
//   --simulate[=CHIPFILE]         the simulated chip (its value only with '=')
//   --allow-system-bus, --transfer=KIND   for I2C buses (see PortOptions.h)
//   -c, --chip=NAME               the chip on the cable, checked by the caller
//   --address=N                   the chip's address pins A2 A1 A0, 0-7
//   --format=hex|bin              the image file's format (kestrin-cli only)
//   -h, --help, -V, --version
struct SProgramOptions {
    SPortOptions port;
    bool bPortGiven = false; // --port or --simulate was given
    std::string strChip;     // empty: not given
    int nAddressPins = 0;
    bool bAddressGiven = false;
    std::string strFormat; // "hex", "bin" or empty
    bool bHelp = false;
    bool bVersion = false;
    // The words that are no options, in order ("-" among them).
    std::vector<std::string> operands;
};

enum class EProgram { Window, Cli };

// Parses the arguments after the program name. False, with the reason in
// `error`, for an unknown option, a missing or malformed value, or (for the
// window, which takes none) an operand.
bool ParseProgramOptions(const std::vector<std::string>& args, EProgram eProgram,
                         SProgramOptions& options, std::string& error);
