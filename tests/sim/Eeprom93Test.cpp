// SPDX-License-Identifier: MIT
// The simulated 93Cxx as its datasheets describe it, pin by pin: write
// enable, the write cycle at chip select's fall and its status on DO, READ's
// dummy bit, the address width of each size and organisation.
#include "sim/Eeprom93.h"
#include "bus/MicrowireEeprom.h"
#include "core/ChipTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kBitNs = 1000;

// `n` bits of `value`, most significant first, as '0' and '1'.
std::string Bits(uint32_t value, int n) {
    std::string bits;
    for (int bit = n - 1; bit >= 0; --bit) {
        bits += (value >> bit & 1) != 0 ? '1' : '0';
    }
    return bits;
}

// Drives the chip as the datasheets' timing diagrams do, from the datasheet's
// address width rather than the program's: chip select high, each bit on DI
// taken by a rising clock edge a microsecond after the last, DO read just
// before each edge ('0', '1', or 'z' where the chip leaves it floating).
struct SMicrowireDriver {
    SMicrowireDriver(const char* name, int wordBits, int addressBits)
        : chip(OrganisedGeometry(*FindChipType(name), wordBits)), nAddressBits(addressBits) {}

    char Do() const {
        switch (chip.DataOut(now)) {
        case CEeprom93::EOutput::Low:
            return '0';
        case CEeprom93::EOutput::High:
            return '1';
        case CEeprom93::EOutput::Floating:
            break;
        }
        return 'z';
    }
    void Select() { chip.SetSelect(true, now); }
    void Deselect() { chip.SetSelect(false, now); }
    // `bits` clocked in (spaces only part them for the reader), then chip
    // select low unless `bKeepSelected`; returns what DO read.
    std::string Send(std::string_view bits, bool bKeepSelected = false) {
        Select();
        std::string seen;
        for (const char c : bits) {
            if (c == ' ') {
                continue;
            }
            now += kBitNs;
            seen += Do();
            chip.Clock(c == '1', now);
        }
        now += kBitNs;
        if (!bKeepSelected) {
            Deselect();
        }
        return seen;
    }
    std::string Instruction(unsigned opcode, unsigned address) const {
        return "1" + Bits(opcode, 2) + Bits(address, nAddressBits);
    }
    std::string Write(unsigned word, uint32_t value) const {
        return Instruction(kMicrowireWrite, word) + Bits(value, chip.Geometry().nWordBits);
    }
    // Opcode 00, `which` in the address field's top two bits, `rest` after them.
    std::string Special(unsigned which, char rest = '0') const {
        return "1 00 " + Bits(which, 2) + std::string(static_cast<size_t>(nAddressBits - 2), rest);
    }
    int Words() const { return chip.Geometry().nSize * 8 / chip.Geometry().nWordBits; }
    uint32_t Word(int word) const {
        if (chip.Geometry().nWordBits == 8) {
            return chip.Memory()[static_cast<size_t>(word)];
        }
        const auto at = static_cast<size_t>(word) * 2;
        return static_cast<uint32_t>(chip.Memory()[at] << 8 | chip.Memory()[at + 1]);
    }
    // Every byte a pattern of its address, so that each word differs.
    void Fill() {
        for (size_t i = 0; i < chip.Memory().size(); ++i) {
            chip.Memory()[i] = static_cast<uint8_t>(i * 7 + 1);
        }
    }

    CEeprom93 chip;
    int nAddressBits;
    uint64_t now = 0;
};

TEST(Eeprom93Test, PowersUpWriteDisabledAndWritesOnlyBetweenEwenAndEwds) {
    SMicrowireDriver d("93C46", 16, 6);
    EXPECT_FALSE(d.chip.WritesEnabled());
    d.Send("1 01 000101 0001001000110100");
    EXPECT_EQ(d.chip.Memory(), std::vector<uint8_t>(128, 0xFF)) << "no EWEN, no write";
    EXPECT_EQ(d.chip.Counts().writes, 0);
    d.Send("1 00 11 0000");
    EXPECT_TRUE(d.chip.WritesEnabled());
    // The word goes in high byte first, and only as chip select falls.
    d.Send("1 01 000101 0001001000110100", true);
    EXPECT_EQ(d.chip.Memory()[10], 0xFF);
    d.Deselect();
    EXPECT_EQ(d.chip.Memory()[10], 0x12);
    EXPECT_EQ(d.chip.Memory()[11], 0x34);
    EXPECT_EQ(d.chip.Counts().writes, 1);
    d.now += 6 * kMs;
    // Enabled writes stay enabled from one write to the next.
    d.Send("1 01 000110 1010101111001101");
    EXPECT_EQ(d.Word(6), 0xABCDU);
    d.now += 6 * kMs;
    d.Send("1 00 00 1111");
    EXPECT_FALSE(d.chip.WritesEnabled());
    d.Send("1 01 000111 0000000000000000");
    d.now += 6 * kMs;
    EXPECT_EQ(d.Word(7), 0xFFFFU);
    EXPECT_EQ(d.chip.Counts().enables, 1);
    EXPECT_EQ(d.chip.Counts().disables, 1);
}

