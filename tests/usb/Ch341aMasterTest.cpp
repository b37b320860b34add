// SPDX-License-Identifier: MIT
// The CH341A's faults as the user meets them through the core: no chip,
// transfers that fail, time out or come back short, an unplug at every
// stage of a command, a chip that never ends its write cycle; and the
// master's current-address read, on the board's wires.
#include "core/ChipProgrammer.h"
#include "core/Messages.h"
#include "support/AddressCounter.h"
#include "support/BlockPattern.h"
#include "support/FakeCh341a.h"
#include "support/I2cWireLog.h"
#include "support/RecordingSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::string Pattern(int n) {
    std::string bytes(static_cast<size_t>(n), '\0');
    for (int i = 0; i < n; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>((i * 13 + 5) & 0xFF);
    }
    return bytes;
}

std::string Memory(const CFakeCh341a& fake) {
    return {fake.chip.Memory().begin(), fake.chip.Memory().end()};
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

// A programmer with a file of the chip's size open, on the fake adapter.
struct SBench {
    explicit SBench(const char* chipName)
        : chip(*FindChipType(chipName)), fake(chip.geometry), session(fake),
          programmer(session, sink), bytes(Pattern(chip.geometry.nSize)) {
        programmer.SelectChip(chip);
        programmer.OpenData("pattern", bytes, EImageFormat::Binary);
    }
    const SChipType& chip;
    CFakeCh341a fake;
    CFakeCh341aSession session;
    CRecordingSink sink;
    CChipProgrammer programmer;
    std::string bytes;
};

TEST(Ch341aMasterTest, SetsEachSpeed) {
    for (const ECh341aSpeed speed :
         {ECh341aSpeed::Khz20, ECh341aSpeed::Khz100, ECh341aSpeed::Khz400, ECh341aSpeed::Khz750}) {
        CFakeCh341a fake(DefaultChipType().geometry);
        fake.speed = -1;
        CCh341aMaster master(fake, CFakeCh341a::kHandle, "CH341A 1-1.4");
        EXPECT_EQ(master.SetSpeed(speed), EI2cStatus::Done);
        EXPECT_EQ(fake.speed, static_cast<int>(speed));
        EXPECT_EQ(master.Speed(), speed);
        EXPECT_EQ(fake.protocolErrors, std::vector<std::string>{});
    }
}

TEST(Ch341aMasterTest, WritesAndReadsAtEachSpeed) {
    for (const ECh341aSpeed speed :
         {ECh341aSpeed::Khz20, ECh341aSpeed::Khz100, ECh341aSpeed::Khz400, ECh341aSpeed::Khz750}) {
        SBench bench("24C32");
        ASSERT_EQ(bench.session.master.SetSpeed(speed), EI2cStatus::Done);
        bench.programmer.ProgramImage();
        EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
        EXPECT_TRUE(Memory(bench.fake) == bench.bytes);
        EXPECT_EQ(bench.fake.protocolErrors, std::vector<std::string>{});
    }
}

TEST(Ch341aMasterTest, AbsentChipIsToldWithTheBoardsAdvice) {
    SBench bench("24C256");
    bench.fake.chip.SetPresent(false);
    bench.programmer.ProgramImage();
    bench.programmer.ReadChip();
    ASSERT_EQ(bench.sink.messages.size(), 2U);
    EXPECT_NE(bench.sink.messages[0].find("The chip was not written"), std::string::npos)
        << bench.sink.messages[0];
    EXPECT_NE(bench.sink.messages[1].find("The chip was not read"), std::string::npos)
        << bench.sink.messages[1];
    for (const std::string& message : bench.sink.messages) {
        EXPECT_NE(message.find("device address 0xA0"), std::string::npos) << message;
        EXPECT_NE(message.find("CH341A 1-1.4's ZIF socket"), std::string::npos) << message;
        EXPECT_NE(message.find("5 V"), std::string::npos) << message;
    }
    EXPECT_EQ(bench.fake.protocolErrors, std::vector<std::string>{});
}

TEST(Ch341aMasterTest, AdviceNamesTheAddressPinsWired) {
    CFakeCh341a fake(DefaultChipType().geometry);
    CCh341aMaster master(fake, CFakeCh341a::kHandle, "CH341A 1-1.4");
    master.SetAddressPins(0b001, 0b100);
    EXPECT_NE(master.NoAnswerAdvice().find("A2 A1 A0 wired as 1 0 1"), std::string::npos)
        << master.NoAnswerAdvice();
}

// Each byte of a read's header that goes unanswered is named: the chip's
// device address, a word-address byte, the read address.
TEST(Ch341aMasterTest, ReadNamesTheHeaderByteUnanswered) {
    const struct {
        const char* chip;
        int probe;
        const char* unanswered;
    } cases[] = {
        {"24C02", 0, "device address 0xA0"}, {"24C02", 1, "word address 0x00"},
        {"24C02", 2, "read address 0xA1"},   {"24C64", 2, "word address 0x00"},
        {"24C64", 3, "read address 0xA1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " probe " + std::to_string(c.probe));
        SBench bench(c.chip);
        bench.fake.nackProbe = c.probe;
        bench.programmer.ReadChip();
        ASSERT_EQ(bench.sink.messages.size(), 1U);
        EXPECT_TRUE(StartsWith(bench.sink.messages[0], "The chip was not read"))
            << bench.sink.messages[0];
        EXPECT_NE(bench.sink.messages[0].find(c.unanswered), std::string::npos)
            << bench.sink.messages[0];
        EXPECT_EQ(bench.fake.protocolErrors, std::vector<std::string>{});
    }
}

constexpr uint64_t kSlowCycleNs = 7'000'000;

// The exchanges of a write of one page to a chip whose write cycle outlasts
// the adapter's wait: the STOP of Recover, then the page with its device
// address and a first poll (1), the polls (2 on).
struct SFaultCase {
    const char* name;
    bool bWrite;
    int exchange;
    CFakeCh341a::EFault fault;
    int error;
    const char* text;
};

const SFaultCase kFaultCases[] = {
    {"RecoverFails", false, 0, CFakeCh341a::EFault::BeforeOut, LIBUSB_ERROR_IO,
     "reported a USB error while freeing the bus (Input/Output Error)"},
    {"ReadTimesOut", false, 1, CFakeCh341a::EFault::BeforeOut, LIBUSB_ERROR_TIMEOUT,
     "did not answer within"},
    {"ReadAnswerLost", false, 1, CFakeCh341a::EFault::AnswerLost, LIBUSB_ERROR_PIPE,
     "reported a USB error while reading (Pipe error)"},
    {"ReadShort", false, 1, CFakeCh341a::EFault::Short, 0,
     "answered with 514 of the 1,028 bytes expected while reading"},
    {"WriteAnswerLost", true, 1, CFakeCh341a::EFault::AnswerLost, LIBUSB_ERROR_OVERFLOW,
     "reported a USB error while writing (Overflow)"},
    {"WriteTimesOut", true, 1, CFakeCh341a::EFault::BeforeOut, LIBUSB_ERROR_TIMEOUT,
     "did not answer within"},
    {"PollShort", true, 2, CFakeCh341a::EFault::Short, 0, "did not answer within"},
    {"PollTimesOut", true, 3, CFakeCh341a::EFault::AnswerLost, LIBUSB_ERROR_TIMEOUT,
     "did not answer within"},
};

class Ch341aFaultTest : public testing::TestWithParam<SFaultCase> {};

// The command stops with the adapter's words, and the next command, after
// STOP and draining what the failed one left behind, works.
TEST_P(Ch341aFaultTest, FailsTheCommandAndTheNextOneWorks) {
    const SFaultCase& c = GetParam();
    SBench bench("24C256");
    bench.fake.failExchange = c.exchange;
    bench.fake.fault = c.fault;
    bench.fake.failError = c.error;
    bench.fake.chip.SetWriteCycleTimeNs(kSlowCycleNs);
    if (c.bWrite) {
        bench.programmer.ProgramImage();
    } else {
        bench.programmer.ReadChip();
    }
    ASSERT_EQ(bench.sink.messages.size(), 1U);
    const std::string& message = bench.sink.messages[0];
    EXPECT_EQ(message.rfind(c.bWrite ? "The chip was not written: the CH341A 1-1.4 "
                                     : "The chip was not read: the CH341A 1-1.4 ",
                            0),
              0U)
        << message;
    EXPECT_NE(message.find(c.text), std::string::npos) << message;
    EXPECT_NE(message.find("Unplug the board, plug it in again"), std::string::npos) << message;

    bench.sink.messages.clear();
    bench.programmer.ProgramImage();
    EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
    EXPECT_TRUE(Memory(bench.fake) == bench.bytes);
    EXPECT_EQ(bench.fake.protocolErrors, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Faults, Ch341aFaultTest, testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Ch341aMasterTest, StaleAnswersAreDrainedBeforeTheFirstCommand) {
    SBench bench("24C02");
    bench.fake.chip.Memory().assign(bench.bytes.begin(), bench.bytes.end());
    // A program that ended in the middle of a read left its answer behind.
    bench.fake.pending.assign(40, 0x00);
    bench.programmer.VerifyChip();
    EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
    EXPECT_TRUE(bench.fake.pending.empty());
}

// A clean run of a command counts its exchanges; then the adapter goes at
// each of them in turn, after the first packet of the chain. Every run ends
// with one message, sends nothing more, and says what the adapter did.
std::vector<std::string> UnplugAtEachExchange(const char* chipName, bool bWrite) {
    int clean = 0;
    {
        SBench bench(chipName);
        bWrite ? bench.programmer.ProgramImage() : bench.programmer.ReadChip();
        EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
        clean = bench.fake.exchanges;
    }
    std::vector<std::string> messages;
    for (int k = 0; k < clean; ++k) {
        SCOPED_TRACE("unplugged at exchange " + std::to_string(k));
        SBench bench(chipName);
        bench.fake.unplugExchange = k;
        bench.fake.unplugAfterPackets = 1;
        bWrite ? bench.programmer.ProgramImage() : bench.programmer.ReadChip();
        EXPECT_EQ(bench.sink.messages.size(), 1U);
        // Nothing more was sent to a board that is gone.
        EXPECT_EQ(bench.fake.exchanges, k + 1);
        EXPECT_EQ(bench.fake.protocolErrors, std::vector<std::string>{});
        messages.push_back(bench.sink.messages.empty() ? "" : bench.sink.messages[0]);
        EXPECT_NE(messages.back().find("the CH341A 1-1.4 was unplugged"), std::string::npos)
            << messages.back();
        EXPECT_NE(messages.back().find("Plug it in again and repeat the command."),
                  std::string::npos)
            << messages.back();
    }
    return messages;
}

TEST(Ch341aMasterTest, UnplugDuringAWriteSaysWhatWasWritten) {
    const std::vector<std::string> messages = UnplugAtEachExchange("24C01", true);
    // In order: before the first page was written, between pages, in the verify.
    const std::vector<std::string> stages = {
        "The chip was not written: ", "The chip is partly written (0x0000-0x",
        "The chip was not verified: "};
    std::vector<int> seen(stages.size());
    size_t stage = 0;
    for (const std::string& message : messages) {
        while (stage < stages.size() && !StartsWith(message, stages[stage])) {
            ++stage;
        }
        ASSERT_LT(stage, stages.size()) << "out of order or unknown: " << message;
        ++seen[stage];
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
    // The first and the last page that failed after others were written.
    const auto first = std::find_if(messages.begin(), messages.end(),
                                    [&](const auto& m) { return StartsWith(m, stages[1]); });
    const auto last = std::find_if(messages.rbegin(), messages.rend(),
                                   [&](const auto& m) { return StartsWith(m, stages[1]); });
    EXPECT_EQ(*first,
              "The chip is partly written (0x0000-0x0007 of 0x0000-0x007F): the CH341A 1-1.4 was "
              "unplugged while writing.\nPlug it in again and repeat the command.");
    EXPECT_TRUE(StartsWith(*last, "The chip is partly written (0x0000-0x0077 of 0x0000-0x007F): "))
        << *last;
}

TEST(Ch341aMasterTest, UnplugDuringAReadEndsIt) {
    for (const std::string& message : UnplugAtEachExchange("24C64", false)) {
        EXPECT_TRUE(StartsWith(message, "The chip was not read: the CH341A 1-1.4 was unplugged "))
            << message;
    }
}

// A write's chain ends with a poll after the adapter has waited 5 ms: a chip
// done by then costs one exchange a page, a slower one is polled until it
// answers, and no page goes to a chip still busy with the last (it would
// not acknowledge it, and the write would fail).
TEST(Ch341aMasterTest, EachPageWaitsForItsWriteCycle) {
    struct SCase {
        uint64_t cycleNs;
        bool bOneExchangeAPage;
    };
    for (const SCase c : {SCase{1'000'000, true}, SCase{5'000'000, true},
                          SCase{kSlowCycleNs, false}, SCase{12'000'000, false}}) {
        SCOPED_TRACE("write cycle of " + std::to_string(c.cycleNs) + " ns");
        SBench bench("24C32");
        bench.fake.chip.SetWriteCycleTimeNs(c.cycleNs);
        bench.programmer.ProgramImage();
        EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
        EXPECT_TRUE(Memory(bench.fake) == bench.bytes);
        EXPECT_EQ(bench.fake.protocolErrors, std::vector<std::string>{});
        const int pages = bench.chip.geometry.nSize / bench.chip.geometry.nPageBytes;
        // Recover's STOP, the pages, and the verify's reads.
        const int reads = bench.chip.geometry.nSize / CCh341aMaster::kMaxReadBytes;
        EXPECT_EQ(bench.fake.exchanges == 1 + pages + reads + 1, c.bOneExchangeAPage)
            << bench.fake.exchanges;
    }
}

// Bit 7 of a probe's status byte alone says NACK, whatever bits besides it a
// board sets: pages written, polls that meet a busy chip, reads of no chip.
TEST(Ch341aMasterTest, OnlyBit7OfTheStatusSaysNack) {
    const struct {
        uint8_t ack;
        uint8_t nack;
    } cases[] = {{0x00, 0x80}, {0x7F, 0xFF}, {0x01, 0x81},
                 {0x3A, 0xBA}, {0x7E, 0xFE}, {0x40, 0xC1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("ACK " + std::to_string(c.ack) + ", NACK " + std::to_string(c.nack));
        SBench bench("24C32");
        bench.fake.ackStatus = c.ack;
        bench.fake.nackStatus = c.nack;
        // Longer than the board's own wait, so the polls meet it busy.
        bench.fake.chip.SetWriteCycleTimeNs(kSlowCycleNs);
        bench.programmer.ProgramImage();
        EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
        EXPECT_TRUE(Memory(bench.fake) == bench.bytes);
        EXPECT_GT(bench.fake.busyPolls, 0);
        EXPECT_EQ(bench.fake.protocolErrors, std::vector<std::string>{});

        bench.fake.chip.SetPresent(false);
        bench.programmer.ReadChip();
        ASSERT_EQ(bench.sink.messages.size(), 1U);
        EXPECT_TRUE(StartsWith(bench.sink.messages[0], "The chip was not read"))
            << bench.sink.messages[0];
    }
}

TEST(Ch341aMasterTest, WriteCycleThatNeverEndsTimesOut) {
    SBench bench("24C08");
    bench.fake.chip.SetWriteCycleTimeNs(1'000'000'000);
    bench.programmer.ProgramImage();
    EXPECT_EQ(bench.sink.messages,
              std::vector<std::string>{WriteCycleTimeoutMessage(0, bench.chip.geometry.nSize)});
    // Polled for the core's time limit and no longer: about one poll a round trip.
    EXPECT_LT(bench.fake.exchanges, 40);
    EXPECT_EQ(bench.fake.protocolErrors, std::vector<std::string>{});
}

struct SCurrentReadCase {
    const char* name;
    const char* chip;
    int start; // where the chip's address counter stands
    int count;
    int refuseAt; // the index of the byte `take` refuses; -1 for none
    int taken;    // the bytes `take` sees
    int sent;     // the bytes the chip sends
    int reads;    // the reads on the wires, each a chain of its own
    EI2cStatus status;
};

void PrintTo(const SCurrentReadCase& c, std::ostream* os) {
    *os << c.name;
}

class Ch341aCurrentReadTest : public testing::TestWithParam<SCurrentReadCase> {};

TEST_P(Ch341aCurrentReadTest, SendsTheReadAddressAloneAndLeavesTheChipAsItWas) {
    const SCurrentReadCase& c = GetParam();
    CFakeCh341a fake(FindChipType(c.chip)->geometry);
    const std::string pattern = BlockPattern(fake.chip.Size());
    std::copy(pattern.begin(), pattern.end(), fake.chip.Memory().begin());
    PointAddressCounter(fake.chip, c.start, fake.nowNs);
    fake.chip.SetPresent(c.status != EI2cStatus::Unanswered);
    const std::vector<uint8_t> memory = fake.chip.Memory();
    CCh341aMaster master(fake, CFakeCh341a::kHandle, "CH341A 1-1.4");
    master.Recover();
    fake.bLogWire = true;
    fake.exchanges = 0;

    std::vector<uint8_t> taken;
    EXPECT_EQ(master.ReadCurrent(0xA0, c.count, TakeInOrder(taken, c.refuseAt)), c.status);

    EXPECT_EQ(taken, BytesFrom(fake.chip, c.start, c.taken));
    if (c.status == EI2cStatus::Done) {
        std::vector<std::vector<uint8_t>> pieces;
        ASSERT_TRUE(CurrentReads(fake.wire, 0xA0, pieces));
        EXPECT_EQ(static_cast<int>(pieces.size()), c.reads);
        EXPECT_EQ(Joined(pieces), BytesFrom(fake.chip, c.start, c.sent));
    } else {
        // The read goes on from nobody, SDA pulled up, and ends as every read must.
        EXPECT_EQ(WireText(fake.wire), "START, >A1 nack, <FF ack, <FF nack, STOP");
    }
    EXPECT_EQ(fake.exchanges, c.reads);
    EXPECT_TRUE(fake.pending.empty());
    EXPECT_EQ(fake.protocolErrors, std::vector<std::string>{});
    // Nothing the chip could program reached it, and it started no write
    // cycle; its counter moved on by the bytes it sent, no further.
    EXPECT_TRUE(fake.chip.Memory() == memory);
    EXPECT_FALSE(fake.chip.Busy(fake.nowNs));
    EXPECT_EQ(fake.chip.AddressCounter(), (c.start + c.sent) % fake.chip.Size());
}

INSTANTIATE_TEST_SUITE_P(
    Reads, Ch341aCurrentReadTest,
    testing::Values(SCurrentReadCase{"OneByte", "24C08", 0x123, 1, -1, 1, 1, 1, EI2cStatus::Done},
                    // Read commands of 31 bytes, in four packets, across the chip's end.
                    SCurrentReadCase{"ManyCommandsOnAcrossTheChipsEnd", "24C02", 216, 100, -1, 100,
                                     100, 1, EI2cStatus::Done},
                    SCurrentReadCase{"TwoChainsOnAcrossTheChipsEnd", "24C16", 1018, 1200, -1, 1200,
                                     1200, 2, EI2cStatus::Done},
                    // The chain in flight is read to its end; no more are.
                    SCurrentReadCase{"TakeRefusesInTheFirstChain", "24C16", 0x100, 1500, 3, 4, 1024,
                                     1, EI2cStatus::Done},
                    SCurrentReadCase{"NothingAskedReadsOneByte", "24C64", 0x1234, 0, -1, 0, 1, 1,
                                     EI2cStatus::Done},
                    SCurrentReadCase{"Absent", "24C08", 0x80, 2, -1, 0, 0, 1,
                                     EI2cStatus::Unanswered}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
