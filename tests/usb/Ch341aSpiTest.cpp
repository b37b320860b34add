// SPDX-License-Identifier: MIT
// The SPI EEPROMs through a CH341A, on the fake board: its SPI and UIO
// streams, bit order, chip select and full duplex, decoded onto the chip model.
#include "core/ChipProgrammer.h"
#include "core/Messages.h"
#include "support/BlockPattern.h"
#include "support/FakeCh341a.h"
#include "support/RecordingSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The chip `name` in the fake board's socket, and a programmer on the board.
struct SSpiBoard {
    explicit SSpiBoard(const char* name)
        : chip(*FindChipType(name)), fake(chip.geometry), session(fake), programmer(session, sink) {
        programmer.SelectChip(chip);
    }

    const SChipType& chip;
    CFakeCh341a fake;
    CFakeCh341aSession session;
    CRecordingSink sink;
    CChipProgrammer programmer;
};

class Ch341aSpiChipTest : public testing::TestWithParam<const char*> {};

TEST_P(Ch341aSpiChipTest, WritesReadsVerifiesAndErases) {
    SSpiBoard board(GetParam());
    const std::string bytes = BlockPattern(board.chip.geometry.nSize);
    board.programmer.OpenData("pattern", bytes, EImageFormat::Binary);
    board.programmer.ProgramImage();
    EXPECT_EQ(board.sink.messages, std::vector<std::string>{});
    EXPECT_TRUE(std::string(board.fake.spiChip.Memory().begin(),
                            board.fake.spiChip.Memory().end()) == bytes);

    board.fake.spiChip.Memory()[static_cast<size_t>(board.chip.geometry.nSize - 1)] ^= 0xFF;
    board.programmer.ReadChip();
    EXPECT_EQ(board.sink.messages, std::vector<std::string>{});
    EXPECT_EQ(board.programmer.ImageBytes()[static_cast<size_t>(board.chip.geometry.nSize - 1)],
              static_cast<uint8_t>(bytes.back() ^ 0xFF));

    board.programmer.OpenData("erased",
                              std::string(static_cast<size_t>(board.chip.geometry.nSize), '\xFF'),
                              EImageFormat::Binary);
    board.programmer.ProgramImage();
    EXPECT_EQ(board.sink.messages, std::vector<std::string>{});
    EXPECT_EQ(board.fake.spiChip.Memory(),
              std::vector<uint8_t>(static_cast<size_t>(board.chip.geometry.nSize), 0xFF));
    EXPECT_EQ(board.fake.protocolErrors, std::vector<std::string>{});
    // Every command ended with chip select high, and every answer was collected.
    EXPECT_FALSE(board.fake.bSelected);
    EXPECT_TRUE(board.fake.pending.empty());
}

INSTANTIATE_TEST_SUITE_P(Chips, Ch341aSpiChipTest,
                         testing::Values("25LC040", "25LC256", "25LC1024", "M95M02"));

TEST(Ch341aSpiTest, ProtectedChipIsRefusedThenClearedAndSetBack) {
    SSpiBoard board("25LC256");
    board.fake.spiChip.SetLastingStatus(0x0C);
    board.programmer.OpenData("zeros", std::string(32768, '\0'), EImageFormat::Binary);
    board.programmer.ProgramImage();
    EXPECT_EQ(board.sink.messages,
              std::vector<std::string>{ProtectedWriteMessage(0, 32768, 0x0C, false)});
    EXPECT_EQ(board.fake.spiChip.Memory()[0], 0xFF);

    board.sink.messages.clear();
    board.programmer.SetClearProtection(true);
    board.programmer.ProgramImage();
    EXPECT_EQ(board.sink.messages, std::vector<std::string>{});
    EXPECT_EQ(board.fake.spiChip.Memory(), std::vector<uint8_t>(32768, 0));
    EXPECT_EQ(board.fake.spiChip.LastingStatus(), 0x0C);
    EXPECT_EQ(board.fake.protocolErrors, std::vector<std::string>{});
}

TEST(Ch341aSpiTest, EmptySocketSaysWhereTheChipGoes) {
    SSpiBoard board("25LC256");
    board.fake.spiChip.SetPresent(false, 0xFF);
    board.programmer.ReadChip();
    ASSERT_EQ(board.sink.messages.size(), 1U);
    EXPECT_NE(board.sink.messages[0].find("no SPI EEPROM answered (its status register read 0xFF"),
              std::string::npos)
        << board.sink.messages[0];
    EXPECT_NE(board.sink.messages[0].find("in the rows for 25xx chips"), std::string::npos);
    EXPECT_NE(board.sink.messages[0].find("5 V"), std::string::npos);
}

