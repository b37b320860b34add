// SPDX-License-Identifier: MIT
// Every chip of the 24Cxx family on the simulated port, driven by hand-made
// line sequences from the datasheets.
#include "ChipFamily.h"
#include "ChipPattern.h"
#include "LineDriver.h"
#include "sim/SimulatedPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kUs = 1'000;
constexpr uint64_t kMs = 1'000'000;

const SChipGeometry& Geometry(const std::string& name) {
    return std::find_if(kFamily.begin(), kFamily.end(),
                        [&](const SFamilyChip& c) { return name == c.name; })
        ->geometry;
}

// The chip with every address pin it has wired high, so a device address
// that ignores the pins shows.
int AllPins(const SChipGeometry& geometry) {
    return 7 & ~(geometry.nBlockMask | geometry.nIgnoredBits | geometry.nZeroBits);
}

class FamilyTest : public testing::TestWithParam<SFamilyChip> {
protected:
    const SChipGeometry& geometry = GetParam().geometry;
    CSimulatedPort port{geometry, AllPins(geometry)};
    CEeprom24& chip = port.Chip();
    CLineDriver lines{port};

    void FillPattern() { ::FillPattern(chip); }
    std::vector<uint8_t> MemoryAt(std::initializer_list<int> addresses) const {
        return ::MemoryAt(chip, addresses);
    }
};

std::string ChipName(const testing::TestParamInfo<SFamilyChip>& info) {
    return info.param.name;
}

// One of the three places after 1010 in the device address byte, as the
// datasheet spells it: an address pin the bit must match, a bit of the
// memory address it carries, or a bit without a pin, ignored ('x') or taken
// only as 0 ('0').
struct SPlace {
    int pin = -1;
    int memoryBit = -1;
    char fixed = 0;
};

// The places of A2, A1 and A0 in that order, from a spelling such as
// "1010 A2 P1 P0 (P1=A9 P0=A8)".
std::array<SPlace, 3> Places(const std::string& spelling) {
    std::istringstream words(spelling);
    std::string code;
    std::array<std::string, 3> names;
    words >> code >> names[0] >> names[1] >> names[2];
    EXPECT_EQ(code, "1010");
    std::map<std::string, std::string> meanings;
    for (std::string word; words >> word;) {
        std::erase(word, '(');
        std::erase(word, ')');
        const size_t equals = word.find('=');
        meanings[word.substr(0, equals)] = word.substr(equals + 1);
    }
    std::array<SPlace, 3> places;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "x" || names[i] == "0") {
            places[i].fixed = names[i][0];
            continue;
        }
        const std::string name = meanings.count(names[i]) != 0 ? meanings[names[i]] : names[i];
        EXPECT_EQ(name[0], 'A') << spelling;
        const int number = std::stoi(name.substr(1));
        if (number <= 2) {
            EXPECT_EQ(number, 2 - static_cast<int>(i)) << spelling << ": a pin in another's place";
            places[i].pin = number;
        } else {
            places[i].memoryBit = number;
        }
    }
    return places;
}

// Whether the chip has a pin wherever `pins` has a 1.
bool HasPins(const std::array<SPlace, 3>& places, int pins) {
    for (size_t i = 0; i < places.size(); ++i) {
        if (places[i].pin < 0 && ((pins >> (2 - i)) & 1) != 0) {
            return false;
        }
    }
    return true;
}

// The device address (R/W = 0) that reaches memory address `address` on the
// chip wired to `pins`, by the spelling.
int SpelledDeviceAddress(const std::array<SPlace, 3>& places, int pins, int address) {
    int value = 0xA0;
    for (size_t i = 0; i < places.size(); ++i) {
        const int bit = places[i].fixed != 0 ? 0
                        : places[i].pin >= 0 ? (pins >> places[i].pin) & 1
                                             : (address >> places[i].memoryBit) & 1;
        value |= bit << (3 - i);
    }
    return value;
}