struct SWriteCase {
    const char* name;
    int wordBits;
    const char* bits; // the instruction on a 93C46 so organised
    void (*apply)(std::vector<uint8_t>& memory);
};

class Eeprom93WriteTest : public testing::TestWithParam<SWriteCase> {};

// Each instruction that writes changes nothing until chip select falls, and
// nothing at all on a chip whose writes are disabled.
TEST_P(Eeprom93WriteTest, TakesEffectAsChipSelectFallsOnlyWhenEnabled) {
    const SWriteCase& c = GetParam();
    for (const bool bEnabled : {true, false}) {
        SCOPED_TRACE(bEnabled ? "enabled" : "disabled");
        SMicrowireDriver d("93C46", c.wordBits, c.wordBits == 8 ? 7 : 6);
        d.Fill();
        const std::vector<uint8_t> before = d.chip.Memory();
        if (bEnabled) {
            d.Send(d.Special(kMicrowireEwen));
        }
        d.Send(c.bits, true);
        EXPECT_EQ(d.chip.Memory(), before);
        d.Deselect();
        std::vector<uint8_t> expected = before;
        if (bEnabled) {
            c.apply(expected);
        }
        EXPECT_EQ(d.chip.Memory(), expected);
        EXPECT_EQ(d.chip.Counts().writes, bEnabled ? 1 : 0);
        EXPECT_EQ(d.chip.Busy(d.now), bEnabled);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Instructions, Eeprom93WriteTest,
    testing::Values(SWriteCase{"Write8", 8, "1 01 1111111 10100101",
                               [](std::vector<uint8_t>& m) { m[127] = 0xA5; }},
                    SWriteCase{"Write16", 16, "1 01 111111 1010010100111100",
                               [](std::vector<uint8_t>& m) {
                                   m[126] = 0xA5;
                                   m[127] = 0x3C;
                               }},
                    SWriteCase{"Erase8", 8, "1 11 0000011",
                               [](std::vector<uint8_t>& m) { m[3] = 0xFF; }},
                    SWriteCase{"Erase16", 16, "1 11 000011",
                               [](std::vector<uint8_t>& m) {
                                   m[6] = 0xFF;
                                   m[7] = 0xFF;
                               }},
                    SWriteCase{"Eral8", 8, "1 00 10 00000",
                               [](std::vector<uint8_t>& m) { m.assign(m.size(), 0xFF); }},
                    SWriteCase{"Eral16", 16, "1 00 10 0000",
                               [](std::vector<uint8_t>& m) { m.assign(m.size(), 0xFF); }},
                    SWriteCase{"Wral8", 8, "1 00 01 00000 00111100",
                               [](std::vector<uint8_t>& m) { m.assign(m.size(), 0x3C); }},
                    SWriteCase{"Wral16", 16, "1 00 01 0000 0001001000110100",
                               [](std::vector<uint8_t>& m) {
                                   for (size_t i = 0; i < m.size(); i += 2) {
                                       m[i] = 0x12;
                                       m[i + 1] = 0x34;
                                   }
                               }}),
    [](const testing::TestParamInfo<SWriteCase>& info) { return info.param.name; });

// Chip select falling before the whole instruction is in: no write cycle.
TEST(Eeprom93Test, AnInstructionCutShortWritesNothing) {
    for (const char* bits :
         {"1 01 000101 000100100011010", "1 01 00010", "1 00 01 0000 0001", "1 00 10 00"}) {
        SCOPED_TRACE(bits);
        SMicrowireDriver d("93C46", 16, 6);
        d.Send(d.Special(kMicrowireEwen));
        d.Send(bits);
        EXPECT_EQ(d.chip.Memory(), std::vector<uint8_t>(128, 0xFF));
        EXPECT_EQ(d.chip.Counts().writes, 0);
        EXPECT_FALSE(d.chip.Busy(d.now));
    }
}

TEST(Eeprom93Test, DoShowsTheWriteCycleWhileChipSelectIsHighUntilAStartBit) {
    SMicrowireDriver d("93C46", 16, 6);
    d.Select();
    EXPECT_EQ(d.Do(), 'z') << "no write cycle yet: nothing to show";
    d.Deselect();
    d.Send(d.Special(kMicrowireEwen));
    d.Select();
    EXPECT_EQ(d.Do(), 'z') << "EWEN starts no write cycle";
    d.Deselect();
    d.Send(d.Write(5, 0x1234));
    // Low while the cycle runs, zeros clocked in or not, chip select falling
    // and rising again; floating while chip select is low.
    EXPECT_EQ(d.Do(), 'z');
    EXPECT_EQ(d.Send("0000"), "0000");
    d.Select();
    EXPECT_EQ(d.Do(), '0');
    d.now += 5 * kMs;
    EXPECT_EQ(d.Do(), '1');
    EXPECT_EQ(d.Send("000", true), "111");
    // A start bit ends the showing, for good.
    EXPECT_EQ(d.Send("1", true), "1");
    EXPECT_EQ(d.Do(), 'z');
    d.Deselect();
    d.Select();
    EXPECT_EQ(d.Do(), 'z');
}

TEST(Eeprom93Test, EveryInstructionDuringTheWriteCycleIsIgnored) {
    SMicrowireDriver d("93C46", 16, 6);
    d.Send(d.Special(kMicrowireEwen));
    d.Send(d.Write(1, 0x1111));
    d.Send(d.Special(kMicrowireEwds));
    EXPECT_TRUE(d.chip.WritesEnabled());
    d.Send(d.Write(2, 0x2222));
    EXPECT_EQ(d.Word(2), 0xFFFFU);
    // An ignored READ leaves DO floating: no dummy 0, no data.
    EXPECT_EQ(d.Send(d.Instruction(kMicrowireRead, 1) + std::string(17, '0')),
              std::string(26, 'z'));
    d.Send(d.Special(kMicrowireEral));
    EXPECT_EQ(d.Word(1), 0x1111U);
    EXPECT_EQ(d.chip.Counts().ignoredWhileBusy, 4);
    EXPECT_EQ(d.chip.Counts().writes, 1);
    EXPECT_EQ(d.chip.Counts().reads, 0);
    // The cycle's own length, from the fall that started it.
    d.now += CEeprom93::kDefaultWriteCycleNs;
    EXPECT_EQ(d.Send(d.Instruction(kMicrowireRead, 1) + std::string(17, '0')),
              std::string(9, 'z') + "0" + Bits(0x1111, 16));
    d.Send(d.Write(2, 0x2222));
    EXPECT_EQ(d.Word(2), 0x2222U);
}

TEST(Eeprom93Test, ReadPutsOutADummyZeroThenWordsOnAcrossTheEnd) {
    for (const int wordBits : {8, 16}) {
        SCOPED_TRACE(wordBits);
        const int bits = wordBits == 8 ? 7 : 6;
        SMicrowireDriver d("93C46", wordBits, bits);
        d.Fill();
        const int last = d.Words() - 1;
        const std::string read = d.Instruction(kMicrowireRead, static_cast<unsigned>(last));
        const std::string words =
            Bits(d.Word(last), wordBits) + Bits(d.Word(0), wordBits) + Bits(d.Word(1), wordBits);
        const std::string expected = std::string(3 + static_cast<size_t>(bits), 'z') + "0" + words;
        EXPECT_EQ(d.Send(read + std::string(1 + words.size(), '0')), expected);
        // Zeros before the start bit are no part of the instruction.
        EXPECT_EQ(d.Send("0000" + read + std::string(1 + words.size(), '0')), "zzzz" + expected);
        // Ones clocked in during the data change nothing.
        EXPECT_EQ(d.Send(read + std::string(1 + words.size(), '1')), expected);
        EXPECT_EQ(d.chip.Counts().reads, 3);
    }
}

// Atmel's AT93C46D puts out one word per READ, then leaves DO floating.
TEST(Eeprom93Test, TheAt93c46dReadsOneWordPerRead) {
    SMicrowireDriver d("AT93C46D", 16, 6);
    d.Fill();
    const std::string read = d.Instruction(kMicrowireRead, 63);
    EXPECT_EQ(d.Send(read + std::string(1 + 32, '0')),
              std::string(9, 'z') + "0" + Bits(d.Word(63), 16) + std::string(16, 'z'));
}

TEST(Eeprom93Test, AnEmptySocketLeavesDoFloatingAndTakesNothing) {
    SMicrowireDriver d("93C46", 16, 6);
    d.chip.SetPresent(false);
    EXPECT_EQ(d.Send(d.Special(kMicrowireEwen)), std::string(9, 'z'));
    EXPECT_EQ(d.Send(d.Write(0, 0)), std::string(25, 'z'));
    EXPECT_EQ(d.Send(d.Instruction(kMicrowireRead, 0) + std::string(17, '0')),
              std::string(26, 'z'));
    EXPECT_FALSE(d.chip.WritesEnabled());
    EXPECT_EQ(d.chip.Memory(), std::vector<uint8_t>(128, 0xFF));
}

struct SWidthCase {
    const char* chip;
    int wordBits;
    int addressBits;  // as the datasheets give them
    bool bTopIgnored; // the top address bit is don't-care
};

class Eeprom93WidthTest : public testing::TestWithParam<SWidthCase> {};

TEST_P(Eeprom93WidthTest, TakesTheDatasheetsAddressWidth) {
    const SWidthCase& c = GetParam();
    SMicrowireDriver d(c.chip, c.wordBits, c.addressBits);
    EXPECT_EQ(MicrowireAddressBits(d.chip.Geometry().nSize, c.wordBits), c.addressBits);
    // The dummy 0 comes right after the last address bit.
    EXPECT_EQ(d.Send(d.Instruction(kMicrowireRead, 0) + "0"),
              std::string(3 + static_cast<size_t>(c.addressBits), 'z') + "0");
    // The top address bit: a word in the upper half, or the same word again
    // where the chip ignores it.
    const unsigned top = 1U << (c.addressBits - 1);
    const int word = c.bTopIgnored ? 1 : static_cast<int>(top | 1);
    EXPECT_EQ(c.bTopIgnored ? d.Words() : d.Words() / 2, static_cast<int>(top));
    d.Send(d.Special(kMicrowireEwen));
    const uint32_t value = c.wordBits == 8 ? 0xA5 : 0xA55A;
    d.Send(d.Write(top | 1, value));
    d.now += 6 * kMs;
    EXPECT_EQ(d.Word(word), value);
    EXPECT_EQ(std::count(d.chip.Memory().begin(), d.chip.Memory().end(), 0xFF),
              d.chip.Geometry().nSize - c.wordBits / 8);
    const std::string read = d.Instruction(kMicrowireRead, top | 1);
    EXPECT_EQ(d.Send(read + std::string(1 + static_cast<size_t>(c.wordBits), '0')),
              "1" + std::string(read.size() - 1, 'z') + "0" + Bits(value, c.wordBits))
        << "the write cycle over, DO shows ready until the start bit";
}

// EWEN, EWDS, ERAL and WRAL are told apart by the address field's top two
// bits as sent: on a 93C56 or 93C76 the topmost of them is no memory address
// bit, yet says which. The bits after them are the opposite of what would
// make another instruction of them, had the chip taken the wrong two.
TEST_P(Eeprom93WidthTest, SpecialInstructionsAreTheAddressFieldsTopTwoBitsAsSent) {
    const SWidthCase& c = GetParam();
    SMicrowireDriver d(c.chip, c.wordBits, c.addressBits);
    d.Fill();
    d.Send(d.Special(kMicrowireEwen));
    EXPECT_TRUE(d.chip.WritesEnabled());
    d.Send(d.Special(kMicrowireEwds, '1'));
    EXPECT_FALSE(d.chip.WritesEnabled());
    d.Send(d.Special(kMicrowireEwen));
    const uint32_t value = c.wordBits == 8 ? 0x3C : 0x1234;
    d.Send(d.Special(kMicrowireWral) + Bits(value, c.wordBits));
    d.now += 6 * kMs;
    for (int word = 0; word < d.Words(); ++word) {
        ASSERT_EQ(d.Word(word), value) << word;
    }
    d.Send(d.Special(kMicrowireEral, '1'));
    d.now += 6 * kMs;
    EXPECT_EQ(d.chip.Memory(), std::vector<uint8_t>(d.chip.Memory().size(), 0xFF));
    EXPECT_EQ(d.chip.Counts().writes, 2);
    EXPECT_EQ(d.chip.Counts().enables, 2);
    EXPECT_EQ(d.chip.Counts().disables, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Eeprom93WidthTest,
    testing::Values(SWidthCase{"93C46", 8, 7, false}, SWidthCase{"93C46", 16, 6, false},
                    SWidthCase{"93C56", 8, 9, true}, SWidthCase{"93C56", 16, 8, true},
                    SWidthCase{"93C66", 8, 9, false}, SWidthCase{"93C66", 16, 8, false},
                    SWidthCase{"93C76", 8, 11, true}, SWidthCase{"93C76", 16, 10, true},
                    SWidthCase{"93C86", 8, 11, false}, SWidthCase{"93C86", 16, 10, false}),
    [](const testing::TestParamInfo<SWidthCase>& info) {
        return std::string(info.param.chip) + "_x" + std::to_string(info.param.wordBits);
    });

} // namespace
