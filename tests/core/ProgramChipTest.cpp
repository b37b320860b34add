// SPDX-License-Identifier: MIT
#include "core/ChipProgrammer.h"
#include "sim/SimulatedPort.h"
#include "support/RecordingSink.h"
#include "support/ReferenceTransactions.h"
#include "support/TappedPort.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Chip_t = std::vector<uint8_t>;

// Seeds 3 and 5 give the same byte only where i is a multiple of 128, so a chip left at pattern 5
// cannot pass for one written with pattern 3.
Chip_t Pattern(int seed) {
    Chip_t bytes(kChipSize);
    for (int i = 0; i < kChipSize; ++i) {
        bytes[i] = static_cast<uint8_t>(i * seed + 11);
    }
    return bytes;
}

// Intel HEX data records for `bytes` at `address`, 16 bytes each.
std::string Records(int address, const std::vector<uint8_t>& bytes) {
    // Addresses must stay below 0x10000: %04X would print a fifth digit for more, and no extended
    // address record is written.
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 16) {
        // The last record is shorter when the length is no multiple of 16: 8 bytes give one record
        // of 8.
        const size_t n = std::min<size_t>(16, bytes.size() - i);
        const int a = address + static_cast<int>(i);
        // The record type is 00, so it adds nothing to the sum of length, address bytes and data.
        unsigned sum = static_cast<unsigned>(n + (a >> 8) + (a & 0xFF));
        char line[64];
        std::snprintf(line, sizeof line, ":%02X%04X00", static_cast<unsigned>(n), a);
        text += line;
        for (size_t j = 0; j < n; ++j) {
            std::snprintf(line, sizeof line, "%02X", bytes[i + j]);
            text += line;
            sum += bytes[i + j];
        }
        // The checksum brings the record's sum to 0 modulo 256. One byte 0x41 at address 0 sums to
        // 0x42, so BE is written. The outer mask turns 0x100 into 00 when the sum's low byte is
        // already 0.
        std::snprintf(line, sizeof line, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text += line;
    }
    return text;
}

// A whole Intel HEX file: the records, then the end-of-file record.
std::string Hex(int address, const std::vector<uint8_t>& bytes) {
    return Records(address, bytes) + ":00000001FF\r\n";
}

// The values tell where a byte came from: with seed 3 the byte at index 8 is 8 * 3 + 1 = 0x19, a
// number that the conflict case below expects in its message.
std::vector<uint8_t> Bytes(int n, int seed) {
    std::vector<uint8_t> bytes(n);
    for (int i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(i * seed + 1);
    }
    return bytes;
}

// Puts the real programmer on a simulated chip, with a tap between them that records the port
// accesses. Tests load a file through Open, run ProgramChip, then look at the chip's memory, the
// trace, the counters and the sink.
class ProgramChipTest : public testing::Test {
protected:
    ProgramChipTest() : tap(port), programmer(tap, sink) {
        // The image starts as what a Read found on the chip (pattern 3); the
        // chip then holds other data (pattern 5), as after a swap of chips.
        port.Chip().Memory() = Pattern(3);
        // The read needs the bus set up first. It leaves pattern 3 in the image, which is what the
        // chip must hold afterwards wherever a file gives no byte.
        programmer.Initialise();
        programmer.ReadChip();
        port.Chip().Memory() = Pattern(5);
        Reset();
    }

    // Forgets the traffic, counts and messages so far, so that a test sees only what its own call
    // causes. The chip's memory and the programmer's image stay as they are. The sink is assigned
    // to, not replaced, so the programmer goes on reporting to the same object.
    void Reset() {
        tap.accesses.clear();
        port.ResetCounters();
        sink = CRecordingSink();
    }

    // Opens a file holding `content` under `name`, then forgets the messages.
    void Open(const std::string& name, const std::string& content) {
        const std::string path = dir.Path(name);
        WriteBytes(path, content);
        // The extension goes on in the case it was given, so "C.HEX" is opened as "HEX". A name
        // without a dot would be passed whole, since npos + 1 is 0.
        const std::string ext = name.substr(name.find_last_of('.') + 1);
        programmer.OpenFile(path, ext);
        // A failure here returns from Open alone, and the calling test runs on. The text after <<
        // is evaluated only on failure, so an empty list is not indexed.
        ASSERT_TRUE(sink.messages.empty()) << sink.messages[0];
        Reset();
    }