TEST_P(FamilyTest, AnswersOnlyAtItsOwnDeviceAddresses) {
    const std::array<SPlace, 3> places = Places(GetParam().deviceAddress);
    for (int pins = 0; pins < 8; ++pins) {
        EXPECT_EQ(geometry.TakesAddressPins(pins), HasPins(places, pins)) << "pins " << pins;
        if (!HasPins(places, pins)) {
            continue;
        }
        CSimulatedPort wired(geometry, pins);
        CLineDriver wires(wired);
        uint64_t own = 0;
        for (int value = 0; value < 256; ++value) {
            // 1010, then each pin's place as the pin is wired, and 0 where
            // only 0 is taken; a memory address bit's place, or an ignored
            // one, takes either value.
            bool bOwn = value >> 4 == 0b1010;
            for (size_t i = 0; i < places.size(); ++i) {
                const int bit = (value >> (3 - i)) & 1;
                if (places[i].pin >= 0) {
                    bOwn = bOwn && bit == ((pins >> places[i].pin) & 1);
                } else if (places[i].fixed == '0') {
                    bOwn = bOwn && bit == 0;
                }
            }
            own += bOwn ? 1 : 0;
            EXPECT_EQ(wires.Transfer({static_cast<uint8_t>(value)}), bOwn)
                << "pins " << pins << ", device address " << value;
        }
        EXPECT_EQ(wired.Counters().nBytesAcked, own);
        EXPECT_EQ(own, 2u << (geometry.BlockBits() +
                              std::popcount(static_cast<unsigned>(geometry.nIgnoredBits))))
            << "pins " << pins;
    }
}

// The first and last byte of every block, each written with the device
// address and word address the datasheet gives for it, land there; and the
// programmer's device address for them is that same byte.
TEST_P(FamilyTest, EveryBlockIsReachedAtTheDeviceAddressItsDatasheetSpells) {
    const std::array<SPlace, 3> places = Places(GetParam().deviceAddress);
    const int pins = AllPins(geometry);
    chip.SetWriteCycleTimeNs(kUs);
    std::vector<uint8_t> expected(geometry.nSize, 0xFF);
    for (int block = 0; block < geometry.nSize; block += geometry.BlockBytes()) {
        for (const int address : {block, block + geometry.BlockBytes() - 1}) {
            const int device = SpelledDeviceAddress(places, pins, address);
            EXPECT_EQ(geometry.DeviceAddress(pins, address), device) << "address " << address;
            std::vector<uint8_t> bytes{static_cast<uint8_t>(device)};
            if (geometry.nAddressBytes == 2) {
                bytes.push_back(static_cast<uint8_t>(address >> 8));
            }
            bytes.push_back(static_cast<uint8_t>(address));
            bytes.push_back(static_cast<uint8_t>(address * 7 + 1));
            // The factory's bytes keep theirs.
            if (address < geometry.WritableBytes()) {
                expected[address] = bytes.back();
            }
            EXPECT_TRUE(lines.Transfer(bytes)) << "address " << address;
            lines.Wait(kUs);
        }
    }
    EXPECT_EQ(chip.Memory(), expected);
}

TEST_P(FamilyTest, PageWriteRollsOverInsideItsPage) {
    const int page = geometry.nPageBytes;
    // Two bytes before the end of a page in the upper half of what can be
    // written, in a block of its own where there are blocks.
    const int start = geometry.WritableBytes() / 2 + page - 2;
    const int base = start - start % page;
    std::vector<uint8_t> data;
    std::vector<uint8_t> expected(geometry.nSize, 0xFF);
    for (int i = 0; i < page + 3; ++i) {
        data.push_back(static_cast<uint8_t>(i * 37 + 11));
        // Later bytes overwrite the page's first ones.
        expected[base + (start - base + i) % page] = data.back();
    }

    EXPECT_TRUE(lines.Write(start, data));

    EXPECT_EQ(chip.Memory(), expected);
    EXPECT_EQ(port.Counters().nBytesAcked, lines.Select(start).size() + data.size());
    lines.Wait(5 * kMs);
    EXPECT_EQ(lines.ReadCurrent(1), MemoryAt({base + 1}))
        << "the counter stands after the last byte written, inside the page";
}

