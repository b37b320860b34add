// SPDX-License-Identifier: MIT
// The chips whose memory reaches past one device address's block: past 64
// KiB (24C1024, 24CM01, 24CM02) and Microchip's 24xx515 and 24xx1025, whose
// block bit sits in A2's place and whose reads stay inside their block.
#include "core/ChipProgrammer.h"
#include "core/ChipTypes.h"
#include "files/FileMessages.h"
#include "sim/SimulatedPort.h"
#include "support/FakeI2cDev.h"
#include "support/FakeI2cDevSession.h"
#include "support/HexRecords.h"
#include "support/I2cTransferKinds.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

const SChipType& Chip(const char* name) {
    const SChipType* chip = FindChipType(name);
    EXPECT_NE(chip, nullptr) << name;
    return *chip;
}

// Bytes whose 256-byte, 32 KiB and 64 KiB blocks all differ from the ones
// before, so a block read as a copy of another shows.
std::vector<uint8_t> BlockPattern(int n, int seed = 7) {
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        bytes[static_cast<size_t>(i)] =
            static_cast<uint8_t>(i * seed + i / 256 + i / 32768 * 53 + i / 65536 * 101 + 3);
    }
    return bytes;
}

std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> ImageStart(const CChipProgrammer& programmer, int n) {
    const std::span<const uint8_t> image = programmer.ImageBytes();
    EXPECT_GE(image.size(), static_cast<size_t>(n));
    return {image.begin(), image.begin() + std::min<ptrdiff_t>(n, std::ssize(image))};
}

// The chip on the simulated parallel port, as the window and kestrin-cli drive it.
class CParallelChip {
public:
    explicit CParallelChip(const SChipType& chip) : port(chip.geometry, 0), programmer(port, sink) {
        programmer.Initialise();
        programmer.SelectChip(chip);
        programmer.SetClock(port.Clock());
        port.Chip().Memory() = BlockPattern(chip.geometry.nSize);
        port.ResetCounters();
    }

    CSimulatedPort port;
    CRecordingSink sink;
    CChipProgrammer programmer;
};

struct SBlockReadCase {
    const char* chip;
    int transactions;
};

void PrintTo(const SBlockReadCase& c, std::ostream* os) {
    *os << c.chip;
}

class BlockReadOnParallelPortTest : public testing::TestWithParam<SBlockReadCase> {};

// A chip whose read wraps inside its block takes a read transaction per
// block; the others one for the whole chip.
TEST_P(BlockReadOnParallelPortTest, ShowsEachBlocksOwnBytes) {
    const SChipType& chip = Chip(GetParam().chip);
    CParallelChip rig(chip);
    rig.programmer.ReadChip();

    EXPECT_EQ(rig.sink.messages, std::vector<std::string>{});
    EXPECT_EQ(rig.programmer.DataLen(), chip.geometry.nSize);
    EXPECT_TRUE(ImageStart(rig.programmer, chip.geometry.nSize) == rig.port.Chip().Memory())
        << "a block read as another's bytes";
    const auto n = static_cast<uint64_t>(GetParam().transactions);
    // Each transaction: START, device address, two word-address bytes, a
    // repeated START and the read address, all acknowledged; then the bytes.
    EXPECT_EQ(rig.port.Counters().nStarts, 2 * n);
    EXPECT_EQ(rig.port.Counters().nBytesAcked, 4 * n);
    EXPECT_EQ(rig.port.Counters().nDataReads,
              4 * n + 8 * static_cast<uint64_t>(chip.geometry.nSize));
}

INSTANTIATE_TEST_SUITE_P(Chips, BlockReadOnParallelPortTest,
                         testing::Values(SBlockReadCase{"24LC1025", 2},
                                         SBlockReadCase{"24LC515", 2}, SBlockReadCase{"24CM01", 1}),
                         [](const auto& info) { return std::string(info.param.chip); });

struct SDifferenceCase {
    const char* chip;
    int address;
    const char* verifyMessage;
    const char* fileLine;
};

void PrintTo(const SDifferenceCase& c, std::ostream* os) {
    *os << c.chip;
}