    // The order of these members matters: the tap is built on the port, and the programmer on the
    // tap and the sink, so each must exist before the one that uses it and outlive it.
    CTempDir dir;
    CSimulatedPort port;
    CTappedPort tap;
    CRecordingSink sink;
    CChipProgrammer programmer;
};

// A file to write and the bytes it should put on the chip. The content is the file's own text, so
// for Intel HEX it differs from the bytes.
struct SFileCase {
    const char* name;
    std::string file;
    std::string content;
    int from; // the file's bytes land at from..from + bytes.size() - 1
    std::vector<uint8_t> bytes;
};

// The fixture already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class WriteFileTest : public ProgramChipTest, public testing::WithParamInterface<SFileCase> {};

// The whole image is programmed, not only the file's part. After the 100-byte binary the chip
// holds 0x5A at 0 to 99 and pattern 3 from 100 to 1023, with nothing left of pattern 5.
TEST_P(WriteFileTest, ChipHoldsTheFileOverTheEarlierImage) {
    const SFileCase& c = GetParam();
    Open(c.file, c.content);
    // Taken before the write, which loads the file again and must leave the read length alone.
    const int readLen = programmer.ReadLen();
    programmer.ProgramChip();

    EXPECT_TRUE(sink.messages.empty()) << sink.messages[0];
    Chip_t expected = Pattern(3);
    std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + c.from);
    EXPECT_EQ(port.Chip().Memory(), expected);
    // Only the chip's 1,024 bytes are compared, because the image array is longer than the chip.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), programmer.Image().begin()));
    // The data length covers the whole chip even for a short file, while FileBytes counts just the
    // bytes the file gave.
    EXPECT_EQ(programmer.DataLen(), 1024);
    EXPECT_EQ(programmer.FileBytes(), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(programmer.ReadLen(), readLen);
    // 128 page steps, then Verify's reset and its 128 steps.
    EXPECT_EQ(sink.resets, 2);
    EXPECT_EQ(sink.steps, 256);
}

// Its first character is the one that starts an Intel HEX record, yet all 15 bytes must reach the
// chip as they are: the extension decides the format, not the content.
const std::string kColonBinary = ":not a record\x01\x02";

// The two HEX cases fill the first and the last 256-byte block, so the record's address has to
// select the right block of the chip.
INSTANTIATE_TEST_SUITE_P(
    Files, WriteFileTest,
    testing::Values(SFileCase{"Binary100", "a.bin", std::string(100, '\x5A'), 0,
                              std::vector<uint8_t>(100, 0x5A)},
                    SFileCase{"HexFirstBlock", "b.hex", Hex(0, Bytes(256, 7)), 0, Bytes(256, 7)},
                    SFileCase{"HexLastBlockUppercaseName", "C.HEX", Hex(0x300, Bytes(256, 9)),
                              0x300, Bytes(256, 9)},
                    SFileCase{"BinaryStartingWithColon", "e.bin", kColonBinary, 0,
                              std::vector<uint8_t>(kColonBinary.begin(), kColonBinary.end())}),
    [](const testing::TestParamInfo<SFileCase>& info) { return info.param.name; });

