// SPDX-License-Identifier: MIT
// kestrin-cli's commands over /dev/i2c-N, run in this process on the fake
// i2c-dev layer with standard output and error sent to files.
#include "cli/CliMain.h"
#include "cli/SizingNotice.h"
#include "core/ChipTypes.h"
#include "files/FileMessages.h"
#include "sim/SimulatedPort.h"
#include "support/CapturedRun.h"
#include "support/EnvironmentValue.h"
#include "support/FakeI2cDev.h"
#include "support/FakeParport.h"
#include "support/HexRecords.h"
#include "support/I2cWireLog.h"
#include "support/SystemBuses.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using SRun = SCapturedRun;

// Every 32 KiB differs from every other at each offset, so a block read or
// written as a copy of another shows.
std::string Bytes(int n, int seed) {
    std::string bytes(static_cast<size_t>(n), '\0');
    for (int i = 0; i < n; ++i) {
        bytes[static_cast<size_t>(i)] =
            static_cast<char>(i * seed + 3 + i / 256 + i / 32768 * 0x55);
    }
    return bytes;
}

// One chip on an adapter at /dev/i2c-3 that keeps its bytes between runs:
// each run gets a fresh fake kernel, as each run of the program opens the bus afresh.
// With bSimulated, the chip is instead the simulated one on the parallel
// port, kept in a chip file between runs.
class CliI2c : public testing::Test {
protected:
    // Backups go to the test's own folder.

    void UseChip(const char* name) {
        pChip = FindChipType(name);
        ASSERT_NE(pChip, nullptr) << name;
        memory.assign(static_cast<size_t>(pChip->geometry.nSize), 0xFF);
    }

    SRun Run(std::vector<std::string> args) {
        if (bSimulated) {
            const std::string chipFile = dir.Path("chip.img");
            WriteBytes(chipFile, Memory());
            args.insert(args.begin(),
                        {"--simulate=" + chipFile, std::string("--chip=") + pChip->pszName});
            SRun run = Capture([&] { return RunKestrinCli(args); });
            const std::string kept = ReadBytes(chipFile);
            memory.assign(kept.begin(), kept.end());
            return run;
        }
        args.insert(args.begin(), {"--port=/dev/i2c-3", std::string("--chip=") + pChip->pszName});
        CFakeI2cDev fake(pChip->geometry);
        std::copy(memory.begin(), memory.end(), fake.chip.Memory().begin());
        if (setup) {
            setup(fake);
        }
        SRun run = Capture([&] { return RunKestrinCli(args, {&fake, Sysfs(), &fake}); });
        memory = fake.chip.Memory();
        transfers = fake.calls[I2C_RDWR] + fake.calls[I2C_SMBUS];
        starts = fake.starts;
        return run;
    }

    SRun Capture(const std::function<int()>& command) { return CaptureRun(dir, command); }

    std::string Memory() const { return {memory.begin(), memory.end()}; }
    std::string Sysfs() const { return dir.Path("sys"); }
    void NameAdapter(const std::string& name) const {
        std::filesystem::create_directories(Sysfs() + "/class/i2c-dev/i2c-3");
        WriteBytes(Sysfs() + "/class/i2c-dev/i2c-3/name", name + "\n");
    }

    CTempDir dir;
    const SChipType* pChip = nullptr;
    std::vector<uint8_t> memory;
    // Sets up each run's adapter.
    std::function<void(CFakeI2cDev&)> setup;
    bool bSimulated = false;
    int transfers = 0;
    // Transfers of the last run that reached the wires.
    int starts = 0;
    const CEnvironmentValue state{"XDG_STATE_HOME", dir.Path("state")};
};

struct SKind {
    const char* option;
    const char* name;
    unsigned long functions;
    bool bSimulated = false;
};

const SKind kKinds[] = {
    {"--transfer=i2c", "i2c", I2C_FUNC_I2C},
    {"--transfer=smbus-block", "smbus_block", CFakeI2cDev::kSmbusFunctions},
    {"--transfer=smbus-byte", "smbus_byte", CFakeI2cDev::kSmbusFunctions},
};

const SKind kSimulated = {"", "simulated", 0, true};

void PrintTo(const SKind& kind, std::ostream* out) {
    *out << kind.name;
}

// Whether two images hold the same bytes; else where they first differ,
// rather than both images in full.
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    const auto [a, e] =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (a == actual.end() && e == expected.end()) {
        return testing::AssertionSuccess();
    }
    char text[96];
    std::snprintf(text, sizeof text, "%zu bytes against %zu; the first difference at 0x%04zX",
                  actual.size(), expected.size(), static_cast<size_t>(a - actual.begin()));
    return testing::AssertionFailure() << text;
}

using PortCase = std::tuple<const char*, SKind>;

// Every chip on the simulated chip on the parallel port and over plain I2C
// messages; over SMBus, every chip up to 64 KiB in both kinds. Past 64 KiB
// both kinds read a chip with two address bytes alike, a byte a transfer, so
// slowly that only the 24LC1025 (B0 in A2, reads that wrap in their block)
// runs there, in SMBus block transfers; the port's own tests run every chip
// in every kind. The chips whose maker wrote their upper half have a test
// of their own (CliFactoryBytes).
std::vector<PortCase> PortCases() {
    std::vector<PortCase> cases;
    for (const SChipType& chip : ChipTypes()) {
        if (chip.geometry.nFactoryBytes > 0) {
            continue;
        }
        cases.emplace_back(chip.pszName, kSimulated);
        // An SPI chip has no I2C bus to go on.
        if (chip.geometry.eBus != EChipBus::I2c) {
            continue;
        }
        cases.emplace_back(chip.pszName, kKinds[0]);
        if (chip.geometry.nSize <= 65536 || std::string(chip.pszName) == "24LC1025") {
            cases.emplace_back(chip.pszName, kKinds[1]);
        }
        if (chip.geometry.nSize <= 65536) {
            cases.emplace_back(chip.pszName, kKinds[2]);
        }
    }
    return cases;
}