class DifferenceInTheSecondBlockTest : public testing::TestWithParam<SDifferenceCase> {};

TEST_P(DifferenceInTheSecondBlockTest, IsReportedAtItsOwnAddress) {
    const SDifferenceCase& c = GetParam();
    const SChipType& chip = Chip(c.chip);
    CParallelChip rig(chip);
    rig.programmer.OpenData("image", Text(rig.port.Chip().Memory()), EImageFormat::Binary);
    // Every block differs from the others: a verify that reads one block in
    // place of another reports that block's first byte instead.
    const uint8_t expected = rig.port.Chip().Memory()[static_cast<size_t>(c.address)];
    ASSERT_NE(expected, 0x5A);
    rig.port.Chip().Memory()[static_cast<size_t>(c.address)] = 0x5A;

    rig.programmer.VerifyChip();
    EXPECT_EQ(rig.programmer.VerifyFile(), chip.geometry.nSize);

    ASSERT_EQ(rig.sink.messages.size(), 2u);
    char verify[160];
    std::snprintf(verify, sizeof verify, c.verifyMessage, static_cast<unsigned>(expected));
    EXPECT_EQ(rig.sink.messages[0], verify);
    char line[64];
    std::snprintf(line, sizeof line, c.fileLine, static_cast<unsigned>(expected));
    EXPECT_EQ(rig.sink.messages[1], "The chip does not match image (" +
                                        GroupedNumber(chip.geometry.nSize) + " bytes compared):\n" +
                                        line);
}

INSTANTIATE_TEST_SUITE_P(
    Chips, DifferenceInTheSecondBlockTest,
    testing::Values(SDifferenceCase{"24LC515", 0x9234,
                                    "Verify error in address 0X9234\n           Data Read=0X5a\n"
                                    "           Prog  Data=0x%02x",
                                    "0x9234: chip 0x5A, file 0x%02X"},
                    SDifferenceCase{"24LC1025", 0x1ABCD,
                                    "Verify error in address 0X1abcd\n           Data Read=0X5a\n"
                                    "           Prog  Data=0x%02x",
                                    "0x1ABCD: chip 0x5A, file 0x%02X"}),
    [](const auto& info) { return std::string(info.param.chip); });

// On the parallel port, whose advice names no pins, a chip that stays silent
// with A2 low is told to have it wired to its supply; the others are not.
TEST(ChipBlocksTest, NoAnswerOnTheParallelPortNamesTheTiedHighPin) {
    for (const char* name : {"24LC515", "24LC1025", "24C512", "24CM01"}) {
        SCOPED_TRACE(name);
        const SChipType& chip = Chip(name);
        CParallelChip rig(chip);
        rig.port.Chip().SetPresent(false);
        rig.programmer.OpenData("image", Text(BlockPattern(chip.geometry.nSize)),
                                EImageFormat::Binary);
        rig.programmer.ReadChip();
        rig.programmer.ProgramImage();

        ASSERT_EQ(rig.sink.messages.size(), 2u);
        for (const std::string& message : rig.sink.messages) {
            EXPECT_NE(message.find("no EEPROM answered"), std::string::npos) << message;
            EXPECT_EQ(message.find("The " + std::string(name) +
                                   " answers only with its pin A2 (pin 3) wired to the chip's "
                                   "supply, not to ground.") != std::string::npos,
                      chip.geometry.nTiedHighPins != 0)
                << message;
        }
    }
}

// The chip on the fake kernel I2C adapter, in `transfer`'s kind of transfer.
class CI2cDevChip {
public:
    CI2cDevChip(const SChipType& chip, EI2cTransfer transfer)
        : fake(chip.geometry), session(OpenFakeI2cDevSession(fake, chip.geometry, transfer)) {
        programmer = std::make_unique<CChipProgrammer>(*session, sink);
        programmer->SelectChip(chip);
    }

    CFakeI2cDev fake;
    std::unique_ptr<IPortSession> session;
    CRecordingSink sink;
    std::unique_ptr<CChipProgrammer> programmer;
};

// What the chip reads from one address on: the read that sets its address,
// with the reads alone that go on from where that stopped.
struct SReadRun {
    int device; // 7-bit address
    int first;
    int count;
};

