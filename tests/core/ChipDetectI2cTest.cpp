// SPDX-License-Identifier: MIT
// Which 24Cxx answers, and where, told by current-address reads alone: a
// table of buses of simulated chips with the answer and exit status each
// must give, and the bus's log showing nothing but such reads.
#include "core/ChipDetect.h"
#include "sim/Eeprom24.h"
#include "support/BlockPattern.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// An I2C bus with the chips on it, driven as the wires would be; every
// transaction kept in `log`. Any but a current-address read is a fault of
// detection's: it could program a byte.
class CBusOfChips : public II2cMaster {
public:
    // Each chip is allocated on its own, so the reference Add returns stays good when this vector
    // grows.
    std::vector<std::unique_ptr<CEeprom24>> chips;
    std::vector<std::string> log;

    // The name must be one FindChipType knows, since its result is dereferenced unchecked. The
    // pins are the chip's A2 A1 A0 as a number: 5 puts a 24C64 at 0x55.
    CEeprom24& Add(const char* name, int pins) {
        return *chips.emplace_back(std::make_unique<CEeprom24>(FindChipType(name)->geometry, pins));
    }

    // Logged under its own word, so a call from detection fails the test's check that the log
    // holds current-address reads alone.
    void Recover() override { log.push_back("recover"); }
    // Refuses without touching a chip, so a stray write shows in the log and not as changed
    // memory.
    EI2cStatus Write(uint8_t, std::span<const uint8_t>) override {
        log.push_back("WRITE");
        return EI2cStatus::Failed;
    }
    // Fails before any byte is handed over: the callback is not called.
    EReadHeader ReadSequential(uint8_t, std::span<const uint8_t>, int,
                               const std::function<bool(int, uint8_t)>&) override {
        log.push_back("READ AFTER AN ADDRESS");
        return EReadHeader::Failed;
    }
    EI2cStatus Poll(uint8_t, std::span<const uint8_t>) override {
        log.push_back("POLL");
        return EI2cStatus::Failed;
    }
    // One whole transaction: start and address to every chip, bytes from those that answered, then
    // stop. The bytes go to take with their index from 0, and take returns false to end the read
    // early.
    EI2cStatus ReadCurrent(uint8_t device, int count,
                           const std::function<bool(int, uint8_t)>& take) override {
        log.push_back("current read");
        std::vector<CEeprom24*> answering;
        for (auto& chip : chips) {
            chip->Start();
            // Setting bit 0 makes the address byte a read: 0xA0, for 7-bit address 0x50, goes out
            // as 0xA1. Every chip is asked, as more than one may answer the same address.
            if (chip->Address(static_cast<uint8_t>(device | 1), 0)) {
                answering.push_back(chip.get());
            }
        }
        // With nobody answering, take is not called at all.
        bool bGoing = !answering.empty();
        for (int i = 0; bGoing && i < count; ++i) {
            // Open-drain: a 0 from any chip wins.
            uint8_t byte = 0xFF;
            // Every answering chip is read for each byte, so all of them move on together. Chips
            // giving 0xF0 and 0x3C put 0x30 on the bus.
            for (CEeprom24* chip : answering) {
                byte &= chip->Read();
            }
            bGoing = take(i, byte);
        }
        // Chips that did not answer get the stop too, as they all saw the start.
        for (auto& chip : chips) {
            chip->Stop(0);
        }
        // A read that take cut short is still Done; only the lack of any answer is Unanswered.
        return answering.empty() ? EI2cStatus::Unanswered : EI2cStatus::Done;
    }
    std::string NoAnswerAdvice() const override { return "advice"; }
};

enum class EFill { Pattern, Blank, Zeros, TwoCopies };

// The seed shifts the pattern, so two chips of one size on a bus hold different bytes. Blank and
// Zeros ignore it.
void Fill(CEeprom24& chip, EFill fill, int seed) {
    std::vector<uint8_t>& memory = chip.Memory();
    const std::string pattern = BlockPattern(static_cast<int>(memory.size()));
    for (size_t i = 0; i < memory.size(); ++i) {
        // For TwoCopies the index wraps at half the size: in a 64 KiB chip byte 32768 takes
        // pattern[0], the same as byte 0.
        const size_t at = fill == EFill::TwoCopies ? i % (memory.size() / 2) : i;
        memory[i] = fill == EFill::Blank   ? 0xFF
                    : fill == EFill::Zeros ? 0x00
                                           : static_cast<uint8_t>(pattern[at] + seed);
    }
}

