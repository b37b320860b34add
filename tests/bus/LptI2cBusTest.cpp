// SPDX-License-Identifier: MIT
#include "bus/LptI2cBus.h"
#include "support/RecordingPort.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The clock pattern that follows every data bit's level.
const std::string kBitClock = "W, C<-C0, W, W, C<-C2, W";

// Builds the expected trace of several data bits. Each bit first sets the data register while the
// clock is low, FF for a one and FE for a zero, and then runs the same clock pulse. Bits({1, 0})
// is thus "D<-FF, " with kBitClock, then ", D<-FE, " with kBitClock.
std::string Bits(std::initializer_list<int> bits) {
    std::string out;
    for (int bit : bits) {
        out += std::string(out.empty() ? "" : ", ") + (bit ? "D<-FF, " : "D<-FE, ") + kBitClock;
    }
    return out;
}

// Puts the comma between items and not at the ends, so a caller adds its own around the result:
// Repeat("W", 3) is "W, W, W", and an n of 0 gives an empty string.
std::string Repeat(const std::string& item, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += (i ? ", " : "") + item;
    }
    return out;
}

// One primitive and the complete trace it must leave. `name` becomes the test's suffix, so it must
// be unique in the suite and hold only letters, digits and underscores.
struct SSequenceCase {
    const char* name;
    std::function<void(CLptI2cBus&)> run;
    std::string expected;
};

class SequenceTest : public testing::TestWithParam<SSequenceCase> {};

// Compares the whole trace as one string, so an extra, missing or moved access or wait fails. The
// Delay case expects a lone W, so building the bus may not touch the port either.
TEST_P(SequenceTest, PortAccessesAreExactlyTheTimingTable) {
    CRecordingPort port;
    CLptI2cBus bus(port);
    GetParam().run(bus);
    EXPECT_EQ(port.Trace(), GetParam().expected);
}

// E2 and E0 are C2 and C0 with bit 5 set, which turns the port's data lines to input. The line is
// let go before the clock rises, read once while the clock is high, and driven again only after it
// has fallen.
const std::string kAckClock = "C<-C2, C<-E2, W, C<-E0, W, R, W, C<-E2, W, C<-C2";
// The read falls between the clock's rise (E0) and its fall (E2). The direction stays at input
// throughout, so ReceiveByte switches it once before the eight bits and once after them.
const std::string kReceiveBit = "W, C<-E0, W, R, W, C<-E2, W";

INSTANTIATE_TEST_SUITE_P(
    Primitives, SequenceTest,
    testing::Values(SSequenceCase{"Delay", [](CLptI2cBus& b) { b.Delay(); }, "W"},
                    SSequenceCase{"BusReset", [](CLptI2cBus& b) { b.BusReset(); },
                                  "D<-FF, " + Repeat("C<-C2, W, W, C<-C0, W, W", 10)},
                    SSequenceCase{"Start", [](CLptI2cBus& b) { b.Start(); },
                                  "C<-C2, D<-FF, W, W, C<-C0, W, D<-FE, W, C<-C2, W"},
                    SSequenceCase{"Stop", [](CLptI2cBus& b) { b.Stop(); },
                                  "D<-FE, W, C<-C0, W, D<-FF, W, C<-C2, W, W, C<-C0, W"},
                    SSequenceCase{"SendBitOne", [](CLptI2cBus& b) { b.SendBit(1); }, Bits({1})},
                    SSequenceCase{"SendBitZero", [](CLptI2cBus& b) { b.SendBit(0); }, Bits({0})},
                    SSequenceCase{"SendByteA0", [](CLptI2cBus& b) { b.SendByte(0xA0); },
                                  Bits({1, 0, 1, 0, 0, 0, 0, 0}) + ", " + kAckClock},
                    SSequenceCase{"SendByte5B", [](CLptI2cBus& b) { b.SendByte(0x5B); },
                                  Bits({0, 1, 0, 1, 1, 0, 1, 1}) + ", " + kAckClock},
                    SSequenceCase{"ReceiveByteAck", [](CLptI2cBus& b) { b.ReceiveByte(true); },
                                  "C<-E2, " + Repeat(kReceiveBit, 8) + ", C<-C2, " + Bits({0})},
                    SSequenceCase{"ReceiveByteNack", [](CLptI2cBus& b) { b.ReceiveByte(false); },
                                  "C<-E2, " + Repeat(kReceiveBit, 8) + ", C<-C2, " + Bits({1})},
                    SSequenceCase{"ReceiveBitsLeavesTheAcknowledge",
                                  [](CLptI2cBus& b) { b.ReceiveBits(); },
                                  "C<-E2, " + Repeat(kReceiveBit, 8) + ", C<-C2"},
                    SSequenceCase{"WriteCycleWait", [](CLptI2cBus& b) { b.WriteCycleWait(); },
                                  Repeat("D<-FF, C<-C0", 4000)}),
    [](const testing::TestParamInfo<SSequenceCase>& info) { return info.param.name; });