// Compares the write with a hand-built sequence, access by access, so a change in the order,
// number or timing of port accesses shows even when the chip ends up with the right data.
TEST_F(ProgramChipTest, BusSeesExactlyOnePageWritePerEightBytesThenTheVerify) {
    Open("a.bin", std::string(1024, '\x11'));
    programmer.ProgramChip();
    ASSERT_TRUE(sink.messages.empty());

    // The same transactions through a bus driver on a recording port.
    CRecordingPort reference;
    CLptI2cBus bus(reference);
    bus.BusReset();
    for (int a = 0; a < 1024; a += 8) {
        bus.Start();
        // The chip has four blocks of 256 bytes, and the block number goes into the device address
        // above its lowest bit. Address 0x308 is sent as 0xA6, then 0x08.
        bus.SendByte(static_cast<uint8_t>(0xA0 + 2 * (a / 256)));
        bus.SendByte(static_cast<uint8_t>(a % 256));
        for (int i = 0; i < 8; ++i) {
            bus.SendByte(0x11);
        }
        bus.Stop();
        // Without polling the wait is a fixed run of port accesses, so it is part of the trace and
        // must be made after the last page too.
        bus.WriteCycleWait();
    }
    // The verify follows on the same bus without another BusReset.
    SendReferenceRead(bus, 1024);
    EXPECT_EQ(tap.Trace(), reference.Trace());

    // BusReset 181; per page Start 25, ten SendByte of 174, Stop 29 and the
    // wait's 8,000; then the verify's 177,905.
    EXPECT_EQ(port.Counters().Accesses(), 181u + 128u * (25 + 10 * 174 + 29 + 8000) + 177905u);
    // A page costs 9,794 accesses and 128 pages 1,253,632; the reset and the verify bring that to
    // 1,431,718.
    EXPECT_EQ(port.Counters().Accesses(), 1431718u);
    // One Stop ends each page. The verify adds two Starts, the second one repeated to turn from
    // writing the address to reading, and no Stop to the count.
    EXPECT_EQ(port.Counters().nStops, 128u);
    EXPECT_EQ(port.Counters().nStarts, 128u + 2u);
}

// The write itself reports nothing when the chip keeps its old data; the verify finds it out, so
// the single message is the verify's.
TEST_F(ProgramChipTest, WriteProtectedChipFailsVerifyAtTheFirstChangedByte) {
    Chip_t chip = Pattern(3);
    chip[0] = 0x42; // differs from the file only from address 1 on
    port.Chip().Memory() = chip;
    std::string file(200, '\0');
    file[0] = 0x42;
    for (int i = 1; i < 200; ++i) {
        // Bytes 0 to 16 equal the chip's and those from 17 on are inverted, so the first mismatch
        // is at 0x0011: the chip holds 17 * 3 + 11 = 0x3E and the file 0xC1.
        file[i] = static_cast<char>(chip[i] ^ (i >= 17 ? 0xFF : 0));
    }
    Open("p.bin", file);
    port.Chip().SetWriteProtect(true);
    programmer.ProgramChip();

    ASSERT_EQ(sink.messages.size(), 1u);
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "Verify error in address 0X0011\n           Data Read=0X%02x\n"
                  "           Prog  Data=0x%02x",
                  chip[17], static_cast<uint8_t>(file[17]));
    EXPECT_EQ(sink.messages[0], expected);
    EXPECT_EQ(port.Chip().Memory(), chip);
}

TEST_F(ProgramChipTest, WriteCycleLongerThanTheWaitLosesPagesAndSaysSo) {
    // 10 ms against the program's 8 ms wait: the chip is still busy when the
    // next page's address comes, so every other page is lost.
    port.Chip().SetWriteCycleTimeNs(10'000'000);
    Open("a.bin", std::string(1024, '\xC5'));
    programmer.ProgramChip();

    ASSERT_EQ(sink.messages.size(), 1u);
    // rfind with position 0 tests that the message starts with this text. Page 0 is taken, so the
    // first lost page begins at 0x0008.
    EXPECT_EQ(sink.messages[0].rfind("Verify error in address 0X0008\n", 0), 0u)
        << sink.messages[0];
    const auto& chip = port.Chip().Memory();
    for (int page = 0; page < 128; ++page) {
        // Even pages get through because the wait after a lost page lets the cycle end. A lost
        // page keeps pattern 5, whose first byte is 40 * page + 11 modulo 256; that is never 0xC5,
        // so old data cannot look written.
        EXPECT_EQ(chip[page * 8] == 0xC5, page % 2 == 0) << "page " << page;
    }
}

