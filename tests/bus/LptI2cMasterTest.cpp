// SPDX-License-Identifier: MIT
// The parallel port's current-address read on the bit-level chip, watched on
// the cable's two lines.
#include "bus/LptI2cMaster.h"
#include "core/ChipTypes.h"
#include "sim/SimulatedPort.h"
#include "support/AddressCounter.h"
#include "support/BlockPattern.h"
#include "support/I2cWireLog.h"
#include "support/LineWatchedPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct SCurrentReadCase {
    const char* name;
    const char* chip;
    uint8_t device;
    int start; // where the chip's address counter stands
    int count;
    int refuseAt; // the index of the byte `take` refuses; -1 for none
    int taken;    // the bytes `take` sees
    int sent;     // the bytes the chip sends
    EI2cStatus status;
};

void PrintTo(const SCurrentReadCase& c, std::ostream* os) {
    *os << c.name;
}

class LptCurrentReadTest : public testing::TestWithParam<SCurrentReadCase> {};

TEST_P(LptCurrentReadTest, SendsTheReadAddressAloneAndLeavesTheChipAsItWas) {
    const SCurrentReadCase& c = GetParam();
    CSimulatedPort port(FindChipType(c.chip)->geometry, 0);
    CEeprom24& chip = port.Chip();
    const std::string pattern = BlockPattern(chip.Size());
    std::copy(pattern.begin(), pattern.end(), chip.Memory().begin());
    PointAddressCounter(chip, c.start);
    chip.SetPresent(c.status != EI2cStatus::Unanswered);
    const std::vector<uint8_t> memory = chip.Memory();
    CLineWatchedPort lines(port);
    CLptI2cMaster master(lines);
    master.Recover();
    lines.wire.clear();
    port.ResetCounters();

    std::vector<uint8_t> taken;
    EXPECT_EQ(master.ReadCurrent(c.device, c.count, TakeInOrder(taken, c.refuseAt)), c.status);

    EXPECT_EQ(taken, BytesFrom(chip, c.start, c.taken));
    if (c.status == EI2cStatus::Done) {
        std::vector<std::vector<uint8_t>> pieces;
        ASSERT_TRUE(CurrentReads(lines.wire, c.device, pieces));
        EXPECT_EQ(pieces, std::vector<std::vector<uint8_t>>{BytesFrom(chip, c.start, c.sent)});
    } else {
        using EKind = SWireEvent::EKind;
        EXPECT_EQ(WireText(lines.wire),
                  WireText({{EKind::Start}, {EKind::Sent, 0xA1, false}, {EKind::Stop}}));
    }
    // Nothing the chip could program reached it, and it started no write
    // cycle; its counter moved on by the bytes it sent, no further.
    EXPECT_EQ(chip.Memory(), memory);
    EXPECT_FALSE(chip.Busy(port.NowNs()));
    EXPECT_EQ(chip.AddressCounter(), (c.start + c.sent) % chip.Size());
    EXPECT_EQ(port.Counters().nBytesAcked, c.status == EI2cStatus::Done ? 1U : 0U);
    // The bus is idle, and the read is made of the bus driver's sequences
    // alone: START 25, SendByte 174, ReceiveByte 173 each, STOP 29.
    EXPECT_TRUE(port.SclHigh());
    EXPECT_TRUE(port.SdaHigh());
    EXPECT_EQ(port.Counters().Accesses(), static_cast<uint64_t>(25 + 174 + 173 * c.sent + 29));
}

INSTANTIATE_TEST_SUITE_P(
    Reads, LptCurrentReadTest,
    testing::Values(
        SCurrentReadCase{"OneByte", "24C08", 0xA0, 0x123, 1, -1, 1, 1, EI2cStatus::Done},
        // The block bits of the address do not matter: the counter alone does.
        SCurrentReadCase{"OnAcrossTheChipsEnd", "24C08", 0xA6, 1021, 6, -1, 6, 6, EI2cStatus::Done},
        SCurrentReadCase{"TwoAddressBytesOnAcrossTheEnd", "24C64", 0xA0, 8190, 5, -1, 5, 5,
                         EI2cStatus::Done},
        // The byte refused is the one NACKed.
        SCurrentReadCase{"TakeRefusesTheFourth", "24C08", 0xA0, 0x40, 10, 3, 4, 4,
                         EI2cStatus::Done},
        SCurrentReadCase{"NothingAskedStillEndsWithANackedByte", "24C08", 0xA0, 0x200, 0, -1, 0, 1,
                         EI2cStatus::Done},
        SCurrentReadCase{"Absent", "24C08", 0xA0, 0x80, 4, -1, 0, 0, EI2cStatus::Unanswered}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
