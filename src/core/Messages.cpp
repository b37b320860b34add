// SPDX-License-Identifier: MIT
#include "core/Messages.h"
#include "core/ChipAccess.h"
#include "core/ChipTypes.h"

#include "files/FileMessages.h"

#include <algorithm>
#include <cstdio>

namespace {

// The hex digits an address takes on a chip of `chipSize` bytes: four, or
// five past 64 KiB, so that all of a chip's addresses have the same width.
int AddressDigits(int chipSize) {
    return chipSize > 0x10000 ? 5 : 4;
}

// "0x03FF", "0x00400" on a chip past 64 KiB; an address past the chip may need more.
std::string AddressText(int address, int chipSize) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", AddressDigits(chipSize),
                  static_cast<unsigned>(address));
    return text;
}

// "0x0000-0x03FF".
std::string AddressRange(int first, int last, int chipSize) {
    return AddressText(first, chipSize) + "-" + AddressText(last, chipSize);
}

// One line for each listed difference, each starting a new line, then how
// many more. The addresses take the width the last listed needs, so they
// line up.
std::string DifferenceLines(const std::vector<SByteDifference>& differences, const char* expected,
                            size_t cap = kListedDifferences) {
    const size_t listed = std::min(differences.size(), cap);
    const int width = listed > 0 && differences[listed - 1].nAddress > 0xFFFF ? 5 : 4;
    std::string text;
    for (size_t i = 0; i < listed; ++i) {
        const SByteDifference& d = differences[i];
        char line[64];
        std::snprintf(line, sizeof line, "\n0x%0*X: chip 0x%02X, %s 0x%02X", width,
                      static_cast<unsigned>(d.nAddress), static_cast<unsigned>(d.nChip), expected,
                      static_cast<unsigned>(d.nExpected));
        text += line;
    }
    if (differences.size() > listed) {
        const auto all = static_cast<long long>(differences.size());
        text += "\nand ";
        text += GroupedNumber(all - static_cast<long long>(listed));
        text += " more (";
        text += GroupedNumber(all);
        text += " bytes differ)";
    }
    return text;
}

// "Cannot verify against h.bin", "Cannot compare with h.bin".
std::string CannotCompare(ECompareVerb eVerb, const std::string& name) {
    return (eVerb == ECompareVerb::Verify ? "Cannot verify against " : "Cannot compare with ") +
           name;
}

} // namespace

std::string FileDifferencesMessage(const std::string& name, int compared,
                                   const std::vector<SByteDifference>& differences, size_t listed) {
    return "The chip does not match " + name + " (" + ByteCountText(compared) +
           " compared):" + DifferenceLines(differences, "file", listed);
}

std::string WrittenDifferencesMessage(int compared,
                                      const std::vector<SByteDifference>& differences) {
    return "The chip does not hold what was written (" + ByteCountText(compared) +
           " compared):" + DifferenceLines(differences, "written") +
           "\nCheck that the chip is not write-protected (its WP pin tied high) and that the "
           "chip chosen is the one on the cable; then write again.";
}

const char* ComparedWord(ECompareVerb eVerb) {
    return eVerb == ECompareVerb::Verify ? "verified" : "compared";
}

std::string VerifyWithoutDataMessage(ECompareVerb eVerb, const std::string& name) {
    return CannotCompare(eVerb, name) +
           ": it holds no data bytes, so there is nothing to compare the chip with. Check that "
           "the file is complete.";
}

std::string VerifyFileBeyondChipMessage(ECompareVerb eVerb, const std::string& name,
                                        int firstAddress, int chipSize) {
    return CannotCompare(eVerb, name) + ": it holds data at address " +
           AddressText(firstAddress, chipSize) + ", but the chip has " + GroupedNumber(chipSize) +
           " bytes (addresses " + AddressText(0, chipSize) + " to " +
           AddressText(chipSize - 1, chipSize) +
           "). Choose the file made for this chip, or the chip it was made for.";
}

