// SPDX-License-Identifier: MIT
// Every chip of the family through a CH341A, on the fake adapter.
#include "core/ChipProgrammer.h"
#include "support/BlockPattern.h"
#include "support/FakeCh341a.h"
#include "support/RecordingSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class Ch341aChipTest : public testing::TestWithParam<const SChipType*> {};

TEST_P(Ch341aChipTest, WritesReadsAndVerifiesTheWholeChip) {
    const SChipType& chip = *GetParam();
    CFakeCh341a fake(chip.geometry);
    CFakeCh341aSession session(fake);
    CRecordingSink sink;
    CChipProgrammer programmer(session, sink);
    programmer.SelectChip(chip);
    const std::string bytes = BlockPattern(chip.geometry.nSize);
    // A chip whose maker wrote its upper half holds the pattern there: the
    // file gives it as the chip holds it, and the chip is read first.
    const int writable = chip.geometry.WritableBytes();
    std::copy(bytes.begin() + writable, bytes.end(), fake.chip.Memory().begin() + writable);
    programmer.OpenData("pattern", bytes, EImageFormat::Binary);
    programmer.ProgramImage();
    EXPECT_EQ(sink.messages, std::vector<std::string>{});
    // Compared whole, not printed: a chip's worth of differences would bury the rest.
    EXPECT_TRUE(std::string(fake.chip.Memory().begin(), fake.chip.Memory().end()) == bytes);
    EXPECT_EQ(sink.steps, (chip.geometry.nFactoryBytes > 0 ? 3 : 2) * kProgressSteps);

    fake.chip.Memory()[static_cast<size_t>(chip.geometry.nSize - 1)] ^= 0xFF;
    programmer.ReadChip();
    EXPECT_EQ(sink.messages, std::vector<std::string>{});
    EXPECT_EQ(programmer.DataLen(), chip.geometry.nSize);
    ASSERT_EQ(programmer.ImageBytes().size(), std::max<size_t>(bytes.size(), kImageSize));
    EXPECT_EQ(programmer.ImageBytes()[static_cast<size_t>(chip.geometry.nSize - 1)],
              static_cast<uint8_t>(bytes.back() ^ 0xFF));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end() - 1, programmer.ImageBytes().begin(),
                           [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
    EXPECT_EQ(fake.protocolErrors, std::vector<std::string>{});
    // Every answer was collected: none is left for the next command to take as its own.
    EXPECT_TRUE(fake.pending.empty());
}

INSTANTIATE_TEST_SUITE_P(Family, Ch341aChipTest, testing::ValuesIn([] {
                             std::vector<const SChipType*> chips;
                             for (const SChipType& chip : ChipTypes()) {
                                 if (chip.geometry.eBus == EChipBus::I2c) {
                                     chips.push_back(&chip);
                                 }
                             }
                             return chips;
                         }()),
                         [](const auto& info) { return std::string(info.param->pszName); });

} // namespace
