// SPDX-License-Identifier: MIT
#include "core/ChipProgrammer.h"
#include "core/Messages.h"
#include "sim/SimulatedPort.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// Starts with a chip whose bytes follow i * 13 + 5 and a programmer that has not read it yet, so a
// test that needs the image to match calls ReadChip first.
class ReadVerifyOnSimulator : public testing::Test {
protected:
    ReadVerifyOnSimulator() : programmer(port, sink) {
        for (int i = 0; i < kChipSize; ++i) {
            port.Chip().Memory()[i] = static_cast<uint8_t>(i * 13 + 5);
        }
        programmer.Initialise();
        // Leaves the accesses of Initialise out of the counts the tests compare.
        port.ResetCounters();
    }

    // The programmer is built on the port and the sink, so both are declared before it.
    CSimulatedPort port;
    CRecordingSink sink;
    CChipProgrammer programmer;
};

TEST_F(ReadVerifyOnSimulator, VerifyFindsTheFirstByteTheChipChanged) {
    programmer.ReadChip();
    // XOR always changes the byte, whatever it was: 700 * 13 + 5 is 0x91 modulo 256 and becomes
    // 0x81. The later change at 900 must not be the one reported.
    port.Chip().Memory()[700] ^= 0x10;
    port.Chip().Memory()[900] ^= 0x01;
    sink = CRecordingSink();
    programmer.VerifyChip();

    ASSERT_EQ(sink.messages.size(), 1u);
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "Verify error in address 0X02bc\n           Data Read=0X%02x\n"
                  "           Prog  Data=0x%02x",
                  port.Chip().Memory()[700], programmer.Image()[700]);
    EXPECT_EQ(sink.messages[0], expected);
}

// What an editor of the image needs: the address Verify stopped at, a byte
// changed past the data length making it longer, and a comparison that
// lists every difference, not only the first.
TEST_F(ReadVerifyOnSimulator, EditsAndEveryDifferenceOfTheImage) {
    programmer.ReadChip();
    SByteDifference difference;
    programmer.VerifyChip();
    // A verify that finds no difference has none to hand out, and the return value says so.
    EXPECT_FALSE(programmer.VerifyDifference(difference));
    port.Chip().Memory()[700] ^= 0x10;
    programmer.VerifyChip();
    ASSERT_TRUE(programmer.VerifyDifference(difference));
    EXPECT_EQ(difference.nAddress, 700);
    EXPECT_EQ(difference.nChip, port.Chip().Memory()[700]);
    EXPECT_EQ(difference.nExpected, programmer.ImageBytes()[700]);

    // The three bytes equal the chip's first three, so the edits below are the only differences
    // within the data. The length is given because the view is over raw bytes.
    programmer.OpenData("three bytes", std::string_view("\x05\x12\x1F", 3), EImageFormat::Binary);
    programmer.SetImageByte(1, 0x99);
    EXPECT_EQ(programmer.DataLen(), 3);
    programmer.SetImageByte(9, 0x42);
    // The data length becomes the edited address plus one, which takes in the untouched bytes 3 to
    // 8 as well.
    EXPECT_EQ(programmer.DataLen(), 10);
    EXPECT_EQ(programmer.ImageBytes()[9], 0x42);

    sink = CRecordingSink();
    std::vector<SByteDifference> differences;
    ASSERT_TRUE(programmer.CompareImage(differences));
    EXPECT_TRUE(sink.messages.empty());
    // The chip holds i * 13 + 5: 0x05 0x12 0x1F from 0; the image past the
    // three bytes still holds what the Read put there.
    std::vector<int> addresses;
    for (const SByteDifference& d : differences) {
        addresses.push_back(d.nAddress);
        EXPECT_EQ(d.nChip, port.Chip().Memory()[static_cast<size_t>(d.nAddress)]);
        EXPECT_EQ(d.nExpected, programmer.ImageBytes()[static_cast<size_t>(d.nAddress)]);
    }
    // Address 700 still differs from the chip but is not listed: the comparison ends at the data
    // length of 10.
    EXPECT_EQ(addresses, (std::vector<int>{1, 9}));
}

// The first read fills the image, so a failed read that cleared it or shortened its length would
// show.
TEST_F(ReadVerifyOnSimulator, NoChipOnTheCableIsReportedAndChangesNothing) {
    programmer.ReadChip();
    port.Chip().SetPresent(false);
    const auto before = programmer.Image();
    programmer.ReadChip();
    programmer.VerifyChip();

    ASSERT_EQ(sink.messages.size(), 2u);
    EXPECT_NE(sink.messages[0].find("no EEPROM answered"), std::string::npos);
    EXPECT_NE(sink.messages[1].find("no EEPROM answered"), std::string::npos);
    EXPECT_EQ(programmer.Image(), before);
    EXPECT_EQ(programmer.DataLen(), 1024);
}