// Pages go out many at once, each after the longest write cycle of the one
// before; a chip slower than that ignores the next page, which goes again,
// and so does a chip that reads all ones while it is busy.
TEST(Ch341aSpiTest, PagesSentTogetherWaitForASlowChip) {
    struct SCase {
        const char* chip;
        uint64_t cycleNs; // just past the board's pause ends between WREN and the status read
        bool bOnes;
    } const cases[] = {{"25LC256", 7'000'000, false}, {"25LC256", 7'000'000, true},
                       {"25LC256", 5'008'000, false}, {"25LC1024", 6'008'000, false},
                       {"25LC1024", 6'012'000, true}, {"25LC1024", 6'000'000, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " " + std::to_string(c.cycleNs));
        SSpiBoard board(c.chip);
        board.fake.spiChip.SetWriteCycleTimeNs(c.cycleNs);
        board.fake.spiChip.SetStatusAllOnesWhenBusy(c.bOnes);
        const std::string bytes = BlockPattern(board.chip.geometry.nSize);
        board.programmer.OpenData("pattern", bytes, EImageFormat::Binary);
        board.programmer.ProgramImage();
        EXPECT_EQ(board.sink.messages, std::vector<std::string>{});
        EXPECT_TRUE(std::string(board.fake.spiChip.Memory().begin(),
                                board.fake.spiChip.Memory().end()) == bytes);
        EXPECT_EQ(board.fake.protocolErrors, std::vector<std::string>{});
    }
}

// A WREN lost in the middle of pages sent together: the chip holds the pages
// before it, and the message says so.
TEST(Ch341aSpiTest, WriteEnableLostAmongPagesSentTogetherSaysWhatTheChipHolds) {
    SSpiBoard board("25LC256");
    // The check of the programmer's first command takes one.
    board.fake.spiChip.LoseWriteEnablesFrom(1 + 40);
    board.programmer.OpenData("zeros", std::string(32768, '\0'), EImageFormat::Binary);
    board.programmer.ProgramImage();
    ASSERT_EQ(board.sink.messages.size(), 1U);
    EXPECT_EQ(board.sink.messages[0],
              "The chip is partly written (0x0000-0x09FF of 0x0000-0x7FFF): the chip did not take "
              "the write enable (WREN) for the page at 0x0A00: its status register read 0x00, not "
              "the write-enable latch (bit 1) set with no write in progress (bit 0). Check the "
              "chip's WP pin and supply, then write again.");
    EXPECT_EQ(board.programmer.PagesWritten(), 40);
    EXPECT_EQ(board.fake.spiChip.Memory()[0x09FF], 0x00);
    EXPECT_EQ(board.fake.spiChip.Memory()[0x0A00], 0xFF);
}

// A stop asked for in the middle of pages sent together ends the write at
// the end of the batch in progress: whole pages, what the chip holds said,
// and the protection cleared for the write set back all the same.
TEST(Ch341aSpiTest, StopInTheMiddleEndsAtABatchAndSetsTheProtectionBack) {
    SSpiBoard board("25LC256");
    board.fake.spiChip.SetLastingStatus(0x08);
    board.programmer.SetClearProtection(true);
    int asked = 0;
    // Asked before each batch: the second answer stops the write.
    board.programmer.SetStopRequest([&asked] { return ++asked > 1; });
    board.programmer.OpenData("zeros", std::string(32768, '\0'), EImageFormat::Binary);
    board.programmer.ProgramImage();
    EXPECT_EQ(board.sink.messages,
              std::vector<std::string>{"Interrupted: the chip is partly written (0x0000-0x07FF of "
                                       "0x0000-0x7FFF); write it again."});
    EXPECT_EQ(board.programmer.PagesWritten(), 32);
    EXPECT_EQ(board.fake.spiChip.Memory()[0x07FF], 0x00);
    EXPECT_EQ(board.fake.spiChip.Memory()[0x0800], 0xFF);
    EXPECT_EQ(board.fake.spiChip.LastingStatus(), 0x08);
    EXPECT_FALSE(board.fake.bSelected);
    EXPECT_EQ(board.fake.protocolErrors, std::vector<std::string>{});
}

} // namespace