// Follows the transfers the program asks the fake adapter for, as the chip
// sees them, and lists the runs of reads. A chip with two word-address bytes
// whose B0 (bit 2 of the 7-bit address) selects the block of `blockBytes`.
class CReadRuns {
public:
    CReadRuns(CFakeI2cDev& fake, int blockBytes) : m_fake(fake), m_nBlockBytes(blockBytes) {
        fake.intercept = [this](unsigned long request, const void* arg) {
            Note(request, arg);
            return 0;
        };
    }

    std::vector<SReadRun> runs;

private:
    void Note(unsigned long request, const void* arg) {
        if (request == I2C_SLAVE) {
            m_nClaimed = static_cast<int>(reinterpret_cast<unsigned long>(arg));
        } else if (request == I2C_RDWR) {
            const auto& transfer = *static_cast<const i2c_rdwr_ioctl_data*>(arg);
            for (uint32_t i = 0; i < transfer.nmsgs; ++i) {
                if (transfer.msgs[i].len > m_fake.maxMessageBytes) {
                    return; // refused: nothing reaches the chip
                }
            }
            for (uint32_t i = 0; i < transfer.nmsgs; ++i) {
                const i2c_msg& m = transfer.msgs[i];
                if ((m.flags & I2C_M_RD) != 0) {
                    Read(m.addr, m.len);
                } else if (m.len == 2) {
                    Address(m.addr, m.buf[0], m.buf[1]);
                }
            }
        } else if (request == I2C_SMBUS) {
            const auto& smbus = *static_cast<const i2c_smbus_ioctl_data*>(arg);
            if (smbus.size == I2C_SMBUS_BYTE_DATA && smbus.read_write == I2C_SMBUS_WRITE) {
                Address(m_nClaimed, smbus.command, smbus.data->byte);
            } else if (smbus.size == I2C_SMBUS_BYTE && smbus.read_write == I2C_SMBUS_READ) {
                Read(m_nClaimed, 1);
            }
        }
    }
    // A write of the word address alone: the next read starts a run there.
    void Address(int device, uint8_t high, uint8_t low) {
        m_nNext = ((device >> 2) & 1) * m_nBlockBytes + (high << 8 | low) % m_nBlockBytes;
        m_bAddressed = true;
    }
    void Read(int device, int count) {
        if (m_bAddressed) {
            runs.push_back({device, m_nNext, count});
            m_bAddressed = false;
        } else {
            ASSERT_FALSE(runs.empty()) << "a read from an address never set";
            EXPECT_EQ(runs.back().device, device);
            runs.back().count += count;
        }
    }

    CFakeI2cDev& m_fake;
    int m_nBlockBytes;
    int m_nClaimed = -1;
    int m_nNext = 0;
    bool m_bAddressed = false;
};

struct SLimitedCase {
    const char* chip;
    int blockBytes; // from the datasheet: what B0 selects
    SKind kind;
};

void PrintTo(const SLimitedCase& c, std::ostream* os) {
    *os << c.chip << "_" << c.kind.name;
}

class LengthLimitedAdapterTest : public testing::TestWithParam<SLimitedCase> {};

// The runs read addresses `first` to `end` - 1 in order, once each, every
// run inside one block at that block's device address.
void ExpectRunsInTheirBlocks(const std::vector<SReadRun>& runs, int blockBytes, int first,
                             int end) {
    ASSERT_FALSE(runs.empty());
    int next = first;
    for (const SReadRun& run : runs) {
        SCOPED_TRACE(testing::Message() << "run from " << run.first << ", " << run.count);
        EXPECT_EQ(run.first, next) << "the runs read the chip in order, once";
        EXPECT_EQ((run.device >> 2) & 1, run.first / blockBytes) << "B0 of another block";
        EXPECT_EQ(run.device & 3, 0) << "A1 A0 as wired";
        EXPECT_LE(run.first % blockBytes + run.count, blockBytes) << "crosses its block's end";
        next = run.first + run.count;
    }
    EXPECT_EQ(next, end);
}