// What `hexdump -C` prints for the file at `path`.
std::string Hexdump(const std::string& path) {
    if (std::string(KESTRIN_HEXDUMP).empty()) {
        ADD_FAILURE() << "hexdump is missing; scripts/setup.sh installs it";
        return "";
    }
    std::string text;
    std::FILE* pipe = ::popen((std::string(KESTRIN_HEXDUMP) + " -C '" + path + "'").c_str(), "r");
    char chunk[65536];
    for (size_t n; pipe != nullptr && (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        text.append(chunk, n);
    }
    EXPECT_EQ(pipe != nullptr ? ::pclose(pipe) : -1, 0) << path;
    return text;
}

// A summary without what the simulated chip adds to its end ("; 714,982 port
// accesses"), the same on every port then.
std::string WithoutAccesses(const std::string& text) {
    const std::string tail = " port accesses.\n";
    const size_t from = text.rfind("; ");
    if (!text.ends_with(tail) || from == std::string::npos ||
        text.find_first_not_of("0123456789,", from + 2) != text.size() - tail.size()) {
        return text;
    }
    return text.substr(0, from) + ".\n";
}

// One chip, std::get<0>, on one port, std::get<1>.
class CliOnPort : public CliI2c, public testing::WithParamInterface<PortCase> {
protected:
    void SetUp() override {
        const SKind kind = std::get<1>(GetParam());
        UseChip(std::get<0>(GetParam()));
        bSimulated = kind.bSimulated;
        setup = [kind](CFakeI2cDev& fake) {
            fake.functions = kind.functions;
            // A quick chip: the commands are under test here, polling's timing elsewhere.
            fake.chip.SetWriteCycleTimeNs(200'000);
        };
    }

    // A run on the port, its summary as on every port.
    SRun Cli(std::vector<std::string> args) {
        const SKind kind = std::get<1>(GetParam());
        if (*kind.option != '\0') {
            args.insert(args.begin(), kind.option);
        }
        SRun run = Run(args);
        run.out = WithoutAccesses(run.out);
        run.err = WithoutAccesses(run.err);
        return run;
    }
};

std::string PortCaseName(const testing::TestParamInfo<PortCase>& info) {
    return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

// "0x0001: chip 0x5A, file 0x10\n", a line of a list of differences.
// One line of a difference list whose widest address has `digits` hex digits.
std::string DifferenceLine(int address, uint8_t chip, uint8_t file, int digits = 4) {
    char line[48];
    std::snprintf(line, sizeof line, "0x%0*X: chip 0x%02X, file 0x%02X\n", digits,
                  static_cast<unsigned>(address), chip, file);
    return line;
}

class CliEveryPort : public CliOnPort {};

TEST_P(CliEveryPort, WritesReadsVerifiesComparesDumpsErasesAndBlankChecks) {
    const int size = pChip->geometry.nSize;
    std::string image = Bytes(size, 13);
    // A chip of 8-bit words has one-byte pages: none may hold 0xFF already.
    if (pChip->geometry.eBus == EChipBus::Microwire) {
        std::replace(image.begin(), image.end(), '\xFF', '\xFE');
    }
    WriteBytes(dir.Path("image.bin"), image);

    // The erased chip is kept first; then every page differs.
    const SRun write = Cli({"write", dir.Path("image.bin")});
    ASSERT_EQ(write.status, 0) << write.err;
    const std::string start = "Backup of the old contents: ";
    ASSERT_EQ(write.out.rfind(start + dir.Path("state/kestrin/backups/"), 0), 0u) << write.out;
    const size_t end = write.out.find('\n');
    EXPECT_TRUE(SameBytes(ReadBytes(write.out.substr(start.size(), end - start.size())),
                          std::string(static_cast<size_t>(size), '\xFF')));
    // A Microwire chip is written in words, and its summaries say how they lie.
    const bool bMicrowire = pChip->geometry.eBus == EChipBus::Microwire;
    const std::string words =
        !bMicrowire ? ""
        : pChip->geometry.nWordBits == 8
            ? "; " + std::string(pChip->pszName) + ", 8-bit words"
            : "; " + std::string(pChip->pszName) + ", 16-bit words, high byte first";
    EXPECT_EQ(write.out.substr(end + 1), "Wrote and verified " + GroupedNumber(size) +
                                             " bytes (all from " + dir.Path("image.bin") + ")" +
                                             words + ".\n");
    EXPECT_EQ(write.err, "");
    EXPECT_TRUE(SameBytes(Memory(), image));
    const SRun again = Cli({"write", "--no-backup", dir.Path("image.bin")});
    EXPECT_EQ(again.out, "Wrote 0 of " + GroupedNumber(size / pChip->geometry.nPageBytes) +
                             (bMicrowire ? " words" : " pages") +
                             " (all already matched) and verified " + GroupedNumber(size) +
                             " bytes (all from " + dir.Path("image.bin") + ")" + words + ".\n");
    const SRun same = Cli({"compare", dir.Path("image.bin")});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "The chip matches " + dir.Path("image.bin") + " (" + GroupedNumber(size) +
                            " bytes)" + words + ".\n");

    const SRun verify = Cli({"verify", dir.Path("image.bin")});
    EXPECT_EQ(verify.status, 0) << verify.err;
    const SRun read = Cli({"read", dir.Path("back.bin")});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_TRUE(SameBytes(ReadBytes(dir.Path("back.bin")), image));

    const SRun dump = Cli({"dump"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out, Hexdump(dir.Path("image.bin")));

    // Differences in the first and the last page are each named at their own address.
    memory[1] = 0x5A;
    memory[static_cast<size_t>(size - 2)] = 0x5A;
    const SRun differ = Cli({"compare", dir.Path("image.bin")});
    // The list's addresses line up at the width of its widest.
    const int digits = size > 65536 ? 5 : 4;
    EXPECT_EQ(differ.status, 1);
    EXPECT_EQ(differ.out,
              "The chip does not match " + dir.Path("image.bin") + " (" + GroupedNumber(size) +
                  " bytes compared):\n" +
                  DifferenceLine(1, 0x5A, static_cast<uint8_t>(image[1]), digits) +
                  DifferenceLine(size - 2, 0x5A,
                                 static_cast<uint8_t>(image[static_cast<size_t>(size - 2)]),
                                 digits));

    const SRun notBlank = Cli({"blank"});
    EXPECT_EQ(notBlank.status, 1);
    EXPECT_EQ(notBlank.out, "");
    EXPECT_EQ(notBlank.err, std::string("The chip is not blank: address ") +
                                (digits == 5 ? "0x00000" : "0x0000") + " holds 0x03, not 0xFF.\n");

    const SRun erase = Cli({"erase"});
    EXPECT_EQ(erase.status, 0) << erase.err;
    EXPECT_TRUE(SameBytes(Memory(), std::string(static_cast<size_t>(size), '\xFF')));
    const SRun blank = Cli({"blank"});
    EXPECT_EQ(blank.status, 0) << blank.err;
    EXPECT_EQ(blank.out,
              "The chip is blank: all " + GroupedNumber(size) + " bytes are 0xFF" + words + ".\n");

    // A changed byte is found, at its own address.
    memory[static_cast<size_t>(size - 1)] = 0x5A;
    const SRun late = Cli({"blank"});
    EXPECT_EQ(late.status, 1);
    char expected[96];
    std::snprintf(expected, sizeof expected,
                  "The chip is not blank: address 0x%0*X holds 0x5A, not 0xFF.\n", digits,
                  size - 1);
    EXPECT_EQ(late.err, expected);
}

INSTANTIATE_TEST_SUITE_P(Chips, CliEveryPort, testing::ValuesIn(PortCases()), PortCaseName);

// An Intel HEX file of `bytes` at `address`, past 64 KiB too: each record
// after an extended linear address record (type 04) with its upper half.
std::string HexBytesAt(int address, const std::string& bytes) {
    char base[24];
    const unsigned upper = static_cast<unsigned>(address) >> 16;
    std::snprintf(base, sizeof base, ":02000004%04X%02X\r\n", upper,
                  (0x100 - (6 + (upper >> 8) + (upper & 0xFF)) % 0x100) % 0x100);
    return base + HexRecord(address & 0xFFFF, bytes);
}

// Below 0x80 a pattern; from 0x80 what the chip's maker wrote: 0xFF, and an
// EUI-48 at 0xFA.
std::string FactoryChip() {
    std::string bytes = Bytes(0x80, 5) + std::string(0x80, '\xFF');
    bytes.replace(0xFA, 6, "\x00\x04\xA3\x12\x34\x56", 6);
    return bytes;
}

class CliFactoryBytes : public CliOnPort {};

// Read and dump show all 256 bytes; write and erase change only 0x00-0x7F, a
// backup of the chip writes back, and a file that gives the upper half other
// bytes is refused before any page; blank counts what erase sets.
TEST_P(CliFactoryBytes, OnlyTheLowerHalfIsWrittenAndTheUpperHalfIsShown) {
    const std::string held = FactoryChip();
    memory.assign(held.begin(), held.end());
    const SRun read = Cli({"read", dir.Path("back.bin")});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(ReadBytes(dir.Path("back.bin")), held);
    const SRun dump = Cli({"dump"});
    EXPECT_EQ(dump.out, Hexdump(dir.Path("back.bin")));

    const std::string kept = ", written by the chip's maker, stayed as they are";
    const SRun same = Cli({"write", dir.Path("back.bin")});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "Wrote 0 of " + std::to_string(0x80 / pChip->geometry.nPageBytes) +
                            " pages (all already matched) and verified 128 bytes (all from " +
                            dir.Path("back.bin") + "); 0x0080-0x00FF" + kept + ", as " +
                            dir.Path("back.bin") + " gives them.\n");

    WriteBytes(dir.Path("new.bin"), Bytes(0x80, 7) + held.substr(0x80));
    const SRun write = Cli({"write", "--no-backup", dir.Path("new.bin")});
    EXPECT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(write.out, "Wrote and verified 128 bytes (all from " + dir.Path("new.bin") +
                             "); 0x0080-0x00FF" + kept + ", as " + dir.Path("new.bin") +
                             " gives them.\n");
    EXPECT_EQ(Memory(), Bytes(0x80, 7) + held.substr(0x80));
    WriteBytes(dir.Path("lower.bin"), Bytes(0x40, 9));
    const SRun lower = Cli({"write", "--no-backup", "--all-pages", dir.Path("lower.bin")});
    EXPECT_EQ(lower.status, 0) << lower.err;
    EXPECT_EQ(lower.out, "Wrote and verified 128 bytes (64 from " + dir.Path("lower.bin") +
                             ", the other 64 as 0xFF); 0x0080-0x00FF" + kept + ".\n");
    EXPECT_EQ(Memory(), Bytes(0x40, 9) + std::string(0x40, '\xFF') + held.substr(0x80));

    // Refused, naming the first byte that differs, before any page or backup.
    const std::string before = Memory();
    WriteBytes(dir.Path("other.bin"), Bytes(0x80, 3) + std::string(0x80, '\xFF'));
    for (const bool bAllPages : {false, true}) {
        const SRun refused =
            Cli(bAllPages ? std::vector<std::string>{"write", "--all-pages", "--no-backup",
                                                     dir.Path("other.bin")}
                          : std::vector<std::string>{"write", dir.Path("other.bin")});
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, "Cannot write " + dir.Path("other.bin") +
                                   ": it gives address 0x00FA the byte 0xFF, but the " +
                                   pChip->pszName +
                                   " holds 0x00 there, in 0x0080-0x00FF, which its maker wrote "
                                   "and protected for good (an EUI or serial number). Leave those "
                                   "addresses out of the file, or give them as the chip holds "
                                   "them, as a backup of it does.\nThe chip was not written.\n");
        EXPECT_EQ(Memory(), before);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path("state/kestrin/backups")));
    // Verify and compare cover what the file gives, the upper half too.
    EXPECT_EQ(Cli({"verify", dir.Path("other.bin")}).status, 1);
    EXPECT_EQ(Cli({"compare", dir.Path("lower.bin")}).status, 0);

    const SRun erase = Cli({"erase", "--no-backup"});
    EXPECT_EQ(erase.status, 0) << erase.err;
    const int page = pChip->geometry.nPageBytes;
    EXPECT_EQ(erase.out, "Erased " + std::to_string(0x40 / page) + " of " +
                             std::to_string(0x80 / page) +
                             " pages (the rest were already 0xFF) and verified 128 bytes; "
                             "0x0080-0x00FF" +
                             kept + ".\n");
    EXPECT_EQ(Memory(), std::string(0x80, '\xFF') + held.substr(0x80));
    const SRun blank = Cli({"blank"});
    EXPECT_EQ(blank.status, 0) << blank.err;
    EXPECT_EQ(blank.out, "The chip is blank: all 128 bytes are 0xFF; 0x0080-0x00FF, written by "
                         "the chip's maker, are not counted.\n");
}