TEST_P(FamilyTest, SequentialReadRunsOnWhereItsDatasheetSays) {
    FillPattern();
    const int last = geometry.nSize - 1;
    const int half = geometry.nSize / 2;
    if (!geometry.bReadWrapsInBlock) {
        // Across blocks, and from the last byte to 0.
        EXPECT_EQ(lines.ReadAt(last - 2, 6), MemoryAt({last - 2, last - 1, last, 0, 1, 2}));
        EXPECT_EQ(lines.ReadCurrent(1), MemoryAt({3}));
        EXPECT_EQ(lines.ReadAt(half - 1, 2), MemoryAt({half - 1, half}));
        EXPECT_EQ(chip.AddressCounter(), half + 1);
        return;
    }
    // The 24xx515 and 24xx1025 have two blocks (B0), and a read wraps to the
    // start of its own block: the second block is never a copy of the first.
    EXPECT_EQ(lines.ReadAt(half - 2, 4), MemoryAt({half - 2, half - 1, 0, 1}));
    EXPECT_EQ(lines.ReadCurrent(1), MemoryAt({2}));
    EXPECT_EQ(lines.ReadAt(last - 1, 4), MemoryAt({last - 1, last, half, half + 1}));
    EXPECT_EQ(chip.AddressCounter(), half + 2);
}

