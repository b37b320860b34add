// SPDX-License-Identifier: MIT
#include "port/PortOptions.h"

const char* const kPortOptionsHelp =
    "  --port=/dev/parportN   use that parallel port through the kernel's ppdev driver\n"
    "                         (default: /dev/parport0, the first parallel port)\n"
    "  --port=direct          use direct I/O at 0x378-0x37A (needs CAP_SYS_RAWIO)\n"
    "  --simulate[=CHIPFILE]  use a simulated AT24C08; CHIPFILE keeps its 1,024 bytes\n"
    "                         between runs and is created erased when missing\n";

EPortOption ParsePortOption(const std::string& arg, SPortOptions& options, std::string& error) {
    const std::string portPrefix = "--port=";
    const std::string simulatePrefix = "--simulate=";
    if (arg == "--simulate") {
        options.kind = SPortOptions::EKind::Simulated;
        options.chipFile.clear();
        return EPortOption::Applied;
    }
    if (arg.starts_with(simulatePrefix)) {
        options.kind = SPortOptions::EKind::Simulated;
        options.chipFile = arg.substr(simulatePrefix.size());
        if (options.chipFile.empty()) {
            error = "--simulate= needs a chip file name, or use --simulate alone for a chip "
                    "that is not kept.";
            return EPortOption::Invalid;
        }
        return EPortOption::Applied;
    }
    if (arg.starts_with(portPrefix)) {
        const std::string value = arg.substr(portPrefix.size());
        if (value == "direct") {
            options.kind = SPortOptions::EKind::Direct;
            return EPortOption::Applied;
        }
        if (value.starts_with("/dev/")) {
            options.kind = SPortOptions::EKind::Ppdev;
            options.device = value;
            return EPortOption::Applied;
        }
        error = "--port=" + value +
                " is not a port: give a device such as --port=/dev/parport0, or --port=direct.";
        return EPortOption::Invalid;
    }
    if (arg == "--port") {
        error = "--port needs a value: --port=/dev/parportN or --port=direct.";
        return EPortOption::Invalid;
    }
    return EPortOption::NotPortOption;
}