INSTANTIATE_TEST_SUITE_P(Chips, CliFactoryBytes,
                         testing::Combine(testing::Values("24AA02E48", "24AA025E48"),
                                          testing::Values(kSimulated, kKinds[0], kKinds[2])),
                         PortCaseName);

class CliBlocks : public CliOnPort {};

// A chip whose sequential read wraps inside its block is read a block at a
// time, and each byte at its own block's device address: a block read as a
// copy of the first, or a byte fetched from the wrong block, shows.
TEST_P(CliBlocks, ReadsEachBlocksOwnBytes) {
    const int size = pChip->geometry.nSize;
    const int block = pChip->geometry.BlockBytes();
    const std::string image = Bytes(size, 13);
    memory.assign(image.begin(), image.end());

    const SRun read = Cli({"read", dir.Path("back.bin")});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_TRUE(SameBytes(ReadBytes(dir.Path("back.bin")), image));

    // The first and last byte of each block, alone.
    std::string hex;
    for (int at = 0; at < size; at += block) {
        for (const int a : {at, at + block - 1}) {
            hex += HexBytesAt(a, image.substr(static_cast<size_t>(a), 1));
        }
    }
    WriteBytes(dir.Path("ends.hex"), hex + kHexEndRecord);
    const std::string compared = " (" + std::to_string(2 * size / block) + " bytes";
    const SRun match = Cli({"verify", dir.Path("ends.hex")});
    EXPECT_EQ(match.status, 0) << match.err;
    EXPECT_EQ(match.out, "The chip matches " + dir.Path("ends.hex") + compared + ").\n");
    memory[static_cast<size_t>(block)] ^= 0xFF;
    const SRun differ = Cli({"verify", dir.Path("ends.hex")});
    EXPECT_EQ(differ.status, 1);
    EXPECT_EQ(differ.err,
              "The chip does not match " + dir.Path("ends.hex") + compared + " compared):\n" +
                  DifferenceLine(block,
                                 static_cast<uint8_t>(image[static_cast<size_t>(block)] ^ 0xFF),
                                 static_cast<uint8_t>(image[static_cast<size_t>(block)])));
}