TEST_P(FamilyTest, WriteProtectedChipAcknowledgesAndStoresNothing) {
    chip.SetWriteProtect(true);
    const int address = geometry.nSize - 3;
    EXPECT_TRUE(lines.Write(address, {0x00, 0x11, 0x22}));
    EXPECT_FALSE(chip.Busy(port.NowNs())) << "nothing to program: no write cycle";
    EXPECT_EQ(lines.ReadAt(address, 3), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
}

// Bytes its maker protected take no write: the chip acknowledges the page
// and has nothing to program. The page below them takes one as ever.
TEST_P(FamilyTest, TheFactorysBytesTakeNoWrite) {
    const int page = geometry.nPageBytes;
    const int last = geometry.WritableBytes() - page;
    const std::vector<uint8_t> data(static_cast<size_t>(page), 0x5A);
    EXPECT_TRUE(lines.Write(last, data));
    EXPECT_TRUE(chip.Busy(port.NowNs()));
    lines.Wait(5 * kMs);
    EXPECT_EQ(lines.ReadAt(last, page), data);
    if (geometry.nFactoryBytes == 0) {
        return;
    }
    FillPattern();
    const std::vector<uint8_t> before = chip.Memory();
    for (int at = geometry.WritableBytes(); at < geometry.nSize; at += page) {
        EXPECT_TRUE(lines.Write(at, data)) << "page at " << at;
        EXPECT_FALSE(chip.Busy(port.NowNs())) << "nothing to program: no write cycle";
    }
    EXPECT_EQ(chip.Memory(), before);
}

TEST_P(FamilyTest, AbsentChipNeverAnswersNorPullsSda) {
    chip.SetPresent(false);
    EXPECT_FALSE(lines.Write(0, {0x00}));
    EXPECT_FALSE(lines.Transfer(
        {static_cast<uint8_t>(geometry.DeviceAddress(AllPins(geometry), 0) | 1)}, false));
    EXPECT_EQ(lines.ReceiveByte(false), 0xFF);
    lines.Stop();
    EXPECT_EQ(port.Counters().nBytesAcked, 0u);
    EXPECT_EQ(chip.Memory(), std::vector<uint8_t>(geometry.nSize, 0xFF));
}

INSTANTIATE_TEST_SUITE_P(Family, FamilyTest, testing::ValuesIn(kFamily), ChipName);

// The bytes after START, as the datasheets spell them for a chip wired to `pins`.
struct SAddressCase {
    const char* name;
    const char* chip;
    int pins;
    std::vector<uint8_t> select; // device address, then the word address
    bool bAck;
    int address; // where the data byte lands when acknowledged
};

void PrintTo(const SAddressCase& c, std::ostream* os) {
    *os << c.name;
}

class AddressingTest : public testing::TestWithParam<SAddressCase> {};

TEST_P(AddressingTest, DataLandsAtTheAddressTheBytesSelect) {
    const SAddressCase& c = GetParam();
    CSimulatedPort port(Geometry(c.chip), c.pins);
    CLineDriver lines(port);
    std::vector<uint8_t> bytes = c.select;
    bytes.push_back(0x5A);

    EXPECT_EQ(lines.Transfer(bytes), c.bAck);

    std::vector<uint8_t> expected(port.Chip().Size(), 0xFF);
    if (c.bAck) {
        expected[c.address] = 0x5A;
    }
    EXPECT_EQ(port.Chip().Memory(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Datasheets, AddressingTest,
    testing::Values(
        // 1010 A2 A1 A0, one word-address byte whose top bit the 24C01 ignores.
        SAddressCase{"C01AtPins7TopBitIgnored", "24C01", 7, {0xAE, 0xFF}, true, 0x7F},
        SAddressCase{"C01WrongPins", "24C01", 7, {0xAC, 0x10}, false, 0},
        SAddressCase{"C02LastByte", "24C02", 0, {0xA0, 0xFF}, true, 0xFF},
        // 1010 x x x: the chip selects ignored, whatever the pins were meant to be.
        SAddressCase{"E48AtAnyAddress", "24AA02E48", 0, {0xAE, 0x10}, true, 0x10},
        SAddressCase{"UIDAtAnyAddress", "24AA02UID", 5, {0xA2, 0x7F}, true, 0x7F},
        SAddressCase{"E48WrongCode", "24AA02E48", 0, {0xB0, 0x10}, false, 0},
        SAddressCase{"025E48OwnPins", "24AA025E48", 5, {0xAA, 0x10}, true, 0x10},
        SAddressCase{"025E64WrongPins", "24AA025E64", 5, {0xA8, 0x10}, false, 0},
        // 1010 A2 A1 P0: the block in bit 1.
        SAddressCase{"C04Block1AtA1High", "24C04", 2, {0xA6, 0xA5}, true, 0x1A5},
        SAddressCase{"C04WrongA2", "24C04", 2, {0xAE, 0xA5}, false, 0},
        // 1010 A2 P1 P0.
        SAddressCase{"C08Block2AtA2High", "24C08", 4, {0xAC, 0xF0}, true, 0x2F0},
        SAddressCase{"C08A2LowWhenWiredHigh", "24C08", 4, {0xA4, 0xF0}, false, 0},
        // 1010 P2 P1 P0: any device address of the family's pattern is its own.
        SAddressCase{"C16Block7", "24C16", 0, {0xAE, 0xFF}, true, 0x7FF},
        // Two word-address bytes, high first; bits above the chip's size are ignored.
        SAddressCase{"C32HighByteFirst", "24C32", 3, {0xA6, 0x0A, 0xBC}, true, 0xABC},
        SAddressCase{"C32HighBitsIgnored", "24C32", 3, {0xA6, 0xFA, 0xBC}, true, 0xABC},
        SAddressCase{"C32WrongPins", "24C32", 3, {0xA2, 0x0A, 0xBC}, false, 0},
        SAddressCase{"C256LastByte", "24C256", 1, {0xA2, 0x7F, 0xFF}, true, 0x7FFF},
        SAddressCase{"C512AtPins7", "24C512", 7, {0xAE, 0xFE, 0xDC}, true, 0xFEDC},
        // 24xx515: 1010 B0 A1 A0, B0 standing for A15; the word address's top bit is a
        // don't-care, so only B0 reaches the upper 32 KiB.
        SAddressCase{"LC515Block1ViaB0", "24LC515", 2, {0xAC, 0x00, 0x00}, true, 0x8000},
        SAddressCase{"LC515TopWordBitIgnored", "24LC515", 2, {0xA4, 0x80, 0x00}, true, 0x0000},
        SAddressCase{"LC515LastByte", "24LC515", 2, {0xAC, 0xFF, 0xFF}, true, 0xFFFF},
        SAddressCase{"LC515LastOfBlock0", "24LC515", 2, {0xA4, 0x7F, 0xFF}, true, 0x7FFF},
        SAddressCase{"LC515WrongA1", "24LC515", 2, {0xA0, 0x00, 0x00}, false, 0},
        SAddressCase{"LC515WrongA0", "24LC515", 2, {0xAE, 0x00, 0x00}, false, 0},
        // 24xx1025: 1010 B0 A1 A0, B0 standing for A16.
        SAddressCase{"LC1025Block1ViaB0", "24LC1025", 1, {0xAA, 0x00, 0x00}, true, 0x10000},
        SAddressCase{"LC1025LastOfBlock0", "24LC1025", 1, {0xA2, 0xFF, 0xFF}, true, 0xFFFF},
        SAddressCase{"LC1025LastByte", "24LC1025", 1, {0xAA, 0xFF, 0xFF}, true, 0x1FFFF},
        SAddressCase{"LC1025WrongA0", "24LC1025", 1, {0xA8, 0x00, 0x00}, false, 0},
        SAddressCase{"LC1025WrongA1", "24LC1025", 1, {0xA6, 0x00, 0x00}, false, 0},
        // AT24C1024B: 1010 A2 A1 P0, P0 standing for A16.
        SAddressCase{"C1024Block1ViaP0", "24C1024", 2, {0xA6, 0x00, 0x10}, true, 0x10010},
        SAddressCase{"C1024Block0", "24C1024", 2, {0xA4, 0xAB, 0xCD}, true, 0xABCD},
        SAddressCase{"C1024WrongA1", "24C1024", 2, {0xA2, 0x00, 0x10}, false, 0},
        SAddressCase{"C1024WrongA2", "24C1024", 2, {0xAE, 0x00, 0x10}, false, 0},
        // AT24C1024: 10100 A1 P0; with no A2 pin it never answers at 1010 1.
        SAddressCase{"AT1024Block1ViaP0", "AT24C1024", 2, {0xA6, 0x00, 0x10}, true, 0x10010},
        SAddressCase{"AT1024NeverAtA2", "AT24C1024", 6, {0xAE, 0x00, 0x10}, false, 0},
        SAddressCase{"AT1024A2WiredIsNoPin", "AT24C1024", 6, {0xA6, 0x00, 0x10}, true, 0x10010},
        // 24CM01 (AT24CM01, M24M01, CAT24M01): 1010 A2 A1 A16.
        SAddressCase{"CM01Block1ViaA16", "24CM01", 6, {0xAE, 0x00, 0x00}, true, 0x10000},
        SAddressCase{"CM01Block1", "24CM01", 6, {0xAE, 0x23, 0x45}, true, 0x12345},
        SAddressCase{"CM01LastOfBlock0", "24CM01", 6, {0xAC, 0xFF, 0xFF}, true, 0xFFFF},
        SAddressCase{"CM01WrongA1", "24CM01", 6, {0xAA, 0x00, 0x00}, false, 0},
        SAddressCase{"CM01WrongA2", "24CM01", 6, {0xA6, 0x00, 0x00}, false, 0},
        // 24CM02 (AT24CM02, M24M02): 1010 A2 A17 A16.
        SAddressCase{"CM02Block3", "24CM02", 4, {0xAE, 0x00, 0x00}, true, 0x30000},
        SAddressCase{"CM02Block1", "24CM02", 4, {0xAA, 0xBC, 0xDE}, true, 0x1BCDE},
        SAddressCase{"CM02Block2", "24CM02", 4, {0xAC, 0x00, 0x01}, true, 0x20001},
        SAddressCase{"CM02LastByte", "24CM02", 4, {0xAE, 0xFF, 0xFF}, true, 0x3FFFF},
        SAddressCase{"CM02WrongA2", "24CM02", 4, {0xA6, 0x00, 0x00}, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A page write or a sequential read at the end of a block, spelled as the
// bytes after START: where the four data bytes land, or which addresses the
// bytes read come from.
struct SBlockEndCase {
    const char* name;
    const char* chip;
    int pins;
    std::vector<uint8_t> select; // device address, then the word address
    std::vector<int> addresses;
};

void PrintTo(const SBlockEndCase& c, std::ostream* os) {
    *os << c.name;
}

class PageWriteAtBlockEndTest : public testing::TestWithParam<SBlockEndCase> {};

TEST_P(PageWriteAtBlockEndTest, RollsOverInsideItsPageNeverIntoTheNextBlock) {
    const SBlockEndCase& c = GetParam();
    CSimulatedPort port(Geometry(c.chip), c.pins);
    CLineDriver lines(port);
    const std::vector<uint8_t> data{0x11, 0x22, 0x33, 0x44};
    std::vector<uint8_t> bytes = c.select;
    bytes.insert(bytes.end(), data.begin(), data.end());

    EXPECT_TRUE(lines.Transfer(bytes));

    std::vector<uint8_t> expected(port.Chip().Size(), 0xFF);
    for (size_t i = 0; i < data.size(); ++i) {
        expected[c.addresses[i]] = data[i];
    }
    EXPECT_EQ(port.Chip().Memory(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Datasheets, PageWriteAtBlockEndTest,
    testing::Values(
        // 64-byte pages; block 0 ends at 0x7FFF.
        SBlockEndCase{"LC515", "24LC515", 0, {0xA0, 0x7F, 0xFE}, {0x7FFE, 0x7FFF, 0x7FC0, 0x7FC1}},
        // 128-byte pages; block 0 ends at 0xFFFF.
        SBlockEndCase{
            "LC1025", "24LC1025", 0, {0xA0, 0xFF, 0xFE}, {0xFFFE, 0xFFFF, 0xFF80, 0xFF81}},
        // 256-byte pages.
        SBlockEndCase{"C1024", "24C1024", 0, {0xA0, 0xFF, 0xFE}, {0xFFFE, 0xFFFF, 0xFF00, 0xFF01}},
        SBlockEndCase{"CM01", "24CM01", 0, {0xA0, 0xFF, 0xFE}, {0xFFFE, 0xFFFF, 0xFF00, 0xFF01}},
        SBlockEndCase{
            "CM02Block2", "24CM02", 0, {0xA4, 0xFF, 0xFE}, {0x2FFFE, 0x2FFFF, 0x2FF00, 0x2FF01}},
        // The last page of the chip: no block after it to run into either.
        SBlockEndCase{
            "CM02Last", "24CM02", 0, {0xA6, 0xFF, 0xFF}, {0x3FFFF, 0x3FF00, 0x3FF01, 0x3FF02}}),
    [](const auto& info) { return std::string(info.param.name); });

class ReadAtBlockEndTest : public testing::TestWithParam<SBlockEndCase> {};

TEST_P(ReadAtBlockEndTest, RunsOnWhereItsDatasheetSays) {
    const SBlockEndCase& c = GetParam();
    CSimulatedPort port(Geometry(c.chip), c.pins);
    FillPattern(port.Chip());
    CLineDriver lines(port);
    ASSERT_TRUE(lines.Transfer(c.select, false));
    ASSERT_TRUE(lines.Transfer({static_cast<uint8_t>(c.select[0] | 1)}, false));
    std::vector<uint8_t> read;
    std::vector<uint8_t> expected;
    for (size_t i = 0; i < c.addresses.size(); ++i) {
        read.push_back(lines.ReceiveByte(i + 1 != c.addresses.size()));
        expected.push_back(port.Chip().Memory()[c.addresses[i]]);
    }
    lines.Stop();
    EXPECT_EQ(read, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Datasheets, ReadAtBlockEndTest,
    testing::Values(
        // The 24xx515 and 24xx1025 wrap to their block's start: the second
        // block is never read by running on from the first.
        SBlockEndCase{"LC515Block0", "24LC515", 0, {0xA0, 0x7F, 0xFE}, {0x7FFE, 0x7FFF, 0, 1}},
        SBlockEndCase{"LC515Block1", "24LC515", 0, {0xA8, 0x7F, 0xFF}, {0xFFFF, 0x8000, 0x8001}},
        SBlockEndCase{"LC515Block1ViaB0Alone", "24LC515", 3, {0xAE, 0x00, 0x00}, {0x8000, 0x8001}},
        SBlockEndCase{"LC1025Block0", "24LC1025", 0, {0xA0, 0xFF, 0xFF}, {0xFFFF, 0, 1}},
        SBlockEndCase{"LC1025Block1", "24LC1025", 0, {0xA8, 0xFF, 0xFF}, {0x1FFFF, 0x10000}},
        // The others run on into the next block, and from the last byte to 0.
        SBlockEndCase{"C1024", "24C1024", 0, {0xA0, 0xFF, 0xFF}, {0xFFFF, 0x10000, 0x10001}},
        SBlockEndCase{"CM01", "24CM01", 0, {0xA0, 0xFF, 0xFF}, {0xFFFF, 0x10000, 0x10001}},
        SBlockEndCase{"CM01Last", "24CM01", 0, {0xA2, 0xFF, 0xFF}, {0x1FFFF, 0, 1}},
        SBlockEndCase{"CM02Block2", "24CM02", 0, {0xA4, 0xFF, 0xFF}, {0x2FFFF, 0x30000}},
        SBlockEndCase{"CM02Block3", "24CM02", 0, {0xA6, 0x00, 0x00}, {0x30000, 0x30001}},
        SBlockEndCase{"CM02Last", "24CM02", 0, {0xA6, 0xFF, 0xFF}, {0x3FFFF, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// When, in simulated time, the chip answers its device address again after a write.
struct SCycleCase {
    const char* name;
    const char* chip;
    uint64_t cycleNs; // 0: the chip's default
    bool bData;       // the write held a data byte before its STOP
    uint64_t probeNs; // after the STOP, when the chip takes the address byte
    bool bAck;
};

void PrintTo(const SCycleCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteCycleTest : public testing::TestWithParam<SCycleCase> {};

TEST_P(WriteCycleTest, ChipAnswersExactlyWhenItsWriteCycleEnds) {
    const SCycleCase& c = GetParam();
    const SChipGeometry& geometry = Geometry(c.chip);
    CSimulatedPort port(geometry, AllPins(geometry));
    if (c.cycleNs != 0) {
        port.Chip().SetWriteCycleTimeNs(c.cycleNs);
    }
    CLineDriver lines(port);
    const int address = geometry.nSize - 1;
    ASSERT_TRUE(
        lines.Write(address, c.bData ? std::vector<uint8_t>{0x42} : std::vector<uint8_t>{}));
    const uint64_t stopNs = port.Clock().NowNs();

    // START and the device address, its eighth falling SCL edge (where the
    // chip decides) moved to stopNs + probeNs.
    const uint8_t device = lines.Select(address)[0];
    lines.Start();
    for (int bit = 7; bit >= 0; --bit) {
        lines.Sda(((device >> bit) & 1) != 0);
        lines.Scl(true);
        if (bit == 0) {
            lines.Wait(stopNs + c.probeNs - kUs - port.NowNs());
        }
        lines.Scl(false);
    }
    ASSERT_EQ(port.Clock().NowNs(), stopNs + c.probeNs);
    lines.Release();
    lines.Scl(true);
    EXPECT_EQ(!lines.ReadSda(), c.bAck);
    lines.Scl(false);
    lines.Stop();
    EXPECT_EQ(port.Chip().Memory()[address], c.bData ? 0x42 : 0xFF);
}

INSTANTIATE_TEST_SUITE_P(
    Timing, WriteCycleTest,
    testing::Values(SCycleCase{"DefaultStillBusy", "24C08", 0, true, 5 * kMs - kUs, false},
                    SCycleCase{"DefaultOver", "24C08", 0, true, 5 * kMs, true},
                    SCycleCase{"OneMsStillBusy", "24C02", 1 * kMs, true, 1 * kMs - kUs, false},
                    SCycleCase{"OneMsOver", "24C02", 1 * kMs, true, 1 * kMs, true},
                    SCycleCase{"TwentyMsStillBusy", "24C512", 20 * kMs, true, 20 * kMs - kUs,
                               false},
                    SCycleCase{"TwentyMsOver", "24C512", 20 * kMs, true, 20 * kMs, true},
                    // A STOP after the word address alone programs nothing.
                    SCycleCase{"NoDataNoCycle", "24C32", 0, false, 1 * kMs, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
