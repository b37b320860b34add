// SPDX-License-Identifier: MIT
#pragma once

#include "core/ChipTypes.h"
#include "files/ImageFile.h"
#include "port/PortOptions.h"

#include <string>
#include <vector>

// What kestrin-cli was asked to do.
struct SCliArguments {
    enum class EAction {
        Help,
        Version,
        Chips,
        Backups,
        Ports,
        Read,
        Write,
        Verify,
        Compare,
        Dump,
        Erase,
        Blank,
        Detect
    };
    EAction eAction = EAction::Help;
    SPortOptions port;
    const SChipType* pChip = &DefaultChipType();
    int nAddressPins = 0;
    // The image file, "-" for standard input or output, empty for commands without one.
    std::string strFile;
    // Hex or Binary: from --format, else from the file's extension.
    EImageFormat eFormat = EImageFormat::Other;
    // write and erase: no backup of the chip's old contents first; every page
    // programmed, not only those that differ.
    bool bNoBackup = false;
    bool bAllPages = false;
    // write and erase: an SPI chip's block-protect bits are cleared for the
    // write and set back after it, instead of refusing a protected write.
    bool bClearProtection = false;
    // A Microwire chip's organisation (--org; 0: the part's own, or as the
    // chip shows), and files with each 16-bit word low byte first.
    int nOrgBits = 0;
    bool bSwapBytes = false;
};

// Parses the arguments after the program name. Returns false and says why in
// `error` when they do not make a valid command line.
bool ParseCliArguments(const std::vector<std::string>& args, SCliArguments& out,
                       std::string& error);

// The --help text.
std::string CliUsage();

// The chips command's table.
std::string ChipTable();
