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
//   --no-backup, --all-pages, --clear-protection
//                                 how kestrin-cli writes (kestrin-cli only)
//   --org=8|16, --swap-bytes      a Microwire chip's words and their bytes'
//                                 order in files (kestrin-cli only)
//   -h, --help, -V, --version
struct SProgramOptions {
    SPortOptions port;
    bool bPortGiven = false; // --port or --simulate was given (never both)
    std::string strChip;     // empty: not given
    int nAddressPins = 0;
    bool bAddressGiven = false;
    std::string strFormat; // "hex", "bin" (given in any case) or empty
    bool bNoBackup = false;
    bool bAllPages = false;
    bool bClearProtection = false;
    int nOrgBits = 0; // 0: not given
    bool bSwapBytes = false;
    bool bHelp = false;
    bool bVersion = false;
    // The words that are no options, in order ("-" among them).
    std::vector<std::string> operands;
    // The word right after a --simulate without '=', when it is no option:
    // the user may have meant it as the chip file.
    std::string strAfterBareSimulate;
};

enum class EProgram { Window, Cli };

// The refusal of `word` given after --simulate and a space as if it were its
// chip file: "... use --simulate=chip.bin ...".
std::string SimulateWithSpaceMessage(const std::string& word);

// Parses the arguments after the program name. False, with the reason in
// `error`, for an unknown option, a missing or malformed value (an empty chip
// name among them), --port together with --simulate, or (for the window,
// which takes none) an operand.
bool ParseProgramOptions(const std::vector<std::string>& args, EProgram eProgram,
                         SProgramOptions& options, std::string& error);