std::string VerifyMismatchMessage(int address, uint8_t read, uint8_t expected, int chipSize) {
    char text[128];
    const int digits = AddressDigits(chipSize);
    std::snprintf(text, sizeof text,
                  "Verify error in address 0X%*.*x\n           Data Read=0X%2.2x\n"
                  "           Prog  Data=0x%2.2x",
                  digits, digits, static_cast<unsigned>(address), static_cast<unsigned>(read),
                  static_cast<unsigned>(expected));
    return text;
}

std::string NoChipMessage(const std::string& action, const std::string& noAnswer,
                          const std::string& advice) {
    std::string text = "The chip was not " + action + ": " + noAnswer + ".\n";
    text += advice;
    text += "\nA chip still busy with a write cycle does not answer either: wait a moment and "
            "try again.";
    return text;
}

std::string ChipNotCarriedMessage(const std::string& action, const SChipType& chip) {
    const char* bus = ChipBusName(chip.geometry.eBus);
    return "The chip was not " + action + ": the " + chip.pszName + " is " +
           (chip.geometry.eBus == EChipBus::Microwire ? "a " : "an ") + bus +
           " EEPROM, and this port cannot carry " + bus + " chips. Choose a port that can.";
}

std::string TransferFailedMessage(const std::string& action, const std::string& failure) {
    return "The chip was not " + action + ": " + failure + ".";
}

std::string WriteFailedMessage(int written, int chipSize, const std::string& failure) {
    if (written == 0) {
        return TransferFailedMessage("written", failure);
    }
    return "The chip is partly written (" + AddressRange(0, written - 1, chipSize) + " of " +
           AddressRange(0, chipSize - 1, chipSize) + "): " + failure + ".";
}

std::string NoFileToWriteMessage() {
    return "There is no file to write: choose one with Open File first.\n"
           "The chip was not written.";
}

std::string FileBeyondChipMessage(const std::string& path, int firstAddress, int chipSize) {
    return "Cannot write " + path + ": it holds data at address " +
           AddressText(firstAddress, chipSize) + ", but the chip has " + GroupedNumber(chipSize) +
           " bytes (addresses " + AddressText(0, chipSize) + " to " +
           AddressText(chipSize - 1, chipSize) +
           "), so that data would be lost. Choose a file made for this chip.\n"
           "The chip was not written.";
}

std::string FileWithoutDataMessage(const std::string& path) {
    return "Cannot write " + path +
           ": the file holds no data bytes, and writing it would only erase the chip. Check "
           "that the file is complete (a download or an export may have failed).\n"
           "The chip was not written.";
}

std::string FactoryBytesMessage(const std::string& path, int address, uint8_t given, uint8_t held,
                                const std::string& chip, int firstFactory, int chipSize) {
    return "Cannot write " + path + ": it gives address " + AddressText(address, chipSize) +
           " the byte " + ByteText(given) + ", but the " + chip + " holds " + ByteText(held) +
           " there, in " + AddressRange(firstFactory, chipSize - 1, chipSize) +
           ", which its maker wrote and protected for good (an EUI or serial number). Leave those "
           "addresses out of the file, or give them as the chip holds them, as a backup of it "
           "does.\nThe chip was not written.";
}

std::string AddressRangeText(int first, int last, int chipSize) {
    return AddressRange(first, last, chipSize);
}

std::string ChipAddressText(int address, int chipSize) {
    return AddressText(address, chipSize);
}

std::string VerifyBeyondChipMessage(int dataLen, int chipSize) {
    return "The chip was not verified: the image holds " + GroupedNumber(dataLen) +
           " bytes, more than the chip's " + GroupedNumber(chipSize) + ". Open a file of at most " +
           GroupedNumber(chipSize) + " bytes, or Read the chip, then verify again.";
}

std::string ByteCountText(int n) {
    return GroupedNumber(n) + (n == 1 ? " byte" : " bytes");
}

std::string ByteText(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value & 0xFF));
    return text;
}

std::string WriteCycleTimeoutMessage(int address, int chipSize, const std::string& busy,
                                     const char* unit) {
    return std::string("The chip was not written: it did not finish its write cycle for the ") +
           unit + " at " + AddressText(address, chipSize) + " within 25 ms (" + busy +
           ").\n"
           "Check that the chip chosen is the one on the cable, and the chip's power supply; "
           "then write again.";
}