// Messages of at most 256 bytes, in every kind of transfer: each piece
// stays inside its block, at the device address of that block, whether the
// read starts at 0 or, in a verify against a file, in the middle of a block.
TEST_P(LengthLimitedAdapterTest, ReadsEveryBlockInPiecesThatNeverCrossIt) {
    const SLimitedCase& c = GetParam();
    const SChipType& chip = Chip(c.chip);
    CI2cDevChip rig(chip, c.kind.transfer);
    rig.fake.maxMessageBytes = 256;
    const std::vector<uint8_t> memory = BlockPattern(chip.geometry.nSize);
    rig.fake.chip.Memory() = memory;
    CReadRuns reads(rig.fake, c.blockBytes);

    rig.programmer->ReadChip();

    EXPECT_EQ(rig.sink.messages, std::vector<std::string>{});
    EXPECT_TRUE(ImageStart(*rig.programmer, chip.geometry.nSize) == memory);
    ExpectRunsInTheirBlocks(reads.runs, c.blockBytes, 0, chip.geometry.nSize);

    // 0x180 bytes from 0x90 before block 1, in records of 16.
    const int first = c.blockBytes - 0x90;
    std::string hex;
    for (int a = first; a < first + 0x180; a += 16) {
        if (a == 0x10000) {
            hex += ":020000040001F9\r\n";
        }
        hex += HexRecord(a & 0xFFFF, Text({memory.begin() + a, memory.begin() + a + 16}));
    }
    rig.programmer->OpenData("part", hex + kHexEndRecord, EImageFormat::Hex);
    reads.runs.clear();
    EXPECT_EQ(rig.programmer->VerifyFile(), 0x180);
    EXPECT_EQ(rig.sink.messages, std::vector<std::string>{});
    ExpectRunsInTheirBlocks(reads.runs, c.blockBytes, first, first + 0x180);
}

INSTANTIATE_TEST_SUITE_P(Chips, LengthLimitedAdapterTest,
                         testing::Values(SLimitedCase{"24LC515", 0x8000, kKinds[0]},
                                         SLimitedCase{"24LC515", 0x8000, kKinds[1]},
                                         SLimitedCase{"24LC515", 0x8000, kKinds[2]},
                                         SLimitedCase{"24LC1025", 0x10000, kKinds[0]},
                                         SLimitedCase{"24LC1025", 0x10000, kKinds[1]},
                                         SLimitedCase{"24LC1025", 0x10000, kKinds[2]}),
                         [](const auto& info) {
                             return std::string(info.param.chip) + "_" + info.param.kind.name;
                         });

// A page write as the chip gets it: its 7-bit address, its word address and
// how many data bytes.
struct SPageWrite {
    int device;
    int word;
    int bytes;
    bool operator==(const SPageWrite&) const = default;
};

void PrintTo(const SPageWrite& w, std::ostream* os) {
    *os << "0x" << std::hex << w.device << " at 0x" << w.word << std::dec << ", " << w.bytes;
}