// The write must give up at the first unacknowledged byte, the device address: no word address, no
// data, no wait and no second page.
TEST_F(ProgramChipTest, NoChipGetsOneStopAndTheNoEepromMessage) {
    port.Chip().SetPresent(false);
    Open("a.bin", std::string(1024, '\x33'));
    programmer.ProgramChip();

    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].find("The chip was not written: no EEPROM answered"),
              std::string::npos);
    CRecordingPort reference;
    CLptI2cBus bus(reference);
    bus.BusReset();
    bus.Start();
    bus.SendByte(0xA0);
    bus.Stop();
    EXPECT_EQ(tap.Trace(), reference.Trace());
    // A step is made for a page that was written, so the bar has not moved.
    EXPECT_EQ(sink.steps, 0);
}

// Each case brings the programmer into a state in which Write has to refuse, and returns the text
// that the refusal must contain.
struct SReloadCase {
    const char* name;
    std::function<std::string(CTempDir&, CChipProgrammer&)> prepare; // returns the message part
};

// Kept apart from WriteFileTest because here nothing may change: not the chip, the image, the data
// length or the path.
class ReloadFailureTest : public ProgramChipTest,
                          public testing::WithParamInterface<SReloadCase> {};

TEST_P(ReloadFailureTest, EndsWithAMessageBeforeAnyBusTraffic) {
    const std::string expectedPart = GetParam().prepare(dir, programmer);
    // Comes after prepare, since opening some of these files already shows a message. Only the one
    // from ProgramChip may count.
    Reset();
    const auto image = programmer.Image();
    const int dataLen = programmer.DataLen();
    const std::string path = programmer.Path();
    const Chip_t chip = port.Chip().Memory();
    programmer.ProgramChip();

    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].find(expectedPart), std::string::npos) << sink.messages[0];
    EXPECT_NE(sink.messages[0].find("The chip was not written."), std::string::npos);
    // The file has to be loaded and checked before the first BusReset, so a refusal leaves no
    // trace on the port at all.
    EXPECT_TRUE(tap.accesses.empty());
    EXPECT_EQ(sink.resets, 0);
    // A load that fails halfway must not leave its good records in the image.
    EXPECT_EQ(programmer.Image(), image);
    EXPECT_EQ(programmer.DataLen(), dataLen);
    EXPECT_EQ(programmer.Path(), path);
    EXPECT_EQ(port.Chip().Memory(), chip);
}