std::string InterruptedWriteMessage(int written, int chipSize, const char* retry) {
    if (written == 0) {
        return "Interrupted: the chip was not written.";
    }
    return "Interrupted: the chip is partly written (" + AddressRange(0, written - 1, chipSize) +
           " of " + AddressRange(0, chipSize - 1, chipSize) + "); " + retry + " it again.";
}

std::string StoppedCompareMessage() {
    return "Stopped: the chip was not compared to its end, so no list of differences is given; "
           "compare it again.";
}

std::string InterruptedVerifyMessage(int chipSize) {
    return "Interrupted: the chip is written (" + AddressRange(0, chipSize - 1, chipSize) +
           "), but its verify did not finish; verify it before use.";
}

std::string StoppedReadMessage(EStoppedRead eWhat, int done, int chipSize) {
    const std::string part =
        AddressRange(0, done - 1, chipSize) + " of " + AddressRange(0, chipSize - 1, chipSize);
    switch (eWhat) {
    case EStoppedRead::Read:
        return "Stopped: the chip was read only as far as " + part +
               ", so the image is as it was; read it again for the whole chip.";
    case EStoppedRead::BlankCheck:
        return "Stopped: the chip was read only as far as " + part +
               ", so its blank check did not finish; check it again.";
    case EStoppedRead::Verify:
        break;
    }
    return "Stopped: the chip was verified only as far as " + part +
           ", with no difference there; verify it again for the rest.";
}

std::string BlockProtectBitsText(uint8_t status) {
    return std::string("BP1 BP0 = ") + ((status & 0x08) != 0 ? "1" : "0") + " " +
           ((status & 0x04) != 0 ? "1" : "0");
}

std::string ProtectionText(const SChipProtection& protection, int chipSize) {
    if (!protection.Any(chipSize)) {
        return "no block protection";
    }
    return BlockProtectBitsText(protection.nStatus) + ", protecting " +
           AddressRange(protection.nFrom, chipSize - 1, chipSize);
}

std::string ProtectedWriteMessage(int from, int chipSize, uint8_t status, bool bChangedOnly) {
    return "The chip was not written: the block-protect bits in its status register (" +
           BlockProtectBitsText(status) + ") protect " +
           AddressRange(from, chipSize - 1, chipSize) + ", and this write would " +
           (bChangedOnly ? "change bytes" : "program pages") + " there.";
}

std::string ProtectionKeptMessage(EProtectionStep step, const std::string& failure) {
    switch (step) {
    case EProtectionStep::Clearing:
        return "The chip was not written: its block protection could not be cleared: " + failure +
               ".";
    case EProtectionStep::RestoringAfterWrite:
        return "The chip is written, but not verified: its block protection could not be set "
               "back: " +
               failure + ". Write again to set it.";
    case EProtectionStep::RestoringAfterFailure:
        break;
    }
    return "Its block protection could not be set back either: " + failure +
           ". The chip is left without it: write again to set it.";
}

std::string SwappedBackupMessage(const std::string& path) {
    return "Cannot open " + path +
           " with byte swapping on: it is a backup Kestrin kept, which holds each 16-bit word "
           "high byte first, as the chip does, and would go back with its bytes the wrong way "
           "round. Turn byte swapping off (leave out --swap-bytes; in the window, uncheck Swap "
           "Bytes of 16-bit Words in the Chip menu) to restore it.";
}

std::string BackupOrganisationMessage(const std::string& name, int nBackupBits, int nWordBits) {
    return "Cannot write " + name + ": it is a backup of the chip read with " +
           std::to_string(nBackupBits) + "-bit words, and the chip is written with " +
           std::to_string(nWordBits) +
           "-bit words, where its bytes would land in other places. "
           "Wire the chip's ORG pin (pin 6) " +
           (nBackupBits == 8 ? "low" : "high") + " and choose " + std::to_string(nBackupBits) +
           "-bit words (--org=" + std::to_string(nBackupBits) +
           ", or Organisation in the window's Chip menu), then write again.\n"
           "The chip was not written.";
}