TEST(ChipBlocksTest, ChangedPagesOnlyAndTheBackupReadCoverEveryBlockOfA24CM02) {
    const SChipType& chip = Chip("24CM02");
    CI2cDevChip rig(chip, EI2cTransfer::I2c);
    const std::vector<uint8_t> old = BlockPattern(chip.geometry.nSize, 5);
    rig.fake.chip.Memory() = old;
    std::vector<uint8_t> image = old;
    // The last byte of block 0 and the first of block 1, a byte in block 2, the chip's last.
    for (const int a : {0x0FFFF, 0x10000, 0x2ABCD, 0x3FFFF}) {
        image[static_cast<size_t>(a)] ^= 0xFF;
    }
    rig.programmer->OpenData("image", Text(image), EImageFormat::Binary);
    ASSERT_EQ(rig.sink.messages, std::vector<std::string>{});
    std::vector<uint8_t> kept;
    rig.programmer->SetKeepOldContents([&](std::span<const uint8_t> contents) {
        kept.assign(contents.begin(), contents.end());
        return std::string();
    });
    rig.programmer->SetChangedPagesOnly(true);
    std::vector<SPageWrite> writes;
    rig.fake.intercept = [&writes](unsigned long request, const void* arg) {
        if (request == I2C_RDWR) {
            const auto& transfer = *static_cast<const i2c_rdwr_ioctl_data*>(arg);
            const i2c_msg& m = transfer.msgs[0];
            if (transfer.nmsgs == 1 && (m.flags & I2C_M_RD) == 0 && m.len > 2) {
                writes.push_back({m.addr, m.buf[0] << 8 | m.buf[1], m.len - 2});
            }
        }
        return 0;
    };

    rig.programmer->ProgramImage();

    EXPECT_EQ(rig.sink.messages, std::vector<std::string>{});
    EXPECT_TRUE(kept == old) << "the backup holds the whole chip as it was";
    EXPECT_TRUE(rig.fake.chip.Memory() == image);
    EXPECT_EQ(rig.programmer->PagesWritten(), 4);
    EXPECT_EQ(rig.programmer->PagesInWrite(), 1024);
    // 1010 A2 A17 A16: the block in the device address, the rest in the word address.
    EXPECT_EQ(
        writes,
        (std::vector<SPageWrite>{
            {0x50, 0xFF00, 256}, {0x51, 0x0000, 256}, {0x52, 0xAB00, 256}, {0x53, 0xFF00, 256}}));
}

// An Intel HEX file with extended linear address records (type 04), in the
// form Kestrin writes: 16-byte records, a type 04 record before each 64 KiB
// after the first.
std::string HexText(const std::vector<uint8_t>& bytes) {
    static const char* const kBases[] = {"", ":020000040001F9\r\n", ":020000040002F8\r\n",
                                         ":020000040003F7\r\n"};
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 16) {
        if (i % 0x10000 == 0) {
            text += kBases[i / 0x10000];
        }
        text += HexRecord(static_cast<int>(i % 0x10000),
                          std::string(bytes.begin() + static_cast<ptrdiff_t>(i),
                                      bytes.begin() + static_cast<ptrdiff_t>(i + 16)));
    }
    return text + kHexEndRecord;
}

TEST(ChipBlocksTest, HexFileWithExtendedAddressesIsWrittenVerifiedReadAndSavedAgain) {
    const SChipType& chip = Chip("24CM01");
    CI2cDevChip rig(chip, EI2cTransfer::I2c);
    CTempDir dir;
    const std::vector<uint8_t> bytes = BlockPattern(chip.geometry.nSize);
    const std::string hex = HexText(bytes);
    ASSERT_NE(hex.find(":020000040001F9\r\n"), std::string::npos);
    WriteBytes(dir.Path("image.hex"), hex);

    rig.programmer->OpenFile(dir.Path("image.hex"), "hex");
    rig.programmer->ProgramChip();
    EXPECT_TRUE(rig.fake.chip.Memory() == bytes);
    EXPECT_EQ(rig.programmer->VerifyFile(), chip.geometry.nSize);
    rig.fake.chip.Memory()[0x1ABCD] ^= 0x01;
    rig.programmer->ReadChip();
    rig.programmer->SaveFile(dir.Path("read.hex"), "hex");

    EXPECT_EQ(rig.sink.messages, std::vector<std::string>{});
    std::vector<uint8_t> read = bytes;
    read[0x1ABCD] ^= 0x01;
    EXPECT_EQ(ReadBytes(dir.Path("read.hex")), HexText(read));
}

// A HEX file of 16 bytes at the start of the 64 KiB the type 04 record `base` names.
std::string HexAbove64KiB(const char* base) {
    return std::string(base) + HexRecord(0, Text(BlockPattern(16))) + kHexEndRecord;
}

enum class EAction { Write, WriteImage, VerifyFile };

struct SBeyondCase {
    const char* name;
    const char* loadedFor; // the chip chosen when the file was opened
    const char* chip;      // then the chip chosen for the command
    const char* file;
    std::string content;
    EAction eAction;
    std::string message; // FILE stands for the file's path
};

void PrintTo(const SBeyondCase& c, std::ostream* os) {
    *os << c.name;
}

