// SPDX-License-Identifier: MIT
// The Microwire EEPROMs through a CH341A and its SPI-to-Microwire adapter, on
// the fake board: chip select active high through the UIO stream, the bits
// through the SPI stream in whole bytes, decoded onto the bit-level 93Cxx.
#include "core/ChipProgrammer.h"
#include "support/BlockPattern.h"
#include "support/FakeCh341a.h"
#include "support/RecordingSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The chip `name` in the adapter with its ORG pin giving `nWiredBits`, and a
// programmer on the board that chose `nChosenBits` (0: as the chip shows).
struct SMicrowireBoard {
    SMicrowireBoard(const char* name, int nWiredBits, int nChosenBits = 0)
        : chip(*FindChipType(name)), fake(OrganisedGeometry(chip, nWiredBits)), session(fake),
          programmer(session, sink) {
        programmer.SelectChip(chip);
        programmer.SetOrganisation(nChosenBits);
    }

    std::string Memory() const {
        return {fake.microwireChip.Memory().begin(), fake.microwireChip.Memory().end()};
    }

    const SChipType& chip;
    CFakeCh341a fake;
    CFakeCh341aSession session;
    CRecordingSink sink;
    CChipProgrammer programmer;
};

struct SCase {
    const char* pszChip;
    int nWordBits;
};

class Ch341aMicrowireChipTest : public testing::TestWithParam<SCase> {};

TEST_P(Ch341aMicrowireChipTest, WritesReadsVerifiesAndErasesWithoutARoundTripAWord) {
    SMicrowireBoard board(GetParam().pszChip, GetParam().nWordBits);
    const int size = board.chip.geometry.nSize;
    const int words = size * 8 / GetParam().nWordBits;
    const std::string bytes = BlockPattern(size);
    board.programmer.OpenData("pattern", bytes, EImageFormat::Binary);
    board.fake.exchanges = 0;
    board.programmer.ProgramImage();
    EXPECT_EQ(board.sink.messages, std::vector<std::string>{});
    EXPECT_TRUE(board.Memory() == bytes);
    EXPECT_EQ(board.programmer.WordBits(), GetParam().nWordBits);
    // 32 words an exchange, and the reads before and after in a few.
    EXPECT_LT(board.fake.exchanges, words / 32 + 16);

    board.fake.microwireChip.Memory()[static_cast<size_t>(size - 1)] ^= 0xFF;
    board.programmer.ReadChip();
    EXPECT_EQ(board.sink.messages, std::vector<std::string>{});
    EXPECT_EQ(board.programmer.ImageBytes()[static_cast<size_t>(size - 1)],
              static_cast<uint8_t>(bytes.back() ^ 0xFF));

    board.programmer.OpenData("erased", std::string(static_cast<size_t>(size), '\xFF'),
                              EImageFormat::Binary);
    board.programmer.ProgramImage();
    EXPECT_EQ(board.sink.messages, std::vector<std::string>{});
    EXPECT_EQ(board.Memory(), std::string(static_cast<size_t>(size), '\xFF'));
    EXPECT_EQ(board.fake.protocolErrors, std::vector<std::string>{});
    // Every command ended with chip select low and writes disabled, and
    // every answer was collected.
    EXPECT_FALSE(board.fake.bSelected);
    EXPECT_FALSE(board.fake.microwireChip.WritesEnabled());
    EXPECT_TRUE(board.fake.pending.empty());
}

INSTANTIATE_TEST_SUITE_P(Chips, Ch341aMicrowireChipTest,
                         testing::Values(SCase{"93C46", 8}, SCase{"93C46", 16}, SCase{"93C56", 8},
                                         SCase{"93C66", 16}, SCase{"93C76", 8}, SCase{"93C86", 8},
                                         SCase{"93C86B", 16}, SCase{"AT93C46D", 16}),
                         [](const testing::TestParamInfo<SCase>& info) {
                             return std::string(info.param.pszChip) + "_x" +
                                    std::to_string(info.param.nWordBits);
                         });

TEST(Ch341aMicrowireTest, AWrongOrganisationIsRefusedBeforeAnyWrite) {
    SMicrowireBoard board("93C66", 16, 8);
    const std::string before = board.Memory();
    board.programmer.OpenData("pattern", BlockPattern(512), EImageFormat::Binary);
    board.programmer.ProgramImage();
    ASSERT_EQ(board.sink.messages.size(), 1u);
    EXPECT_EQ(board.sink.messages[0],
              "The chip was not written: the chip shows 16-bit words (it took 8 address bits, as "
              "a 93C56 or 93C66 with 16-bit words does), not the 8-bit words chosen: its ORG pin "
              "(pin 6) is wired high or left open. Choose 16-bit words (--org=16, or "
              "Organisation in the window's Chip menu), or wire the pin low, then try again.");
    EXPECT_EQ(board.Memory(), before);
    EXPECT_EQ(board.fake.microwireChip.Counts().enables, 0);
    EXPECT_EQ(board.fake.microwireChip.Counts().writes, 0);
    EXPECT_EQ(board.fake.protocolErrors, std::vector<std::string>{});
}

// A chip slower than its datasheet's longest write cycle is busy when the
// board's pause ends: the words it ignored go again once it is done.
TEST(Ch341aMicrowireTest, AWriteCycleLongerThanThePauseIsWaitedOut) {
    SMicrowireBoard board("93C46", 16);
    board.fake.microwireChip.SetWriteCycleTimeNs(12'000'000);
    const std::string bytes = BlockPattern(128);
    board.programmer.OpenData("pattern", bytes, EImageFormat::Binary);
    board.programmer.ProgramImage();
    EXPECT_EQ(board.sink.messages, std::vector<std::string>{});
    EXPECT_TRUE(board.Memory() == bytes);
    EXPECT_GT(board.fake.microwireChip.Counts().ignoredWhileBusy, 0);
    EXPECT_FALSE(board.fake.microwireChip.WritesEnabled());
}

TEST(Ch341aMicrowireTest, AnEmptyAdapterIsNoChip) {
    SMicrowireBoard board("93C46", 16);
    board.fake.microwireChip.SetPresent(false);
    board.programmer.ReadChip();
    ASSERT_EQ(board.sink.messages.size(), 1u);
    EXPECT_EQ(board.sink.messages[0].rfind("The chip was not read: no Microwire EEPROM answered "
                                           "(its DO stayed high where a chip puts out the 0 bit "
                                           "that starts a READ's data).\nA 93Cxx sits on the "
                                           "CH341A 1-1.4 through an SPI-to-Microwire adapter",
                                           0),
              0u)
        << board.sink.messages[0];
}

} // namespace
