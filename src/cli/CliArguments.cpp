// SPDX-License-Identifier: MIT
#include "cli/CliArguments.h"

#include "files/ImageFile.h"

bool ParseCliArguments(const std::vector<std::string>& args, SCliArguments& out,
                       std::string& error) {
    std::vector<std::string> words;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            out.action = SCliArguments::EAction::Help;
            return true;
        }
        if (arg == "--version") {
            out.action = SCliArguments::EAction::Version;
            return true;
        }
        switch (ParsePortOption(arg, out.port, error)) {
        case EPortOption::Applied:
            continue;
        case EPortOption::Invalid:
            return false;
        case EPortOption::NotPortOption:
            error = "unknown option " + arg + ".";
            return false;
        }
    }
    if (words.empty()) {
        error = "no command given: use read, write or verify.";
        return false;
    }
    const std::string& command = words[0];
    if (command == "read") {
        out.action = SCliArguments::EAction::Read;
    } else if (command == "write") {
        out.action = SCliArguments::EAction::Write;
    } else if (command == "verify") {
        out.action = SCliArguments::EAction::Verify;
    } else {
        error = "unknown command " + command + ": use read, write or verify.";
        return false;
    }
    if (words.size() != 2) {
        error = words.size() < 2 ? command + " needs a FILE." : command + " takes one FILE only.";
        return false;
    }
    out.file = words[1];
    // Caught before the port is opened: a read would otherwise fetch the chip
    // only to find it cannot be saved.
    if (FormatOfExtension(ExtensionOf(out.file)) == EImageFormat::Other) {
        error = out.file + ": FILE must end in .hex (Intel HEX) or .bin (raw binary).";
        return false;
    }
    return true;
}

std::string CliUsage() {
    return std::string("Usage: kestrin-cli [PORT OPTION] COMMAND FILE\n"
                       "Reads, writes and verifies an AT24C08 EEPROM on the parallel port.\n"
                       "\n"
                       "Commands:\n"
                       "  read FILE     read the chip's 1,024 bytes and save them to FILE "
                       "(.hex or .bin)\n"
                       "  write FILE    load FILE, program all 1,024 bytes, verify\n"
                       "  verify FILE   load FILE and compare the chip with it\n"
                       "\n"
                       "Port options:\n") +
           kPortOptionsHelp +
           "\n"
           "  --help        show this help\n"
           "  --version     show the version\n"
           "\n"
           "Exit status: 0 done, 1 the operation failed, 2 bad usage.\n";
}