class BeyondTheChipTest : public testing::TestWithParam<SBeyondCase> {};

TEST_P(BeyondTheChipTest, FileIsRefusedBeforeAnyBusTraffic) {
    const SBeyondCase& c = GetParam();
    CSimulatedPort port(Chip(c.chip).geometry, 0);
    CRecordingSink sink;
    CChipProgrammer programmer(port, sink);
    programmer.Initialise();
    CTempDir dir;
    const std::string path = dir.Path(c.file);
    WriteBytes(path, c.content);
    programmer.SelectChip(Chip(c.loadedFor));
    programmer.OpenFile(path, ExtensionOf(path));
    programmer.SelectChip(Chip(c.chip));
    sink.messages.clear();
    port.ResetCounters();

    switch (c.eAction) {
    case EAction::Write:
        programmer.ProgramChip();
        break;
    case EAction::WriteImage:
        programmer.ProgramImage();
        break;
    case EAction::VerifyFile:
        EXPECT_EQ(programmer.VerifyFile(), 0);
        break;
    }

    std::string expected = c.message;
    expected.replace(expected.find("FILE"), 4, path);
    EXPECT_EQ(sink.messages, std::vector<std::string>{expected});
    EXPECT_EQ(port.Counters().Accesses(), 0u);
    EXPECT_EQ(port.Chip().Memory(), std::vector<uint8_t>(port.Chip().Memory().size(), 0xFF));
}

INSTANTIATE_TEST_SUITE_P(
    Files, BeyondTheChipTest,
    testing::Values(
        SBeyondCase{
            "HexPast515", "24LC515", "24LC515", "image.hex", HexAbove64KiB(":020000040001F9\r\n"),
            EAction::Write,
            "Cannot load FILE: line 2: the record's data would land at 0x10000-0x1000F, past the "
            "image, whose last address is 0xFFFF. The image holds addresses 0x0000 to "
            "0xFFFF only; export just the data for the chip.\nThe chip was not written."},
        SBeyondCase{
            "BinaryPast515", "24LC515", "24LC515", "image.bin", std::string(0x10001, '\x5A'),
            EAction::Write,
            "Cannot load FILE: it holds more than the 24LC515's 65,536 bytes. Choose a binary file "
            "made for this chip, of at most 65,536 bytes.\nThe chip was not written."},
        // Write loads the file again, for the chip chosen now.
        SBeyondCase{
            "HexFor1MbitReloadedFor515", "24CM01", "24LC515", "image.hex",
            HexAbove64KiB(":020000040001F9\r\n"), EAction::Write,
            "Cannot load FILE: line 2: the record's data would land at 0x10000-0x1000F, past the "
            "image, whose last address is 0xFFFF. The image holds addresses 0x0000 to "
            "0xFFFF only; export just the data for the chip.\nThe chip was not written."},
        SBeyondCase{
            "ImageFor1MbitOn515", "24CM01", "24LC515", "image.hex",
            HexAbove64KiB(":020000040001F9\r\n"), EAction::WriteImage,
            "Cannot write FILE: it holds data at address 0x10000, but the chip has 65,536 bytes "
            "(addresses 0x0000 to 0xFFFF), so that data would be lost. Choose a file made "
            "for this chip.\nThe chip was not written."},
        SBeyondCase{
            "ImageFor2MbitOn1Mbit", "24CM02", "24CM01", "image.hex",
            HexAbove64KiB(":020000040002F8\r\n"), EAction::WriteImage,
            "Cannot write FILE: it holds data at address 0x20000, but the chip has 131,072 bytes "
            "(addresses 0x00000 to 0x1FFFF), so that data would be lost. Choose a file "
            "made for this chip.\nThe chip was not written."},
        SBeyondCase{"VerifyFor2MbitOn1Mbit", "24CM02", "24CM01", "image.hex",
                    HexAbove64KiB(":020000040002F8\r\n"), EAction::VerifyFile,
                    "Cannot verify against FILE: it holds data at address 0x20000, but the chip "
                    "has 131,072 "
                    "bytes (addresses 0x00000 to 0x1FFFF). Choose the file made for this chip, or "
                    "the chip it was made for."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
