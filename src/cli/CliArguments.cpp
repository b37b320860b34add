// SPDX-License-Identifier: MIT
#include "cli/CliArguments.h"

#include "port/ProgramOptions.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

using EAction = SCliArguments::EAction;

struct SCommand {
    const char* pszName;
    EAction eAction;
    bool bTakesFile;
};

constexpr std::array<SCommand, 9> kCommands = {{
    {"read", EAction::Read, true},
    {"write", EAction::Write, true},
    {"verify", EAction::Verify, true},
    {"compare", EAction::Compare, true},
    {"dump", EAction::Dump, false},
    {"erase", EAction::Erase, false},
    {"blank", EAction::Blank, false},
    {"backups", EAction::Backups, false},
    {"chips", EAction::Chips, false},
}};

const char* const kCommandList =
    "read, write, verify, compare, dump, erase, blank, backups or chips";

} // namespace

bool ParseCliArguments(const std::vector<std::string>& args, SCliArguments& out,
                       std::string& error) {
    SProgramOptions options;
    if (!ParseProgramOptions(args, EProgram::Cli, options, error)) {
        return false;
    }
    if (options.bHelp || options.bVersion) {
        out.eAction = options.bHelp ? EAction::Help : EAction::Version;
        return true;
    }
    out.port = options.port;
    out.bNoBackup = options.bNoBackup;
    out.bAllPages = options.bAllPages;
    const std::vector<std::string>& words = options.operands;
    // A command right after --simulate is fine; any other word there is a
    // chip file given with a space, which would be taken as the command or FILE.
    if (const std::string& word = options.strAfterBareSimulate;
        !word.empty() && std::none_of(kCommands.begin(), kCommands.end(),
                                      [&word](const SCommand& c) { return word == c.pszName; })) {
        error = SimulateWithSpaceMessage(word);
        return false;
    }
    if (words.empty()) {
        error = std::string("no command given: use ") + kCommandList + ".";
        return false;
    }
    const std::string& command = words[0];
    const SCommand* found = nullptr;
    for (const SCommand& candidate : kCommands) {
        if (command == candidate.pszName) {
            found = &candidate;
        }
    }
    if (found == nullptr) {
        error = "unknown command " + command + ": use " + kCommandList + ".";
        return false;
    }
    out.eAction = found->eAction;
    const size_t wanted = found->bTakesFile ? 2 : 1;
    if (words.size() != wanted) {
        error = !found->bTakesFile      ? command + " takes no FILE."
                : words.size() < wanted ? command + " needs a FILE (or - with --format)."
                                        : command + " takes one FILE only.";
        return false;
    }
    out.pChip = ChooseChipType(options.strChip, options.nAddressPins, error);
    if (out.pChip == nullptr) {
        return false;
    }
    out.nAddressPins = options.nAddressPins;
    if (!found->bTakesFile) {
        return true;
    }
    out.strFile = words[1];
    // Caught before the port is opened: a read would otherwise fetch the chip
    // only to find it cannot be saved.
    out.eFormat = !options.strFormat.empty() ? FormatOfExtension(options.strFormat)
                                             : FormatOfExtension(ExtensionOf(out.strFile));
    if (out.eFormat == EImageFormat::Other) {
        error = out.strFile == "-"
                    ? "- (standard " +
                          std::string(out.eAction == EAction::Read ? "output" : "input") +
                          ") needs --format=hex or --format=bin."
                    : out.strFile + ": FILE must end in .hex (Intel HEX) or .bin (raw binary), "
                                    "or say its format with --format=hex or --format=bin.";
        return false;
    }
    return true;
}

std::string CliUsage() {
    return std::string(
               "Usage: kestrin-cli [OPTION]... COMMAND [FILE]\n"
               "Reads, writes and verifies 24Cxx serial EEPROMs.\n"
               "\n"
               "Commands:\n"
               "  read FILE     read the chip and save it to FILE\n"
               "  write FILE    load FILE, keep a backup of the chip, program the pages that\n"
               "                differ from FILE, then verify the whole chip\n"
               "  verify FILE   load FILE and compare the chip with it\n"
               "  compare FILE  list every byte where the chip differs from FILE\n"
               "  dump          print the chip as hexdump -C does\n"
               "  erase         keep a backup, set every byte to 0xFF, then verify\n"
               "  blank         exit 0 when every byte is 0xFF, else 1 naming the first that "
               "is not\n"
               "  backups       list the backups kept, newest first\n"
               "  chips         list the chips Kestrin knows\n"
               "FILE is Intel HEX (.hex) or raw binary (.bin), by its extension in any case;\n"
               "- is standard input (write, verify, compare) or standard output (read).\n"
               "Backups go to $XDG_STATE_HOME/kestrin/backups (~/.local/state/kestrin/backups);\n"
               "restore one with write.\n"
               "\n"
               "Options:\n") +
           kPortOptionsHelp +
           "  --allow-system-bus     write, erase, and read where a read writes the chip's\n"
           "                         address, even on an I2C bus that also carries the\n"
           "                         computer's memory-module or monitor EEPROMs (a PC's SMBus,\n"
           "                         a graphics card's display channel)\n" +
           kTransferOptionHelp + kChipOptionsHelp +
           "  --format=hex|bin       FILE's format; needed with -, and it overrides an "
           "extension\n"
           "  --no-backup            write and erase keep no backup of the chip first\n"
           "  --all-pages            write and erase program every page, also those that\n"
           "                         already hold the right bytes\n"
           "  -h, --help             show this help\n"
           "  -V, --version          show the version\n"
           "Options may come before or after the command, as --option=value or --option "
           "value.\n"
           "\n"
           "Exit status: 0 done, 1 the operation failed (or blank found a byte that is not\n"
           "0xFF), 2 bad usage, 128 + N ended by signal N.\n";
}

std::string ChipTable() {
    std::string text = "Chip      Bytes  Page  Address bytes  Address pins\n";
    for (const SChipType& chip : ChipTypes()) {
        const SChipGeometry& g = chip.geometry;
        static const char* const kPins[] = {"A2 A1 A0", "A2 A1", "A2", "none"};
        char line[96];
        std::snprintf(line, sizeof line, "%-7s %7d %5d  %-13d  %s\n", chip.pszName, g.nSize,
                      g.nPageBytes, g.nAddressBytes, kPins[g.BlockBits()]);
        text += line;
    }
    return text;
}
