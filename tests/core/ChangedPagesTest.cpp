// SPDX-License-Identifier: MIT
// A write that reads the chip first: it hands the old contents to a keeper
// and, when asked, programs only the pages that differ.
#include "core/ChipProgrammer.h"
#include "sim/SimulatedPort.h"
#include "support/RecordingSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Pattern(int seed) {
    std::vector<uint8_t> bytes(kChipSize);
    for (int i = 0; i < kChipSize; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * seed + 11);
    }
    return bytes;
}

// The chip holds Pattern(5); the image is that with `changed` inverted.
class ChangedPagesTest : public testing::Test {
protected:
    ChangedPagesTest() : programmer(port, sink) {
        programmer.Initialise();
        port.Chip().Memory() = Pattern(5);
    }

    void Load(const std::vector<int>& changed) {
        sink.messages.clear();
        image = Pattern(5);
        for (const int a : changed) {
            image[static_cast<size_t>(a)] ^= 0xFF;
        }
        programmer.OpenData("image", std::string(image.begin(), image.end()), EImageFormat::Binary);
        ASSERT_TRUE(sink.messages.empty());
        port.ResetCounters();
    }

    // kestrin-cli's way: the chip's own pages, polled.
    void Poll() {
        programmer.SetClock(port.Clock());
        programmer.SetWritePolling(true);
    }

    CSimulatedPort port;
    CRecordingSink sink;
    CChipProgrammer programmer;
    std::vector<uint8_t> image;
};

struct SPagesCase {
    const char* name;
    bool polled; // 16-byte pages polled, else the fixed-wait 8-byte pages
    std::vector<int> changed;
    int written;
    int pages;
};

class ChangedPagesCases : public ChangedPagesTest,
                          public testing::WithParamInterface<SPagesCase> {};

TEST_P(ChangedPagesCases, WritesOnlyThePagesThatDiffer) {
    const SPagesCase& c = GetParam();
    if (c.polled) {
        Poll();
    }
    Load(c.changed);
    programmer.SetChangedPagesOnly(true);
    programmer.ProgramImage();
    ASSERT_TRUE(sink.messages.empty()) << sink.messages[0];
    EXPECT_EQ(port.Chip().Memory(), image);
    EXPECT_EQ(programmer.PagesWritten(), c.written);
    EXPECT_EQ(programmer.PagesInWrite(), c.pages);
    // Each page written ends with a STOP, and a polled one has a second after
    // its answered poll; the reads (the one first, the verify) end with none.
    EXPECT_EQ(port.Counters().nStops, static_cast<uint64_t>(c.written * (c.polled ? 2 : 1)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedPagesCases,
    testing::Values(SPagesCase{"PolledNoneChanged", true, {}, 0, 64},
                    SPagesCase{"PolledTwoBytesOfOnePage", true, {0x005, 0x00F}, 1, 64},
                    SPagesCase{"PolledFirstAndLastByte", true, {0x000, 0x3FF}, 2, 64},
                    SPagesCase{"PolledThreeApart", true, {0x010, 0x1F0, 0x3F0}, 3, 64},
                    SPagesCase{"FixedNoneChanged", false, {}, 0, 128},
                    SPagesCase{"FixedAcrossAPageBoundary", false, {0x007, 0x008}, 2, 128},
                    SPagesCase{"FixedLastPageOnly", false, {0x3FC}, 1, 128}),
    [](const testing::TestParamInfo<SPagesCase>& info) { return info.param.name; });

TEST_F(ChangedPagesTest, TheKeeperGetsTheOldContentsBeforeAnyPageIsWritten) {
    Poll();
    Load({0x100});
    std::vector<uint8_t> kept;
    std::vector<uint8_t> chipMeanwhile;
    programmer.SetKeepOldContents([&](std::span<const uint8_t> old) {
        kept.assign(old.begin(), old.end());
        chipMeanwhile = port.Chip().Memory();
        return std::string();
    });
    programmer.ProgramImage();
    ASSERT_TRUE(sink.messages.empty()) << sink.messages[0];
    EXPECT_EQ(kept, Pattern(5));
    EXPECT_EQ(chipMeanwhile, Pattern(5));
    EXPECT_EQ(port.Chip().Memory(), image);
    // Without SetChangedPagesOnly every page is written.
    EXPECT_EQ(programmer.PagesWritten(), 64);
}

// A backup of a write that programs no page would only push an older one out.
TEST_F(ChangedPagesTest, TheKeeperGetsNothingFromAWriteThatChangesNothing) {
    const struct {
        bool changedOnly;
        std::vector<int> changed;
        bool kept;
    } cases[] = {
        {true, {}, false},
        {true, {0x3FF}, true},
        // Every page is programmed again.
        {false, {}, true},
    };
    Poll();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changed.size());
        Load(c.changed);
        programmer.SetChangedPagesOnly(c.changedOnly);
        bool bKept = false;
        programmer.SetKeepOldContents([&](std::span<const uint8_t>) {
            bKept = true;
            return std::string();
        });
        programmer.ProgramImage();
        ASSERT_TRUE(sink.messages.empty()) << sink.messages[0];
        EXPECT_EQ(bKept, c.kept);
        EXPECT_EQ(port.Chip().Memory(), image);
    }
}

