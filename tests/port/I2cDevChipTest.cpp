// SPDX-License-Identifier: MIT
// Every chip of the family through the kernel's i2c-dev interface, in each
// kind of transfer, on the fake adapter.
#include "core/ChipProgrammer.h"
#include "support/BlockPattern.h"
#include "support/FakeI2cDev.h"
#include "support/FakeI2cDevSession.h"
#include "support/I2cTransferKinds.h"
#include "support/RecordingSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// One case is a chip from the table paired with a transfer kind. The chip is held by pointer, so
// the table behind ChipTypes() has to outlive the cases.
class I2cDevChipTest : public testing::TestWithParam<std::tuple<const SChipType*, SKind>> {};

TEST_P(I2cDevChipTest, WritesReadsAndVerifiesTheWholeChip) {
    const SChipType& chip = *std::get<0>(GetParam());
    const SKind kind = std::get<1>(GetParam());
    CFakeI2cDev fake(chip.geometry);
    auto session = OpenFakeI2cDevSession(fake, chip.geometry, kind.transfer);
    ASSERT_NE(session, nullptr);
    CRecordingSink sink;
    CChipProgrammer programmer(*session, sink);
    programmer.SelectChip(chip);
    const std::string bytes = BlockPattern(chip.geometry.nSize);
    // A chip whose maker wrote its upper half holds the pattern there: the
    // file gives it as the chip holds it, and the chip is read first.
    const int writable = chip.geometry.WritableBytes();
    // This goes straight into the fake's memory, not over the bus, and copies nothing where
    // WritableBytes() is the whole size. Without it the comparison of the whole chip below would
    // fail on bytes that programming cannot change.
    std::copy(bytes.begin() + writable, bytes.end(), fake.chip.Memory().begin() + writable);
    programmer.OpenData("pattern", bytes, EImageFormat::Binary);
    programmer.ProgramImage();
    EXPECT_EQ(sink.messages, std::vector<std::string>{});
    EXPECT_EQ(std::string(fake.chip.Memory().begin(), fake.chip.Memory().end()), bytes);
    // Each pass over the chip counts kProgressSteps: write and verify make two, and the read that
    // comes first on a chip with factory bytes makes a third.
    EXPECT_EQ(sink.steps, (chip.geometry.nFactoryBytes > 0 ? 3 : 2) * kProgressSteps);
    // Only the kind asked for went to the adapter.
    EXPECT_EQ(fake.calls[I2C_RDWR] > 0, kind.transfer == EI2cTransfer::I2c);
    EXPECT_EQ(fake.smbusSizes[I2C_SMBUS_I2C_BLOCK_DATA] > 0,
              kind.transfer == EI2cTransfer::SmbusBlock);

    // Flipping the last byte behind the programmer's back makes chip and image differ, so a read
    // that left the old image in place would fail below.
    fake.chip.Memory()[static_cast<size_t>(chip.geometry.nSize - 1)] ^= 0xFF;
    programmer.ReadChip();
    EXPECT_EQ(programmer.DataLen(), chip.geometry.nSize);
    // The image buffer is never smaller than kImageSize, so on a small chip only DataLen() tells
    // where the chip's bytes end.
    ASSERT_EQ(programmer.ImageBytes().size(), std::max<size_t>(bytes.size(), kImageSize));
    EXPECT_EQ(programmer.ImageBytes()[static_cast<size_t>(chip.geometry.nSize - 1)],
              static_cast<uint8_t>(bytes.back() ^ 0xFF));
    // The last byte was checked above. The cast matters where char is signed: 0x80 would compare
    // as -128 against 128.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end() - 1, programmer.ImageBytes().begin(),
                           [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
}

INSTANTIATE_TEST_SUITE_P(Family, I2cDevChipTest,
                         testing::Combine(testing::ValuesIn([] {
                                              std::vector<const SChipType*> chips;
                                              for (const SChipType& chip : ChipTypes()) {
                                                  if (chip.geometry.eBus == EChipBus::I2c) {
                                                      chips.push_back(&chip);
                                                  }
                                              }
                                              return chips;
                                          }()),
                                          testing::ValuesIn(kKinds)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)->pszName) + "_" +
                                    std::get<1>(info.param).name;
                         });

} // namespace