struct SChipIn {
    const char* pszChip;
    int nPins;
    EFill eFill;
};

// One bus and what detection must say of it. The lines are matched to the found chips by position,
// so they stand in the order detection reports them.
struct SCase {
    const char* pszName;
    std::vector<SChipIn> chips;
    // In the rows below, 0 goes with one chip sized, 1 with several chips or an answer left open,
    // and 2 with an empty bus.
    int nExit;
    std::vector<std::string> lines; // the start of each line said
};

class ChipDetectI2cTest : public testing::TestWithParam<SCase> {};

TEST_P(ChipDetectI2cTest, AnswersFromCurrentAddressReadsAlone) {
    CBusOfChips bus;
    int seed = 0;
    for (const SChipIn& in : GetParam().chips) {
        // The first chip gets seed 3, the second 6, and so on.
        Fill(bus.Add(in.pszChip, in.nPins), in.eFill, seed += 3);
    }
    // Copied after filling and before detection, to be compared at the end.
    std::vector<std::vector<uint8_t>> before;
    for (const auto& chip : bus.chips) {
        before.push_back(chip->Memory());
    }
    const SDetection found = DetectI2cChips(bus);
    EXPECT_EQ(found.ExitStatus(), GetParam().nExit);
    // Fatal on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(found.chips.size(), GetParam().lines.size())
        << (found.chips.empty() ? "" : found.chips[0].strText);
    for (size_t i = 0; i < found.chips.size(); ++i) {
        // rfind from position 0 can match only at the start, so 0 means the text begins with the
        // expected line; what follows is left free.
        EXPECT_EQ(found.chips[i].strText.rfind(GetParam().lines[i], 0), 0u)
            << found.chips[i].strText;
        // The pins it answered at, for the chip to be used there.
        if (found.chips.size() == GetParam().chips.size()) {
            // Compared by position as well: for two_C04 the chip at pins 0 must be reported before
            // the one at pins 2.
            EXPECT_EQ(found.chips[i].nAddressPins, GetParam().chips[i].nPins);
        }
    }
    // Every other method of the bus logs a different word, so a single call to one of them fails
    // here.
    for (const std::string& transaction : bus.log) {
        EXPECT_EQ(transaction, "current read");
    }
    // Checks the chips themselves, apart from what the log says. EXPECT_TRUE keeps a failure to
    // the chip's number instead of printing its bytes.
    for (size_t i = 0; i < bus.chips.size(); ++i) {
        EXPECT_TRUE(bus.chips[i]->Memory() == before[i]) << "chip " << i << " changed";
    }
}

// GoogleTest takes only letters, digits and underscores here, and each name once per suite, so a
// new row's name must keep to that.
std::string CaseName(const testing::TestParamInfo<SCase>& info) {
    return info.param.pszName;
}

