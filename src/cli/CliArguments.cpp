// SPDX-License-Identifier: MIT
#include "cli/CliArguments.h"

#include "bus/MicrowireEeprom.h"
#include "core/Messages.h"
#include "files/FileMessages.h"
#include "port/ProgramOptions.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>

namespace {

using EAction = SCliArguments::EAction;

struct SCommand {
    const char* pszName;
    EAction eAction;
    bool bTakesFile;
};

constexpr std::array<SCommand, 11> kCommands = {{
    {"read", EAction::Read, true},
    {"write", EAction::Write, true},
    {"verify", EAction::Verify, true},
    {"compare", EAction::Compare, true},
    {"dump", EAction::Dump, false},
    {"erase", EAction::Erase, false},
    {"blank", EAction::Blank, false},
    {"detect", EAction::Detect, false},
    {"backups", EAction::Backups, false},
    {"chips", EAction::Chips, false},
    {"ports", EAction::Ports, false},
}};

const char* const kCommandList =
    "read, write, verify, compare, dump, erase, blank, detect, backups, chips or ports";

// Appends the name `letter``number` to a list of names separated by spaces.
void AddName(std::string& list, char letter, int number) {
    if (!list.empty()) {
        list += ' ';
    }
    list += letter;
    list += std::to_string(number);
}

// "A9 A8 in A1 A0": the memory address's high bits that pick the block, and
// the device-address bits (named for the pins whose places they take) that
// carry them, both highest first; the block's lowest bit is the lowest of each.
std::string BlockBitsText(const SChipGeometry& g) {
    if (g.eBus == EChipBus::Microwire) {
        return "Microwire";
    }
    if (g.eBus == EChipBus::Spi) {
        // No device address: the 25040's A8 rides in its instruction instead.
        return g.nAddressBytes == 1 && g.nSize > 256 ? "SPI, A8 in opcode" : "SPI";
    }
    if (g.nBlockMask == 0) {
        return "none";
    }
    std::string bits;
    std::string pins;
    int bit = std::countr_zero(static_cast<unsigned>(g.BlockBytes())) + g.BlockBits() - 1;
    for (int pin = 2; pin >= 0; --pin) {
        if ((g.nBlockMask & 1 << pin) != 0) {
            AddName(bits, 'A', bit--);
            AddName(pins, 'A', pin);
        }
    }
    return bits + " in " + pins;
}

// "A1 A0 (A2 to Vcc)": the pins --address sets, then those that must be tied
// to the supply.
std::string AddressPinsText(const SChipGeometry& g) {
    if (g.eBus != EChipBus::I2c) {
        return "none";
    }
    std::string pins;
    std::string tied;
    for (int pin = 2; pin >= 0; --pin) {
        if ((g.nTiedHighPins & 1 << pin) != 0) {
            AddName(tied, 'A', pin);
        } else if (((g.nBlockMask | g.nIgnoredBits | g.nZeroBits) & 1 << pin) == 0) {
            AddName(pins, 'A', pin);
        }
    }
    if (pins.empty()) {
        pins = "none";
    }
    return tied.empty() ? pins : pins + " (" + tied + " to Vcc)";
}

// What the table's columns cannot say: the makers' parts a row stands for.
const char* const kChipNotes =
    "Block bits: the memory address's high bits, which the chip takes in the device\n"
    "address in place of those pins. --address=N gives the address pins as A2 A1 A0\n"
    "= 0-7, with 0 for the others' bits. Tie a pin marked \"to Vcc\" to the supply:\n"
    "with it low the chip does not answer. The 24AA02E48, 24AA02E64 and 24AA02UID\n"
    "have no address pins: they answer at every address 0x50-0x57 and take no\n"
    "--address.\n"
    "Protected: bytes the chip's maker wrote for good. read and dump show them;\n"
    "write and erase leave them, and a file may give them only as the chip holds\n"
    "them (a backup of the chip does).\n"
    "Makers' names work with --chip: AT24C256, 24LC256-I/P, M24256, ... The 24LC515\n"
    "and 24LC1025 stand for Microchip's 24LC, 24AA and 24FC parts; the 24C1024 for\n"
    "the AT24C1024B, and the AT24C1024 is the older part with pin A1 alone\n"
    "(--address=0 or 2); the 24CM01 for the AT24CM01, M24M01 and CAT24M01; the\n"
    "24CM02 for the AT24CM02 and M24M02.\n"
    "SPI: each 25xxx row stands for every maker's part of its size: 25LC256 and\n"
    "25AA256, AT25256, CAT25256 and M95256 are the 25256; the 25M01 is the AT25M01,\n"
    "CAT25M01 and M95M01; the 25LC1024 Microchip's 25LC1024 and 25AA1024; the\n"
    "25LC080B and 25LC160B Microchip's B and D parts. Page is the smallest page\n"
    "any of them has, which all of them take. write and erase refuse to change\n"
    "blocks the chip's BP1 BP0 bits protect; --clear-protection clears the bits\n"
    "for the write and sets them back after it.\n"
    "Microwire: a 93Cxx row stands for every maker's part of its size whose ORG\n"
    "pin (pin 6) chooses 8-bit words (low) or 16-bit words (high or open): AT93C66,\n"
    "M93C66, CAT93C66, 93LC66C, ... and any name whose organisation the table\n"
    "cannot know. --org=8|16 says how the pin is wired; without it the chip shows\n"
    "it. The A and B rows are Microchip's parts of 8-bit and of 16-bit words only\n"
    "(93LC66A, 93AA66B, ...). Page and Addr. bits are for 16-bit words, or the\n"
    "only ones; 8-bit words take one address bit more. Every command checks the\n"
    "address width the chip takes before it starts. The AT93C46D reads one word\n"
    "per instruction.\n";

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
    // Detection finds the chip: naming one, or its pins, says nothing to it.
    if (out.eAction == EAction::Detect &&
        (!options.strChip.empty() || options.bAddressGiven || options.nOrgBits != 0)) {
        error = std::string(!options.strChip.empty() ? "--chip"
                            : options.bAddressGiven  ? "--address"
                                                     : "--org") +
                " says which chip is there, and detect finds that out: leave it out.";
        return false;
    }
    out.pChip = ChooseChipType(
        options.strChip, options.bAddressGiven ? std::optional(options.nAddressPins) : std::nullopt,
        error);
    if (out.pChip == nullptr) {
        return false;
    }
    out.nAddressPins = options.nAddressPins;
    if (!ChipTakesSpeed(*out.pChip, options.port.nSpeedKhz, error)) {
        return false;
    }
    out.nOrgBits = options.nOrgBits;
    if (!ChipTakesOrganisation(*out.pChip, out.nOrgBits, error)) {
        return false;
    }
    out.bSwapBytes = options.bSwapBytes;
    if (out.bSwapBytes && !ChipTakesSwapBytes(*out.pChip, out.nOrgBits, error)) {
        return false;
    }
    out.bClearProtection = options.bClearProtection;
    if (out.bClearProtection) {
        if (out.eAction != EAction::Write && out.eAction != EAction::Erase) {
            error = "--clear-protection is for write and erase, which change the chip.";
            return false;
        }
        if (out.pChip->geometry.eBus != EChipBus::Spi) {
            error = std::string("--clear-protection is for SPI chips, whose status register "
                                "protects blocks; the ") +
                    out.pChip->pszName + " has none.";
            return false;
        }
    }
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
               "Reads, writes and verifies 24Cxx (I2C), 25xxx (SPI) and 93Cxx (Microwire)\n"
               "serial EEPROMs.\n"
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
               "  detect        tell which chips are there, without writing a byte: exit 0\n"
               "                when it names one, 1 when it cannot decide, 2 for none\n"
               "  backups       list the backups kept, newest first\n"
               "  chips         list the chips Kestrin knows\n"
               "  ports         list the ports Kestrin can use: parallel ports, I2C buses,\n"
               "                CH341A USB programmers and the simulated chip\n"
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
           kTransferOptionHelp + kSpeedOptionHelp + kChipOptionsHelp +
           "  --format=hex|bin       FILE's format; needed with -, and it overrides an "
           "extension\n"
           "  --no-backup            write and erase keep no backup of the chip first\n"
           "  --all-pages            write and erase program every page, also those that\n"
           "                         already hold the right bytes\n"
           "  --clear-protection     write and erase clear an SPI chip's block protection\n"
           "                         for the write, and set it back after it\n"
           "  --org=8|16             a Microwire chip's words: 8 bits (its ORG pin low) or\n"
           "                         16 (high or open); default: the part's own, or as the\n"
           "                         chip shows it\n"
           "  --swap-bytes           files hold a Microwire chip's 16-bit words low byte\n"
           "                         first; by default high byte first, as the chip has\n"
           "                         them and backups keep them\n"
           "  -h, --help             show this help\n"
           "  -V, --version          show the version\n"
           "Options may come before or after the command, as --option=value or --option "
           "value.\n"
           "\n"
           "Exit status: verify, compare and blank answer as cmp does: 0 the chip matches\n"
           "(is blank), 1 it differs (is not blank), 2 no comparison could be made. The\n"
           "other commands: 0 done, 1 failed, 2 bad usage. 128 + N: ended by signal N.\n";
}

std::string ChipTable() {
    std::string text =
        "Chip         Bytes  Page  Addr. bytes  Block bits             Address pins\n";
    for (const SChipType& chip : ChipTypes()) {
        const SChipGeometry& g = chip.geometry;
        // A Microwire chip's address is counted in bits.
        const std::string address =
            g.eBus == EChipBus::Microwire
                ? std::to_string(MicrowireAddressBits(g.nSize, g.nWordBits)) + " bits"
                : std::to_string(g.nAddressBytes);
        char line[128];
        std::snprintf(line, sizeof line, "%-10s %7s  %4d  %-11s  %-21s  %s\n", chip.pszName,
                      GroupedNumber(g.nSize).c_str(), g.nPageBytes, address.c_str(),
                      BlockBitsText(g).c_str(), AddressPinsText(g).c_str());
        text += line;
        if (g.nFactoryBytes > 0) {
            text += "    Protected: " + AddressRangeText(g.WritableBytes(), g.nSize - 1, g.nSize) +
                    ", " + chip.pszFactoryBytes + " written by its maker\n";
        }
    }
    return text + kChipNotes;
}