// The parameter is the length in bytes of the last file opened.
class ReadLengthTest : public ReadVerifyOnSimulator, public testing::WithParamInterface<int> {};

TEST_P(ReadLengthTest, ReadFetchesWhatTheLastFileHeldAndKeepsTheRestOfTheImage) {
    // A longer file first, then a shorter one: the read length is the second's.
    const int n = GetParam();
    CTempDir dir;
    WriteBytes(dir.Path("long.bin"), std::string(512, '\x11'));
    WriteBytes(dir.Path("short.bin"), std::string(static_cast<size_t>(n), '\x22'));
    programmer.OpenFile(dir.Path("long.bin"), "bin");
    programmer.OpenFile(dir.Path("short.bin"), "bin");
    ASSERT_TRUE(sink.messages.empty());
    ASSERT_EQ(programmer.ReadLen(), n);
    ASSERT_EQ(programmer.DataLen(), n);

    programmer.ReadChip();
    EXPECT_TRUE(sink.messages.empty());
    // Three acknowledges for the address bytes of a random read, then eight bits a byte: 100 bytes
    // make 803 reads of the data line.
    EXPECT_EQ(port.Counters().nDataReads, 3u + 8u * static_cast<uint64_t>(n));
    EXPECT_EQ(programmer.DataLen(), n);
    for (int i = 0; i < 512; ++i) {
        // The chip's data replaces the short file's 0x22, and the long file's 0x11 stays from n
        // on.
        const uint8_t expected = i < n ? port.Chip().Memory()[i] : 0x11;
        ASSERT_EQ(programmer.Image()[i], expected) << "offset " << i;
    }
    // Neither file reached this offset, so it still has the image's initial value.
    EXPECT_EQ(programmer.Image()[512], 0xFF);
    EXPECT_EQ(sink.position, kProgressSteps);
}

// 300 crosses a 256-byte block, 100 has fewer bytes than the bar has steps, and 1 is the shortest
// read.
INSTANTIATE_TEST_SUITE_P(Lengths, ReadLengthTest, testing::Values(300, 100, 1));

// A 2 KiB file: twice the chip. The chip's address counter wraps at its end,
// so reading on would copy its first half again.
class LongerThanTheChip : public ReadVerifyOnSimulator {
protected:
    // ASSERT returns from its function and so cannot be used in a constructor. A failure in SetUp
    // also keeps the test body from running.
    void SetUp() override {
        WriteBytes(dir.Path("2k.bin"), std::string(2048, '\x5A'));
        programmer.OpenFile(dir.Path("2k.bin"), "bin");
        ASSERT_TRUE(sink.messages.empty());
        port.ResetCounters();
    }

    CTempDir dir;
};

TEST_F(LongerThanTheChip, ReadStopsAtTheChipsEnd) {
    programmer.ReadChip();

    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(programmer.DataLen(), kChipSize);
    // The data length shrinks to what was read, but the read length still tells the size of the
    // file.
    EXPECT_EQ(programmer.ReadLen(), 2048);
    EXPECT_EQ(port.Counters().nDataReads, 3u + 8u * kChipSize);
    EXPECT_TRUE(std::equal(port.Chip().Memory().begin(), port.Chip().Memory().end(),
                           programmer.Image().begin()));
    // The first image byte past the chip keeps the file's value, so the read did not run on into
    // the wrapped addresses.
    EXPECT_EQ(programmer.Image()[kChipSize], 0x5A);
}

TEST_F(LongerThanTheChip, VerifySaysTheImageIsLongerBeforeAnyBusTraffic) {
    const auto image = programmer.Image();
    programmer.VerifyChip();

    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], "The chip was not verified: the image holds 2,048 bytes, more "
                                "than the chip's 1,024. Open a file of at most 1,024 bytes, or "
                                "Read the chip, then verify again.");
    // SetUp cleared the counters, so zero means that the length is checked before the bus is even
    // reset.
    EXPECT_EQ(port.Counters().Accesses(), 0u);
    EXPECT_EQ(sink.resets, 0);
    EXPECT_EQ(programmer.Image(), image);
    EXPECT_EQ(programmer.DataLen(), 2048);
}

} // namespace