INSTANTIATE_TEST_SUITE_P(Chips, CliBlocks,
                         testing::Combine(testing::Values("24LC515", "24LC1025"),
                                          testing::Values(kSimulated, kKinds[0], kKinds[1])),
                         PortCaseName);

class CliI2cVerify : public CliI2c, public testing::WithParamInterface<SKind> {};

// A 24C16 carries its block number in the device address, and an SMBus block
// read takes 32 bytes at most: the file's first run starts mid-block and
// crosses into the next block.
TEST_P(CliI2cVerify, ComparesOnlyTheAddressesTheFileGives) {
    UseChip("24C16");
    const SKind kind = GetParam();
    setup = [kind](CFakeI2cDev& fake) { fake.functions = kind.functions; };
    const std::string image = Bytes(2048, 11);
    memory.assign(image.begin(), image.end());
    // 0x00F0-0x012F and 0x07FF.
    WriteBytes(dir.Path("gaps.hex"), HexRecord(0x0F0, image.substr(0x0F0, 0x20)) +
                                         HexRecord(0x110, image.substr(0x110, 0x20)) +
                                         HexRecord(0x7FF, image.substr(0x7FF, 1)) + kHexEndRecord);
    const std::string summary = "The chip matches " + dir.Path("gaps.hex") + " (65 bytes).\n";
    const auto verify = [&] { return Run({kind.option, "verify", dir.Path("gaps.hex")}); };
    const SRun match = verify();
    EXPECT_EQ(match.status, 0) << match.err;
    EXPECT_EQ(match.out, summary);

    // Changes outside the file go unseen; those inside are each named.
    for (const int a : {0x0EF, 0x130, 0x7FE}) {
        memory[static_cast<size_t>(a)] ^= 0xFF;
    }
    EXPECT_EQ(verify().out, summary);
    for (const int a : {0x0F0, 0x100, 0x7FF}) {
        memory[static_cast<size_t>(a)] = 0x5A;
    }
    const SRun differ = verify();
    EXPECT_EQ(differ.status, 1);
    EXPECT_EQ(differ.out, "");
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "The chip does not match %s (65 bytes compared):\n"
                  "0x00F0: chip 0x5A, file 0x%02X\n0x0100: chip 0x5A, file 0x%02X\n"
                  "0x07FF: chip 0x5A, file 0x%02X\n",
                  dir.Path("gaps.hex").c_str(), static_cast<uint8_t>(image[0x0F0]),
                  static_cast<uint8_t>(image[0x100]), static_cast<uint8_t>(image[0x7FF]));
    EXPECT_EQ(differ.err, expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CliI2cVerify, testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// A chip whose WP pin is tied high acknowledges every byte and keeps none:
// write's own verify checks every byte it wrote and lists what differs.
TEST_F(CliI2c, WriteToAProtectedChipListsWhatDiffers) {
    UseChip("24C02");
    setup = [](CFakeI2cDev& fake) { fake.chip.SetWriteProtect(true); };
    std::string image(256, '\x00');
    image[0x80] = '\xFF';
    WriteBytes(dir.Path("zeros.bin"), image);
    const SRun write = Run({"write", "--no-backup", dir.Path("zeros.bin")});
    EXPECT_EQ(write.status, 1);
    EXPECT_EQ(write.out, "");
    std::string expected = "The chip does not hold what was written (256 bytes compared):\n";
    for (int a = 0; a < 16; ++a) {
        char line[48];
        std::snprintf(line, sizeof line, "0x%04X: chip 0xFF, written 0x00\n", a);
        expected += line;
    }
    expected += "and 239 more (255 bytes differ)\nCheck that the chip is not write-protected (its "
                "WP pin tied high) and that the chip chosen is the one on the cable; then write "
                "again.\n";
    EXPECT_EQ(write.err, expected);
    EXPECT_EQ(Memory(), std::string(256, '\xFF'));
}

const std::string kSystemBusWarning =
    "/dev/i2c-3 is a system bus (its adapter is \"SMBus I801 adapter at 0700\"): on a PC the "
    "SMBus also carries the memory modules' SPD EEPROMs at 0x50-0x57, and a graphics card's "
    "display channel the monitor's EDID at 0x50, the very addresses a 24Cxx chip uses. Writing "
    "there can leave the computer unable to start, or the monitor without its settings.\n";
const std::string kWriteRefusal =
    "kestrin-cli writes and erases on such a bus only with --allow-system-bus, once you are sure "
    "the chip at those addresses is the one you mean to program.\nThe chip was not ";
const std::string kReadRefusal =
    "On this adapter, reading a chip with two address bytes (24C32 and larger) begins with a "
    "write of the address in a transfer of its own, which a memory module's EEPROM at the same "
    "address would store as data. kestrin-cli reads such a chip on this bus only with "
    "--allow-system-bus, once you are sure the chip at that address is the one you mean.\nThe "
    "chip was not read.\n";

class CliSystemBus : public CliI2c,
                     public testing::WithParamInterface<std::tuple<SRiskBus, const char*>> {};

// Each command as the first of a run, as every run of kestrin-cli is: what it
// risks on the bus decides whether it needs --allow-system-bus.
TEST_P(CliSystemBus, RefusesWhatTheCommandRisksUnlessAllowed) {
    const SRiskBus bus = std::get<0>(GetParam());
    const std::string command = std::get<1>(GetParam());
    NameAdapter("SMBus I801 adapter at 0700");
    UseChip(bus.chip);
    setup = [bus](CFakeI2cDev& fake) {
        fake.functions = bus.functions;
        fake.maxMessages = bus.maxMessages;
    };
    const std::string before = Bytes(pChip->geometry.nSize, 5);
    memory.assign(before.begin(), before.end());
    WriteBytes(dir.Path("image.bin"), before);
    const std::string other = Bytes(pChip->geometry.nSize, 7);
    WriteBytes(dir.Path("other.bin"), other);
    std::vector<std::string> args{command};
    if (command == "read") {
        args.push_back(dir.Path("back.bin"));
    } else if (command == "verify") {
        args.push_back(dir.Path("image.bin"));
    } else if (command == "write") {
        args.push_back(dir.Path("other.bin"));
    }
    const bool bWrites = command == "write" || command == "erase";

    const SRun run = Run(args);
    if (bWrites || bus.bReadWritesAddress) {
        // A question refused gets no answer.
        EXPECT_EQ(run.status, command == "verify" || command == "blank" ? 2 : 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  kSystemBusWarning +
                      (bWrites ? kWriteRefusal + (command == "write" ? "written.\n" : "erased.\n")
                               : kReadRefusal));
        EXPECT_EQ(starts, 0) << "nothing reached the bus";
        EXPECT_EQ(Memory(), before);
        EXPECT_FALSE(std::filesystem::exists(dir.Path("back.bin")));
    } else {
        EXPECT_EQ(run.status, command == "blank" ? 1 : 0) << run.err;
        EXPECT_EQ(run.err.find("--allow-system-bus"), std::string::npos) << run.err;
        EXPECT_GT(starts, 0);
    }

    args.insert(args.begin(), "--allow-system-bus");
    const SRun allowed = Run(args);
    // The chip holds data: blank says so.
    EXPECT_EQ(allowed.status, command == "blank" ? 1 : 0) << allowed.err;
    EXPECT_EQ(allowed.err.find("--allow-system-bus"), std::string::npos) << allowed.err;
    EXPECT_EQ(Memory(), command == "erase"   ? std::string(before.size(), '\xFF')
                        : command == "write" ? other
                                             : before);
    if (command == "read") {
        EXPECT_EQ(ReadBytes(dir.Path("back.bin")), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, CliSystemBus,
                         testing::Combine(testing::ValuesIn(kRiskBuses),
                                          testing::Values("read", "verify", "dump", "blank",
                                                          "write", "erase")),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param);
                         });

// A parallel port that fails while the chip's old contents are read hands
// back idle lines: no backup is made of them, and no page is written.
TEST_F(CliI2c, PortThatFailsWhileTheOldContentsAreReadKeepsNoBackup) {
    CSimulatedPort wire;
    std::fill(wire.Chip().Memory().begin(), wire.Chip().Memory().end(), uint8_t{0x5A});
    CFakeParport fake;
    fake.pWire = &wire;
    fake.failRequest = PPRDATA;
    fake.failOccurrence = 4000;
    WriteBytes(dir.Path("image.bin"), Bytes(1024, 7));
    const SRun run = Capture([&] {
        return RunKestrinCli({"--port=/dev/parport0", "write", dir.Path("image.bin")},
                             {&fake, Sysfs(), nullptr});
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("The parallel port /dev/parport0 failed during the command"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("state/kestrin/backups")));
    EXPECT_EQ(wire.Chip().Memory(), std::vector<uint8_t>(1024, 0x5A));
}

// What to check when no chip answers names kestrin-cli's own option for the
// pins; blank, without an answer, exits 2.
TEST_F(CliI2c, NoAnswerNamesTheAddressOption) {
    UseChip("24C02");
    setup = [](CFakeI2cDev& fake) { fake.chip.SetPresent(false); };
    const SRun run = Run({"--address=5", "blank"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("address pins A2 A1 A0, which must be wired as --address=5 says.\n"),
              std::string::npos)
        << run.err;
}

TEST_F(CliI2c, UsbAdapterNeedsNoLeaveToWrite) {
    NameAdapter("CP2112 SMBus Bridge on hidraw0");
    UseChip("24C02");
    setup = [](CFakeI2cDev& fake) { fake.functions = CFakeI2cDev::kSmbusFunctions; };
    WriteBytes(dir.Path("image.bin"), Bytes(256, 7));
    const SRun write = Run({"write", dir.Path("image.bin")});
    EXPECT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(Memory(), Bytes(256, 7));
}

struct SFailureCase {
    const char* name;
    std::function<void(CFakeI2cDev&)> setup;
    // IMAGE stands for an image file of the chip's size, BACK for a file to read into.
    std::vector<std::string> args;
    std::string err; // what standard error starts with
};

class CliI2cFailure : public CliI2c, public testing::WithParamInterface<SFailureCase> {};

// A command that failed exits 1; verify, compare and blank, which then made
// no comparison, exit 2.
TEST_P(CliI2cFailure, ExitsWithTheReasonAndClaimsNoSuccess) {
    const SFailureCase& c = GetParam();
    UseChip("24C64");
    setup = c.setup;
    const std::string before = Bytes(8192, 5);
    memory.assign(before.begin(), before.end());
    WriteBytes(dir.Path("image.bin"), Bytes(8192, 7));
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) {
        if (arg == "IMAGE" || arg == "BACK") {
            arg = dir.Path(arg == "IMAGE" ? "image.bin" : "back.bin");
        }
    }
    const SRun run = Run(args);
    const std::string& command = c.args[0];
    EXPECT_EQ(run.status,
              command == "verify" || command == "compare" || command == "blank" ? 2 : 1);
    // At most where the chip's old contents were kept before a write.
    EXPECT_TRUE(run.out.empty() || (run.out.rfind("Backup of the old contents: ", 0) == 0 &&
                                    run.out.find('\n') == run.out.size() - 1))
        << run.out;
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("back.bin")));
}