INSTANTIATE_TEST_SUITE_P(
    Reload, ReloadFailureTest,
    testing::Values(
        SReloadCase{"NoFileChosen",
                    [](CTempDir&, CChipProgrammer&) { return std::string("Open File first"); }},
        SReloadCase{"FileGoneSinceOpen",
                    [](CTempDir& dir, CChipProgrammer& programmer) {
                        WriteBytes(dir.Path("gone.bin"), "abc");
                        programmer.OpenFile(dir.Path("gone.bin"), "bin");
                        // The first open succeeds, so this shows that Write reads the file again
                        // instead of using the bytes from the open.
                        std::remove(dir.Path("gone.bin").c_str());
                        return dir.Path("gone.bin");
                    }},
        SReloadCase{"FileDamagedSinceOpen",
                    [](CTempDir& dir, CChipProgrammer& programmer) {
                        WriteBytes(dir.Path("x.hex"), ":0100000041BE\r\n:00000001FF\r\n");
                        programmer.OpenFile(dir.Path("x.hex"), "hex");
                        // One good record, then one with a wrong checksum.
                        WriteBytes(dir.Path("x.hex"), ":0100000041BE\r\n:0100010042BB\r\n");
                        // The second record sums to 0x01 + 0x01 + 0x42 = 0x44, which needs
                        // checksum BC, but BB is written. The good first line must not be loaded
                        // either.
                        return std::string("line 2");
                    }},
        // A download still running, or one that broke off, when Write reloads.
        SReloadCase{"HexCutShortSinceOpen",
                    [](CTempDir& dir, CChipProgrammer& programmer) {
                        WriteBytes(dir.Path("x.hex"), Hex(0, Bytes(32, 3)));
                        programmer.OpenFile(dir.Path("x.hex"), "hex");
                        WriteBytes(dir.Path("x.hex"), Records(0, Bytes(32, 3)));
                        return "Cannot load " + dir.Path("x.hex") +
                               ": line 3: no end-of-file record: the file may be cut short.";
                    }},
        SReloadCase{"HexGivingAnAddressTwoBytes",
                    [](CTempDir& dir, CChipProgrammer& programmer) {
                        // The first record fills addresses 0 to 15 and the second starts again at
                        // 8, with 0x01 where the first gave 0x19.
                        WriteBytes(dir.Path("y.hex"),
                                   Records(0, Bytes(16, 3)) + Hex(8, Bytes(8, 5)));
                        programmer.OpenFile(dir.Path("y.hex"), "hex");
                        return std::string("line 2: the record gives address 0x0008 the byte "
                                           "0x01, but line 1 gave it 0x19");
                    }},
        SReloadCase{
            "HexWithARecordAfterItsEnd",
            [](CTempDir& dir, CChipProgrammer& programmer) {
                WriteBytes(dir.Path("z.hex"), Hex(0, Bytes(16, 3)) + Records(16, Bytes(16, 3)));
                programmer.OpenFile(dir.Path("z.hex"), "hex");
                return std::string("line 3: a record follows the end-of-file record on line 2");
            }},
        // Open File refused it; Write must not program it regardless.
        SReloadCase{"ExtensionNeitherHexNorBin",
                    [](CTempDir& dir, CChipProgrammer& programmer) {
                        WriteBytes(dir.Path("notes.txt"), "shopping list");
                        programmer.OpenFile(dir.Path("notes.txt"), "txt");
                        return "Cannot open " + dir.Path("notes.txt") +
                               ": Kestrin reads .hex (Intel HEX) and .bin (raw binary) files "
                               "only, and the name ends in .txt.";
                    }},
        // A failed download must not erase the chip.
        SReloadCase{"EmptyBinary",
                    [](CTempDir& dir, CChipProgrammer& programmer) {
                        WriteBytes(dir.Path("d.bin"), "");
                        programmer.OpenFile(dir.Path("d.bin"), "bin");
                        return "Cannot write " + dir.Path("d.bin") +
                               ": the file holds no data bytes";
                    }},
        SReloadCase{"HexOfEmptyRecords",
                    [](CTempDir& dir, CChipProgrammer& programmer) {
                        // A data record of 0 bytes at 0x0100 raises the data length only.
                        WriteBytes(dir.Path("e.hex"), ":00010000FF\r\n:00000001FF\r\n");
                        programmer.OpenFile(dir.Path("e.hex"), "hex");
                        return std::string("holds no data bytes");
                    }},
        SReloadCase{"BinaryLongerThanTheChip",
                    [](CTempDir& dir, CChipProgrammer& programmer) {
                        // The file fits the image, so it loads and is refused as a write: the
                        // message begins with "Cannot write", not "Cannot load". Byte 1,024, the
                        // first past the chip, is at 0x0400.
                        WriteBytes(dir.Path("big.bin"), std::string(2000, '\x77'));
                        programmer.OpenFile(dir.Path("big.bin"), "bin");
                        return "Cannot write " + dir.Path("big.bin") +
                               ": it holds data at address 0x0400, but the chip has 1,024 "
                               "bytes (addresses 0x0000 to 0x03FF), so that data would be "
                               "lost.";
                    }},
        // Far larger than even the image, it is refused in the chip's terms.
        SReloadCase{"BinaryLargerThanTheImage",
                    [](CTempDir& dir, CChipProgrammer& programmer) {
                        WriteBytes(dir.Path("huge.bin"), "");
                        // Extends the empty file to 100 MiB without writing its contents. EXPECT
                        // is used because ASSERT cannot stand in a lambda that returns a value.
                        EXPECT_EQ(::truncate(dir.Path("huge.bin").c_str(), 100 << 20), 0);
                        programmer.OpenFile(dir.Path("huge.bin"), "bin");
                        return "Cannot load " + dir.Path("huge.bin") +
                               ": it holds more than the 24C08's 1,024 bytes. Choose a binary "
                               "file made for this chip, of at most 1,024 bytes.";
                    }},
        SReloadCase{"HexOnlyPastTheChip",
                    [](CTempDir& dir, CChipProgrammer& programmer) {
                        WriteBytes(dir.Path("far.hex"), Hex(0x2000, Bytes(16, 3)));
                        programmer.OpenFile(dir.Path("far.hex"), "hex");
                        return std::string("at address 0x2000,");
                    }},
        SReloadCase{"HexRecordAcrossTheChipsEnd",
                    [](CTempDir& dir, CChipProgrammer& programmer) {
                        // The record covers 0x3F8 to 0x407. Its first eight bytes would fit, but
                        // the write is refused as a whole and names 0x0400, the first address past
                        // the end.
                        WriteBytes(dir.Path("edge.hex"), Hex(0x3F8, Bytes(16, 5)));
                        programmer.OpenFile(dir.Path("edge.hex"), "hex");
                        return std::string("at address 0x0400,");
                    }}),
    [](const testing::TestParamInfo<SReloadCase>& info) { return info.param.name; });

