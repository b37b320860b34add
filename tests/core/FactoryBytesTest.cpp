// SPDX-License-Identifier: MIT
// A write to a chip whose maker wrote its upper half and protected it (the
// 24AA02E48 and its kin): only the lower half is programmed, and a file may
// give the upper half only as the chip holds it.
#include "core/ChipProgrammer.h"
#include "sim/SimulatedPort.h"
#include "support/HexRecords.h"
#include "support/RecordingSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Below 0x80 what the chip held; from 0x80 what its maker wrote (an EUI-48 at 0xFA).
std::string ChipBytes() {
    std::string bytes(256, '\0');
    for (int i = 0; i < 256; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>(i < 0x80 ? i * 3 + 1 : 0xFF);
    }
    bytes.replace(0xFA, 6, "\x00\x04\xA3\x12\x34\x56", 6);
    return bytes;
}

// The lower half the files write.
std::string NewLowerHalf() {
    std::string bytes(0x80, '\0');
    for (int i = 0; i < 0x80; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>(i * 7 + 5);
    }
    return bytes;
}

struct SFactoryCase {
    const char* name;
    const char* chip;
    std::string file; // a .bin's bytes, or an Intel HEX text
    EImageFormat format;
    bool changedOnly;
    std::string error; // empty: written
    int pages;         // of the write; the chip's lower half is NewLowerHalf() when written
};

class FactoryBytesTest : public testing::TestWithParam<SFactoryCase> {};

TEST_P(FactoryBytesTest, OnlyTheLowerHalfIsWrittenAndTheUpperHalfIsTheChips) {
    const SFactoryCase& c = GetParam();
    const SChipType* chip = FindChipType(c.chip);
    ASSERT_NE(chip, nullptr);
    CSimulatedPort port(chip->geometry, 0);
    const std::string held = ChipBytes();
    std::copy(held.begin(), held.end(), port.Chip().Memory().begin());
    CRecordingSink sink;
    CChipProgrammer programmer(port, sink);
    programmer.Initialise();
    programmer.SelectChip(*chip);
    programmer.SetClock(port.Clock());
    programmer.SetWritePolling(true);
    programmer.SetChangedPagesOnly(c.changedOnly);
    bool bKept = false;
    programmer.SetKeepOldContents([&](std::span<const uint8_t>) {
        bKept = true;
        return std::string();
    });
    programmer.OpenData("FILE", c.file, c.format);
    ASSERT_EQ(sink.messages, std::vector<std::string>{});

    programmer.ProgramImage();
    const std::string now(port.Chip().Memory().begin(), port.Chip().Memory().end());
    if (!c.error.empty()) {
        EXPECT_EQ(sink.messages, std::vector<std::string>{c.error});
        EXPECT_EQ(now, held);
        EXPECT_FALSE(bKept) << "no backup of a write refused";
        EXPECT_EQ(programmer.PagesWritten(), 0);
        return;
    }
    EXPECT_EQ(sink.messages, std::vector<std::string>{});
    EXPECT_EQ(now, NewLowerHalf() + held.substr(0x80));
    EXPECT_EQ(programmer.PagesWritten(), c.pages);
    EXPECT_EQ(programmer.PagesInWrite(), 0x80 / chip->geometry.nPageBytes);
    // The image holds what the chip holds: a Verify of it finds no difference.
    EXPECT_EQ(programmer.DataLen(), 256);
    programmer.VerifyChip();
    EXPECT_EQ(sink.messages, std::vector<std::string>{});
}

const std::string kRefusedAtFA =
    "Cannot write FILE: it gives address 0x00FA the byte 0xFF, but the 24AA02E48 holds 0x00 "
    "there, in 0x0080-0x00FF, which its maker wrote and protected for good (an EUI or serial "
    "number). Leave those addresses out of the file, or give them as the chip holds them, as a "
    "backup of it does.\nThe chip was not written.";

INSTANTIATE_TEST_SUITE_P(
    Cases, FactoryBytesTest,
    testing::Values(
        SFactoryCase{"LowerHalfOnly", "24AA02E48", NewLowerHalf(), EImageFormat::Binary, false, "",
                     16},
        // A backup of the chip writes back: its upper half is the chip's.
        SFactoryCase{"WholeChipAsItHoldsIt", "24AA02E48", NewLowerHalf() + ChipBytes().substr(0x80),
                     EImageFormat::Binary, true, "", 16},
        SFactoryCase{"WholeChipIn16BytePages", "24AA025E64",
                     NewLowerHalf() + ChipBytes().substr(0x80), EImageFormat::Binary, false, "", 8},
        SFactoryCase{"OneUpperByteAsItIs", "24AA02UID",
                     HexRecord(0, NewLowerHalf().substr(0, 16)) +
                         HexRecord(0x10, NewLowerHalf().substr(0x10, 0x70)) +
                         HexRecord(0xFB, std::string("\x04", 1)) + kHexEndRecord,
                     EImageFormat::Hex, false, "", 16},
        // Refused before any page, with or without the changed pages alone.
        SFactoryCase{"UpperHalfAllFF", "24AA02E48", NewLowerHalf() + std::string(0x80, '\xFF'),
                     EImageFormat::Binary, false, kRefusedAtFA, 0},
        SFactoryCase{"UpperHalfAllFFChangedOnly", "24AA02E48",
                     NewLowerHalf() + std::string(0x80, '\xFF'), EImageFormat::Binary, true,
                     kRefusedAtFA, 0}),
    [](const testing::TestParamInfo<SFactoryCase>& info) { return info.param.name; });

} // namespace