const std::string kNoAnswer =
    "The chip was not read: no EEPROM answered (no acknowledge after the device address 0xA0).\n"
    "Check the wiring from the adapter to the chip";

INSTANTIATE_TEST_SUITE_P(
    Cases, CliI2cFailure,
    testing::Values(
        SFailureCase{"NoChip", [](CFakeI2cDev& fake) { fake.chip.SetPresent(false); },
                     std::vector<std::string>{"read", "BACK"}, kNoAnswer},
        SFailureCase{"NoChipToVerify", [](CFakeI2cDev& fake) { fake.chip.SetPresent(false); },
                     std::vector<std::string>{"verify", "IMAGE"},
                     "The chip was not verified: no EEPROM answered"},
        SFailureCase{"NoChipToCompare", [](CFakeI2cDev& fake) { fake.chip.SetPresent(false); },
                     std::vector<std::string>{"compare", "IMAGE"},
                     "The chip was not compared: no EEPROM answered"},
        SFailureCase{"NoChipOverSmbus",
                     [](CFakeI2cDev& fake) {
                         fake.functions = CFakeI2cDev::kSmbusFunctions;
                         fake.nackErrno = EIO;
                         fake.chip.SetPresent(false);
                     },
                     std::vector<std::string>{"dump"},
                     kNoAnswer + " (SDA to SDA, SCL to SCL, and ground)"},
        SFailureCase{"AdapterFailsMidWrite",
                     [](CFakeI2cDev& fake) {
                         fake.failRequest = I2C_RDWR;
                         fake.failOccurrence = 40;
                         fake.failError = ETIMEDOUT;
                     },
                     std::vector<std::string>{"write", "IMAGE"},
                     "The chip is partly written (0x0000-0x005F of 0x0000-0x1FFF): the adapter "
                     "on /dev/i2c-3 reported an error while "},
        SFailureCase{"WriteCycleNeverEnds",
                     [](CFakeI2cDev& fake) { fake.chip.SetWriteCycleTimeNs(uint64_t{1} << 50); },
                     std::vector<std::string>{"erase"},
                     "The chip was not written: it did not finish its write cycle for the page "
                     "at 0x0000 within 25 ms"},
        SFailureCase{"NoSuchBus", [](CFakeI2cDev& fake) { fake.openError = ENOENT; },
                     std::vector<std::string>{"blank"},
                     "Cannot open /dev/i2c-3: No such file or directory.\nThere is no such I2C "
                     "bus"},
        SFailureCase{"AddressHeld", [](CFakeI2cDev& fake) { fake.held = {0x50}; },
                     std::vector<std::string>{"verify", "IMAGE"},
                     "The chip's address 0x50 on /dev/i2c-3 is held by the kernel's driver"}),
    [](const auto& info) { return std::string(info.param.name); });