// The base constructor has already read the chip when polling is switched on, so the setup is the
// same as for the fixed wait.
class PolledWriteTest : public ProgramChipTest {
protected:
    // Polling waits on the simulated port's time, which advances with every access.
    PolledWriteTest() {
        programmer.SetClock(port.Clock());
        programmer.SetWritePolling(true);
    }
};

TEST_F(PolledWriteTest, WritesSixteenBytePagesAndWaitsOnlyAsLongAsTheChip) {
    const Chip_t file = Pattern(7);
    Open("a.bin", std::string(file.begin(), file.end()));
    programmer.ProgramChip();

    ASSERT_TRUE(sink.messages.empty()) << sink.messages[0];
    // Every page has to arrive although the fixed wait is gone; one sent before the chip was ready
    // would leave pattern 5 behind.
    EXPECT_EQ(port.Chip().Memory(), Pattern(7));
    // 64 page writes and their STOPs, a STOP after each acknowledged poll.
    EXPECT_EQ(port.Counters().nStops, 64u * 2);
    // BusReset 181; per page Start 25, 18 bytes of 174 and Stop 29; about 5 ms
    // of polls of 199 accesses, the answered one with its Stop; the verify.
    const uint64_t accesses = port.Counters().Accesses();
    // The lower bound is 181 + 64 * 8,186 + 177,905 = 701,990 accesses; fewer would mean the chip
    // was not waited for. With the upper bound this is about half of the 1,431,718 that the fixed
    // wait takes.
    EXPECT_GE(accesses, 181u + 64u * (25 + 18 * 174 + 29 + 5000) + 177905u);
    EXPECT_LE(accesses, 750000u);
    EXPECT_EQ(sink.resets, 2);
    // The bar's range does not depend on the page size: 64 pages make two steps each, then the
    // verify makes its 128.
    EXPECT_EQ(sink.steps, 256);
}

TEST_F(PolledWriteTest, ChipThatNeverEndsItsWriteCycleIsReportedWithThePage) {
    // One second is far past the 25 ms limit, so the first page's polls stay unanswered until the
    // programmer gives up.
    port.Chip().SetWriteCycleTimeNs(1'000'000'000);
    Open("a.bin", std::string(1024, '\x33'));
    const uint64_t before = port.NowNs();
    programmer.ProgramChip();

    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].rfind("The chip was not written: it did not finish its write cycle "
                                     "for the page at 0x0000 within 25 ms",
                                     0),
              0u)
        << sink.messages[0];
    // Gave up with the first poll begun once 25 ms had passed on the port's
    // clock after the first page (3.4 ms of port accesses); a poll is 0.2 ms.
    const uint64_t elapsed = port.NowNs() - before;
    // The first page takes 181 + 25 + 18 * 174 + 29 = 3,367 accesses, about 3.37 ms. With the
    // limit and at most two polls more that is under 28.8 ms.
    EXPECT_GE(elapsed, 25'000'000u + 3'300'000u);
    EXPECT_LT(elapsed, 25'000'000u + 3'800'000u);
    EXPECT_EQ(sink.steps, 0);
}

} // namespace