// C512_two_copies expects the very line of C256, since reads alone cannot tell a chip from a
// larger one holding copies. LC1025 and LC515 give status 1 because two separate chips would
// answer in the same way, and two_chips gives 1 although each chip is sized.
INSTANTIATE_TEST_SUITE_P(
    Buses, ChipDetectI2cTest,
    testing::Values(
        SCase{"C01",
              {{"24C01", 0, EFill::Pattern}},
              0,
              {"I2C 0x50: the contents repeat every 128 bytes: a 24C01, or a larger chip"}},
        SCase{"C02",
              {{"24C02", 0, EFill::Pattern}},
              0,
              {"I2C 0x50: the contents repeat every 256 bytes: a 24C02 (24AA025E48 and 24AA025E64 "
               "answer alike), or a larger chip holding copies."}},
        SCase{"C04",
              {{"24C04", 0, EFill::Pattern}},
              0,
              {"I2C 0x50 and 0x51: the contents repeat every 512 bytes: a 24C04."}},
        SCase{"C08",
              {{"24C08", 0, EFill::Pattern}},
              0,
              {"I2C 0x50, 0x51, 0x52 and 0x53: the contents repeat every 1 KiB: a 24C08."}},
        SCase{"C16",
              {{"24C16", 0, EFill::Pattern}},
              0,
              {"I2C 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56 and 0x57: the contents repeat "
               "every 2 KiB: a 24C16."}},
        SCase{"C32",
              {{"24C32", 0, EFill::Pattern}},
              0,
              {"I2C 0x50: the contents repeat every 4 KiB: a 24C32"}},
        SCase{"C64_at_pins_5",
              {{"24C64", 5, EFill::Pattern}},
              0,
              {"I2C 0x55: the contents repeat every 8 KiB: a 24C64"}},
        SCase{"C128",
              {{"24C128", 0, EFill::Pattern}},
              0,
              {"I2C 0x50: the contents repeat every 16 KiB: a 24C128"}},
        SCase{"C256",
              {{"24C256", 0, EFill::Pattern}},
              0,
              {"I2C 0x50: the contents repeat every 32 KiB: a 24C256, or a larger chip holding "
               "copies."}},
        SCase{"C512",
              {{"24C512", 0, EFill::Pattern}},
              0,
              {"I2C 0x50: the contents repeat every 64 KiB: a 24C512."}},
        SCase{"C512_two_copies",
              {{"24C512", 0, EFill::TwoCopies}},
              0,
              {"I2C 0x50: the contents repeat every 32 KiB: a 24C256, or a larger chip holding "
               "copies."}},
        SCase{"CM01",
              {{"24CM01", 0, EFill::Pattern}},
              0,
              {"I2C 0x50 and 0x51: the contents repeat every 128 KiB: a 24C1024 (AT24C1024 and "
               "24CM01 answer alike)."}},
        SCase{"CM02",
              {{"24CM02", 0, EFill::Pattern}},
              0,
              {"I2C 0x50, 0x51, 0x52 and 0x53: the contents repeat every 256 KiB: a 24CM02."}},
        SCase{"LC1025",
              {{"24LC1025", 0, EFill::Pattern}},
              1,
              {"I2C 0x50 and 0x54: the contents repeat every 64 KiB: a 24LC1025, or two 24C512 "
               "at 0x50 and 0x54."}},
        SCase{"AA02E48",
              {{"24AA02E48", 0, EFill::Pattern}},
              0,
              {"I2C 0x50-0x57: one chip answering at every address, 256 bytes: a 24AA02E48, "
               "24AA02E64 or 24AA02UID"}},
        SCase{"blank_C256",
              {{"24C256", 0, EFill::Blank}},
              1,
              {"I2C 0x50: every byte reads 0xFF, and a blank or uniform chip cannot be sized "
               "without writing: it could be a 24C01, 24C02"}},
        SCase{"zeros_C02", {{"24C02", 0, EFill::Zeros}}, 1, {"I2C 0x50: every byte reads 0x00"}},
        SCase{"two_chips",
              {{"24C02", 0, EFill::Pattern}, {"24C256", 2, EFill::Pattern}},
              1,
              {"I2C 0x50: the contents repeat every 256 bytes: a 24C02",
               "I2C 0x52: the contents repeat every 32 KiB: a 24C256"}},
        SCase{"two_C04",
              {{"24C04", 0, EFill::Pattern}, {"24C04", 2, EFill::Pattern}},
              1,
              {"I2C 0x50 and 0x51: the contents repeat every 512 bytes: a 24C04.",
               "I2C 0x52 and 0x53: the contents repeat every 512 bytes: a 24C04."}},
        SCase{"LC515",
              {{"24LC515", 0, EFill::Pattern}},
              1,
              {"I2C 0x50 and 0x54: the contents repeat every 32 KiB: a 24LC515, or two 24C256 "
               "at 0x50 and 0x54."}},
        SCase{"none", {}, 2, {}}),
    CaseName);

} // namespace