struct SCountCase {
    const char* name;
    std::function<void(CLptI2cBus&)> run;
    int dataWrites, controlWrites, dataReads, statusReads;
};

class CountTest : public testing::TestWithParam<SCountCase> {};

TEST_P(CountTest, AccessCountsPerPrimitive) {
    CRecordingPort port;
    CLptI2cBus bus(port);
    GetParam().run(bus);
    EXPECT_EQ(port.Count(true, LPT_DATA), GetParam().dataWrites);
    EXPECT_EQ(port.Count(true, LPT_CONTROL), GetParam().controlWrites);
    EXPECT_EQ(port.Count(false, LPT_DATA), GetParam().dataReads);
    EXPECT_EQ(port.Count(false, LPT_STATUS), GetParam().statusReads);
    // The four counts must add up to all accesses, so one of another kind, such as a write to the
    // status register, fails here.
    EXPECT_EQ(port.accesses.size(), size_t(GetParam().dataWrites + GetParam().controlWrites +
                                           GetParam().dataReads + GetParam().statusReads));
}

// A W in the traces above is four status reads: Start has five of them, hence 20, and SendByte has
// 8 * 4 + 4 = 36, hence 144.
INSTANTIATE_TEST_SUITE_P(
    Primitives, CountTest,
    testing::Values(
        SCountCase{"BusReset", [](CLptI2cBus& b) { b.BusReset(); }, 1, 20, 0, 160},
        SCountCase{"SendByte", [](CLptI2cBus& b) { b.SendByte(0x00); }, 8, 21, 1, 144},
        SCountCase{"ReceiveByte", [](CLptI2cBus& b) { b.ReceiveByte(true); }, 1, 20, 8, 144},
        SCountCase{"Start", [](CLptI2cBus& b) { b.Start(); }, 2, 3, 0, 20},
        SCountCase{"Stop", [](CLptI2cBus& b) { b.Stop(); }, 2, 3, 0, 24},
        SCountCase{"WriteCycleWait", [](CLptI2cBus& b) { b.WriteCycleWait(); }, 4000, 4000, 0, 0}),
    [](const testing::TestParamInfo<SCountCase>& info) { return info.param.name; });

// 0xFE has bit 0 clear, which is SDA low; SendByte reports that acknowledge as 1, the inverse of
// the line's level.
TEST(LptI2cBus, LineHeldLowMeansAckAndZeroBits) {
    CRecordingPort port;
    CLptI2cBus bus(port);
    port.dataLevel = 0xFE;
    EXPECT_EQ(bus.SendByte(0xA0), 1);
    EXPECT_EQ(bus.ReceiveByte(true), 0x00);
}

TEST(LptI2cBus, LineLeftHighMeansNoAckAndOneBits) {
    CRecordingPort port;
    CLptI2cBus bus(port);
    port.dataLevel = 0xFF;
    EXPECT_EQ(bus.SendByte(0xA0), 0);
    EXPECT_EQ(bus.ReceiveByte(false), 0xFF);
}

// Comparing the whole byte with 0xFF would pass the two tests above and fail here.
TEST(LptI2cBus, OnlyBitZeroOfTheDataRegisterCounts) {
    CRecordingPort port;
    CLptI2cBus bus(port);
    port.dataLevel = 0x01; // other lines low, SDA high
    EXPECT_EQ(bus.SendByte(0x00), 0);
    EXPECT_EQ(bus.ReceiveByte(true), 0xFF);
}

} // namespace