// detect on /dev/i2c-3 with no chip named, the fake's chip holding `bytes`
// (Bytes() where none are given):
// checks that its wires carried nothing but current-address reads, reading
// on from one address counter, and that the chip kept its bytes and began
// no write cycle.
class CliI2cDetect : public CliI2c {
protected:
    SRun Detect(CFakeI2cDev& fake, std::string bytes = "") {
        if (bytes.empty()) {
            bytes = Bytes(fake.chip.Size(), 13);
        }
        fake.chip.Memory().assign(bytes.begin(), bytes.end());
        fake.bLogWire = true;
        const SRun run = Capture([&] {
            return RunKestrinCli({"--port=/dev/i2c-3", "detect"}, {&fake, Sysfs(), &fake});
        });
        std::vector<uint8_t> read;
        EXPECT_TRUE(DetectionReads(fake.wire, read));
        for (size_t i = 0; i < read.size(); ++i) {
            if (read[i] != static_cast<uint8_t>(bytes[i % bytes.size()])) {
                ADD_FAILURE() << "byte " << i << " read is not the one after the byte before";
                break;
            }
        }
        EXPECT_TRUE(
            SameBytes(std::string(fake.chip.Memory().begin(), fake.chip.Memory().end()), bytes));
        // A write cycle begun at any time would still be due at time 0.
        EXPECT_FALSE(fake.chip.Busy(0));
        return run;
    }
};