TEST_F(ChangedPagesTest, TheKeepersRefusalStopsTheWriteWithTheChipUntouched) {
    for (const bool polled : {false, true}) {
        SCOPED_TRACE(polled);
        if (polled) {
            Poll();
        }
        Load({0x100});
        programmer.SetChangedPagesOnly(polled);
        programmer.SetKeepOldContents(
            [](std::span<const uint8_t>) { return std::string("No room for the backup."); });
        programmer.ProgramImage();
        EXPECT_EQ(sink.messages, std::vector<std::string>{"No room for the backup."});
        EXPECT_EQ(port.Chip().Memory(), Pattern(5));
        EXPECT_EQ(programmer.PagesWritten(), 0);
        // The read, and no page write after it.
        EXPECT_EQ(port.Counters().nStops, 0u);
    }
}

TEST_F(ChangedPagesTest, AStopRequestDuringTheReadFirstWritesNothing) {
    Poll();
    Load({0x100});
    bool bKept = false;
    programmer.SetKeepOldContents([&](std::span<const uint8_t>) {
        bKept = true;
        return std::string();
    });
    programmer.SetStopRequest([] { return true; });
    programmer.ProgramImage();
    EXPECT_EQ(sink.messages, std::vector<std::string>{"Interrupted: the chip was not written."});
    EXPECT_FALSE(bKept);
    EXPECT_EQ(port.Chip().Memory(), Pattern(5));
}

// Stopped after the read, before the first page that differs: the pages
// skipped before it were not written by this write.
TEST_F(ChangedPagesTest, AStopBeforeTheFirstChangedPageSaysTheChipWasNotWritten) {
    Poll();
    Load({0x100});
    programmer.SetChangedPagesOnly(true);
    bool bRead = false;
    programmer.SetKeepOldContents([&](std::span<const uint8_t>) {
        bRead = true;
        return std::string();
    });
    programmer.SetStopRequest([&] { return bRead; });
    programmer.ProgramImage();
    EXPECT_EQ(sink.messages, std::vector<std::string>{"Interrupted: the chip was not written."});
    EXPECT_EQ(programmer.PagesWritten(), 0);
    EXPECT_EQ(port.Chip().Memory(), Pattern(5));
}

TEST_F(ChangedPagesTest, TheVerifyAfterItComparesTheWholeChip) {
    Poll();
    Load({0x100});
    programmer.SetChangedPagesOnly(true);
    programmer.SetListDifferences(true);
    // A byte the chip loses between the read first and the verify, in a page
    // that already matched and so is not written.
    bool bLost = false;
    programmer.SetKeepOldContents([&](std::span<const uint8_t>) {
        port.Chip().Memory()[0x300] ^= 0xFF;
        bLost = true;
        return std::string();
    });
    programmer.ProgramImage();
    ASSERT_TRUE(bLost);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].find("0x0300: chip"), std::string::npos) << sink.messages[0];
    EXPECT_EQ(programmer.PagesWritten(), 1);
}

} // namespace