struct SDetectBus {
    const char* name;
    const char* chip;
    int pins;
    unsigned long functions;
    std::string out;
};

void PrintTo(const SDetectBus& bus, std::ostream* out) {
    *out << bus.name;
}

class CliI2cDetectChips : public CliI2cDetect, public testing::WithParamInterface<SDetectBus> {};

// Over plain I2C a read message alone; over SMBus receive byte alone, the
// transfer that sends nothing but the read address.
TEST_P(CliI2cDetectChips, NamesTheChipFromCurrentAddressReadsAlone) {
    const SDetectBus& c = GetParam();
    CFakeI2cDev fake(FindChipType(c.chip)->geometry, c.pins);
    fake.functions = c.functions;
    const SRun run = Detect(fake);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, kSizingNotice);
    if ((c.functions & I2C_FUNC_I2C) != 0) {
        EXPECT_EQ(fake.calls[I2C_SMBUS], 0);
    } else {
        EXPECT_EQ(fake.calls[I2C_RDWR], 0);
        EXPECT_EQ(fake.smbusSizes, (std::map<int, int>{{I2C_SMBUS_BYTE, fake.calls[I2C_SMBUS]}}));
    }
}

const std::string k24C02Line = "I2C 0x50: the contents repeat every 256 bytes: a 24C02 (24AA025E48 "
                               "and 24AA025E64 answer alike), or a larger chip holding copies.\n";
const std::string k24C256Line =
    "I2C 0x54: the contents repeat every 32 KiB: a 24C256, or a larger chip holding copies.\n";
const std::string k24C32Line =
    "I2C 0x50: the contents repeat every 4 KiB: a 24C32, or a larger chip holding copies.\n";

INSTANTIATE_TEST_SUITE_P(
    Buses, CliI2cDetectChips,
    testing::Values(SDetectBus{"24C02_i2c", "24C02", 0, I2C_FUNC_I2C, k24C02Line},
                    SDetectBus{"24C02_smbus", "24C02", 0, CFakeI2cDev::kSmbusFunctions, k24C02Line},
                    SDetectBus{"24C256_i2c", "24C256", 4, I2C_FUNC_I2C, k24C256Line},
                    SDetectBus{"24C256_smbus", "24C256", 4, CFakeI2cDev::kSmbusFunctions,
                               k24C256Line}),
    [](const auto& info) { return std::string(info.param.name); });

class CliI2cDetectSystemBus : public CliI2cDetect, public testing::WithParamInterface<SRiskBus> {};

// On a system bus detect needs no --allow-system-bus, as a read that writes
// nothing needs none: a current-address read sends no address, not even to
// a 24C32, whose own read over SMBus or in split transfers is refused there.
TEST_P(CliI2cDetectSystemBus, ReadsWithoutLeaveAndSendsNothingButReads) {
    const SRiskBus& bus = GetParam();
    NameAdapter("SMBus I801 adapter at 0700");
    CFakeI2cDev fake(FindChipType(bus.chip)->geometry);
    fake.functions = bus.functions;
    fake.maxMessages = bus.maxMessages;
    const SRun run = Detect(fake);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, bus.chip == std::string("24C02") ? k24C02Line : k24C32Line);
    EXPECT_EQ(run.err, kSizingNotice);
}

INSTANTIATE_TEST_SUITE_P(Buses, CliI2cDetectSystemBus, testing::ValuesIn(kRiskBuses),
                         [](const auto& info) { return std::string(info.param.name); });

struct SDetectFailure {
    const char* name;
    std::function<void(CFakeI2cDev&)> setup;
    std::string err;
};

void PrintTo(const SDetectFailure& failure, std::ostream* out) {
    *out << failure.name;
}

class CliI2cDetectFailure : public CliI2cDetect,
                            public testing::WithParamInterface<SDetectFailure> {};

// Without a chip found there is no answer: exit 2, the reason on standard error.
TEST_P(CliI2cDetectFailure, AnswersNothingAndSaysWhy) {
    CFakeI2cDev fake(FindChipType("24C02")->geometry);
    GetParam().setup(fake);
    const SRun run = Detect(fake);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, GetParam().err);
}

const std::string kNoneAnswered =
    kSizingNotice +
    "I2C: no EEPROM answered at 0x50-0x57 (none acknowledged a current-address read).\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, CliI2cDetectFailure,
    testing::Values(
        SDetectFailure{"NoChip", [](CFakeI2cDev& fake) { fake.chip.SetPresent(false); },
                       kNoneAnswered},
        // i2c-i801 reports a missing acknowledge as EIO.
        SDetectFailure{"NoChipOverSmbus",
                       [](CFakeI2cDev& fake) {
                           fake.functions = CFakeI2cDev::kSmbusFunctions;
                           fake.nackErrno = EIO;
                           fake.chip.SetPresent(false);
                       },
                       kNoneAnswered},
        SDetectFailure{
            "NoReceiveByte",
            [](CFakeI2cDev& fake) {
                fake.functions = CFakeI2cDev::kSmbusFunctions & ~I2C_FUNC_SMBUS_READ_BYTE;
            },
            kSizingNotice + "I2C: the adapter on /dev/i2c-3 cannot read without first writing an "
                            "address to the chip: it offers no SMBus receive-byte transfer.\nUse "
                            "an adapter that offers plain I2C or SMBus receive byte.\n"},
        // The second of the reads that size the chip.
        SDetectFailure{"AdapterFailsWhileSizing",
                       [](CFakeI2cDev& fake) {
                           fake.failRequest = I2C_RDWR;
                           fake.failOccurrence = 9;
                           fake.failError = ETIMEDOUT;
                       },
                       kSizingNotice +
                           "I2C: the adapter on /dev/i2c-3 reported an error while reading "
                           "(Connection timed out).\nCheck the adapter's connection and try "
                           "again.\n"},
        // The second read that sizes it goes unacknowledged.
        SDetectFailure{"ChipStopsAnswering",
                       [](CFakeI2cDev& fake) {
                           fake.intercept = [&fake](unsigned long request, const void*) {
                               return request == I2C_RDWR && fake.calls[I2C_RDWR] > 9 ? ENXIO : 0;
                           };
                       },
                       kSizingNotice +
                           "I2C: the chip at 0x50 answered, then stopped acknowledging its "
                           "address while it was read: check the wiring, the pull-ups and the "
                           "chip's power, then try again.\n"},
        // Refused as a read is, before anything reaches the bus.
        SDetectFailure{"AddressHeld", [](CFakeI2cDev& fake) { fake.held = {0x50}; },
                       "The chip's address 0x50 on /dev/i2c-3 is held by the kernel's driver, "
                       "so Kestrin leaves it alone: both would use the chip at once.\nSee which "
                       "driver with \"ls -l /sys/bus/i2c/devices/3-0050/driver\", and unbind it "
                       "with \"echo 3-0050 | sudo tee "
                       "/sys/bus/i2c/devices/3-0050/driver/unbind\" (until the next boot), then "
                       "try again.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A 24C08 whose blocks hold the same 256 bytes reads as four 24C02s, each
// sized on its own. The adapter fails on the second, after the first was
// named: a bus that failed gives no answer, only why.
TEST_F(CliI2cDetect, AFailureAfterAChipWasNamedLeavesNoAnswer) {
    CFakeI2cDev fake(FindChipType("24C08")->geometry);
    fake.failRequest = I2C_RDWR;
    fake.failOccurrence = 10;
    fake.failError = ETIMEDOUT;
    const std::string block = Bytes(256, 13);
    const SRun run = Detect(fake, block + block + block + block);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, kSizingNotice +
                           "I2C: the adapter on /dev/i2c-3 reported an error while reading "
                           "(Connection timed out).\nCheck the adapter's connection and try "
                           "again.\n");
}

} // namespace
