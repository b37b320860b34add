// SPDX-License-Identifier: MIT
// Runs the real kestrin-cli binary on a simulated chip kept in a file.
#include "cli/CliPath.h"
#include "cli/SizingNotice.h"
#include "core/ChipTypes.h"
#include "files/FileMessages.h"
#include "sim/SimulatedSession.h"
#include "support/BlockPattern.h"
#include "support/EnvironmentValue.h"
#include "support/HexRecords.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct SRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// Runs kestrin-cli with `args`; standard output and error go to files so
// neither pipe can fill up and stall the child. `stdoutTo` replaces the
// standard output file (and is then not read back).
SRun RunProgram(const CTempDir& dir, const std::string& program,
                const std::vector<std::string>& args, const std::string& stdoutTo = "") {
    const std::string outPath = stdoutTo.empty() ? dir.Path("stdout.txt") : stdoutTo;
    const std::string errPath = dir.Path("stderr.txt");
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    SRun run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const int out = open(outPath.c_str(), O_RDONLY);
    const int err = open(errPath.c_str(), O_RDONLY);
    run.out = stdoutTo.empty() ? ReadAll(out) : "";
    run.err = ReadAll(err);
    close(out);
    close(err);
    return run;
}

SRun RunCli(const CTempDir& dir, const std::vector<std::string>& args,
            const std::string& stdoutTo = "") {
    return RunProgram(dir, KESTRIN_CLI_PATH, args, stdoutTo);
}

std::string Contents(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        return "<missing>";
    }
    std::string text = ReadAll(fd);
    close(fd);
    return text;
}

std::string Bytes(int n, int seed) {
    std::string bytes(static_cast<size_t>(n), '\0');
    for (int i = 0; i < n; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>(i * seed + 3);
    }
    return bytes;
}

// Backups go to the test's own folder.
class CliEndToEnd : public testing::Test {
protected:
    std::string Chip() const { return "--simulate=" + dir.Path("chip.img"); }
    std::string Backups() const { return dir.Path("state/kestrin/backups"); }
    CTempDir dir;
    const CEnvironmentValue state{"XDG_STATE_HOME", dir.Path("state")};
};

TEST_F(CliEndToEnd, WriteThenReadBackGivesTheFile) {
    WriteBytes(dir.Path("in.bin"), Bytes(1024, 7));
    const SRun write = RunCli(dir, {Chip(), "write", dir.Path("in.bin")});
    ASSERT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(write.err, ""); // no bar when standard error is not a terminal

    const SRun read = RunCli(dir, {Chip(), "read", dir.Path("back.bin")});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(Contents(dir.Path("back.bin")), Bytes(1024, 7));
    EXPECT_EQ(Contents(dir.Path("chip.img")), Bytes(1024, 7));
}

// The chip every verify case runs on: Bytes(1024, 9).
uint8_t ChipByte(int address) {
    return static_cast<uint8_t>(Bytes(1024, 9)[static_cast<size_t>(address)]);
}

// The chip's bytes from `address` to `address + n - 1`, each at one of `changed` inverted.
std::string ChipBytes(int address, int n, const std::vector<int>& changed = {}) {
    std::string bytes = Bytes(1024, 9).substr(static_cast<size_t>(address), static_cast<size_t>(n));
    for (const int a : changed) {
        if (a >= address && a < address + n) {
            bytes[static_cast<size_t>(a - address)] ^= '\xFF';
        }
    }
    return bytes;
}

// 16 of the chip's bytes at 0x0000 and 16 at 0x0200, nothing between.
std::string GapsHex(const std::vector<int>& changed = {}) {
    return HexRecord(0x000, ChipBytes(0x000, 16, changed)) +
           HexRecord(0x200, ChipBytes(0x200, 16, changed)) + kHexEndRecord;
}

// The mismatch report's line for `address`, whose file byte is the chip's inverted.
std::string DifferenceLine(int address) {
    char text[64];
    std::snprintf(text, sizeof text, "0x%04X: chip 0x%02X, file 0x%02X\n",
                  static_cast<unsigned>(address), ChipByte(address), ChipByte(address) ^ 0xFFu);
    return text;
}

// Every 50th address from 0x0010, `n` of them.
std::vector<int> Spread(int n) {
    std::vector<int> addresses;
    for (int i = 0; i < n; ++i) {
        addresses.push_back(0x10 + 50 * i);
    }
    return addresses;
}

std::string DifferenceLines(const std::vector<int>& addresses) {
    std::string text;
    for (size_t i = 0; i < std::min<size_t>(addresses.size(), 16); ++i) {
        text += DifferenceLine(addresses[i]);
    }
    return text;
}

std::vector<int> AllAddresses() {
    std::vector<int> addresses(1024);
    std::iota(addresses.begin(), addresses.end(), 0);
    return addresses;
}

struct SVerifyCase {
    const char* name;
    std::string file; // its name in the test folder
    std::string content;
    int status;
    std::string out; // FILE stands for the file's path
    std::string err;
};

class CliVerify : public CliEndToEnd, public testing::WithParamInterface<SVerifyCase> {};

TEST_P(CliVerify, ComparesTheBytesTheFileGivesAndListsTheDifferences) {
    const SVerifyCase& c = GetParam();
    WriteBytes(dir.Path("chip.img"), Bytes(1024, 9));
    WriteBytes(dir.Path(c.file), c.content);
    const SRun run = RunCli(dir, {Chip(), "verify", dir.Path(c.file)});
    const auto named = [&](std::string text) {
        if (const size_t at = text.find("FILE"); at != std::string::npos) {
            text.replace(at, 4, dir.Path(c.file));
        }
        return text;
    };
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, named(c.out));
    EXPECT_EQ(run.err, named(c.err));
    EXPECT_EQ(Contents(dir.Path("chip.img")), Bytes(1024, 9));
}

// The port accesses show what was read: a read of one byte costs 926, each
// further byte in it 173. The gaps file's two runs of 16 bytes take 6,861;
// reading on through the gap (0x0000-0x020F) would take 92,097.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliVerify,
    testing::Values(
        SVerifyCase{"GapsFileMatches", "gaps.hex", GapsHex(), 0,
                    "The chip matches FILE (32 bytes); 6,861 port accesses.\n", ""},
        SVerifyCase{"GapsFileDiffersInItsSecondRun", "gaps.hex", GapsHex({0x205, 0x20F}), 1, "",
                    "The chip does not match FILE (32 bytes compared):\n" + DifferenceLine(0x205) +
                        DifferenceLine(0x20F)},
        SVerifyCase{"OneByteAt0x300Matches", "one.hex",
                    HexRecord(0x300, ChipBytes(0x300, 1)) + kHexEndRecord, 0,
                    "The chip matches FILE (1 byte); 926 port accesses.\n", ""},
        SVerifyCase{"OneByteAt0x300Differs", "one.hex",
                    HexRecord(0x300, ChipBytes(0x300, 1, {0x300})) + kHexEndRecord, 1, "",
                    "The chip does not match FILE (1 byte compared):\n" + DifferenceLine(0x300)},
        SVerifyCase{"SixteenDiffer", "sixteen.bin", ChipBytes(0, 1024, Spread(16)), 1, "",
                    "The chip does not match FILE (1,024 bytes compared):\n" +
                        DifferenceLines(Spread(16))},
        SVerifyCase{"SeventeenDiffer", "seventeen.bin", ChipBytes(0, 1024, Spread(17)), 1, "",
                    "The chip does not match FILE (1,024 bytes compared):\n" +
                        DifferenceLines(Spread(17)) + "and 1 more (17 bytes differ)\n"},
        SVerifyCase{"EveryByteDiffers", "other.bin", ChipBytes(0, 1024, AllAddresses()), 1, "",
                    "The chip does not match FILE (1,024 bytes compared):\n" +
                        DifferenceLines(AllAddresses()) + "and 1,008 more (1,024 bytes differ)\n"},
        SVerifyCase{"ExactMatch", "same.bin", ChipBytes(0, 1024), 0,
                    "The chip matches FILE (1,024 bytes); 177,905 port accesses.\n", ""}),
    [](const testing::TestParamInfo<SVerifyCase>& info) { return info.param.name; });

TEST_F(CliEndToEnd, MalformedFileIsRefusedByLineAndTheChipKeepsItsBytes) {
    WriteBytes(dir.Path("a.bin"), Bytes(1024, 5));
    ASSERT_EQ(RunCli(dir, {Chip(), "write", dir.Path("a.bin")}).status, 0);
    WriteBytes(dir.Path("bad.hex"), ":0100000041BE\r\n:01000100ZZ00\r\n:00000001FF\r\n");

    const SRun run = RunCli(dir, {Chip(), "write", dir.Path("bad.hex")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("line 2"), std::string::npos) << run.err;
    EXPECT_EQ(Contents(dir.Path("chip.img")), Bytes(1024, 5));
}

TEST_F(CliEndToEnd, FileWithAnotherExtensionIsBadUsageBeforeThePortOpens) {
    WriteBytes(dir.Path("notes.txt"), Bytes(16, 1));
    for (const char* command : {"read", "write", "verify"}) {
        for (const char* name : {"notes.txt", "firmware"}) {
            const SRun run = RunCli(dir, {Chip(), command, dir.Path(name)});
            EXPECT_EQ(run.status, 2) << command << " " << name;
            EXPECT_NE(run.err.find("must end in .hex (Intel HEX) or .bin"), std::string::npos)
                << run.err;
        }
    }
    EXPECT_EQ(Contents(dir.Path("chip.img")), "<missing>");
    EXPECT_EQ(Contents(dir.Path("notes.txt")), Bytes(16, 1));
    EXPECT_EQ(Contents(dir.Path("firmware")), "<missing>");
}

struct SSummaryCase {
    const char* name;
    std::vector<std::string> command; // the command and its options
    int fileBytes;                    // the .bin file's size; the chip holds Bytes(1024, 9) first
    std::string summary;              // FILE stands for the file's name as given
};

class CliSummary : public CliEndToEnd, public testing::WithParamInterface<SSummaryCase> {};

TEST_P(CliSummary, SaysWhatWasDoneInWords) {
    const SSummaryCase& c = GetParam();
    WriteBytes(dir.Path("chip.img"), Bytes(1024, 9));
    const std::string file = dir.Path("f.bin");
    if (c.fileBytes >= 0) {
        WriteBytes(file, Bytes(1024, 9).substr(0, static_cast<size_t>(c.fileBytes)));
    }
    std::vector<std::string> args = c.command;
    args.insert(args.begin(), Chip());
    args.push_back(file);
    const SRun run = RunCli(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string expected = c.summary;
    if (const size_t at = expected.find("FILE"); at != std::string::npos) {
        expected.replace(at, 4, file);
    }
    EXPECT_EQ(run.out, expected + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliSummary,
    testing::Values(
        // A write polls for each page's write cycle: 64 pages of 16 bytes, 5 ms each.
        SSummaryCase{"WritePart",
                     {"write", "--all-pages", "--no-backup"},
                     100,
                     "Wrote and verified 1,024 bytes (100 from FILE, the other 924 as 0xFF); "
                     "714,982 port accesses."},
        SSummaryCase{"WriteOneByte",
                     {"--no-backup", "--all-pages", "write"},
                     1,
                     "Wrote and verified 1,024 bytes (1 from FILE, the other 1,023 as 0xFF); "
                     "714,982 port accesses."},
        SSummaryCase{"WriteWhole",
                     {"write", "--all-pages", "--no-backup"},
                     1024,
                     "Wrote and verified 1,024 bytes (all from FILE); 714,982 port accesses."},
        // Read first: 0x0000-0x005F already hold the file's bytes, the rest
        // becomes 0xFF, and the summary says so as the full write's does.
        SSummaryCase{"WriteChangedPagesOnly",
                     {"write", "--no-backup"},
                     100,
                     "Wrote 58 of 64 pages (the rest already matched) and verified 1,024 bytes "
                     "(100 from FILE, the other 924 as 0xFF); 842,553 port accesses."},
        // What the chip holds already costs a read and a verify, and no page write.
        SSummaryCase{"WriteWhatTheChipHolds",
                     {"write", "--no-backup"},
                     1024,
                     "Wrote 0 of 64 pages (all already matched) and verified 1,024 bytes (all "
                     "from FILE); 355,991 port accesses."},
        SSummaryCase{
            "VerifyOneByte", {"verify"}, 1, "The chip matches FILE (1 byte); 926 port accesses."},
        SSummaryCase{
            "CompareOneByte", {"compare"}, 1, "The chip matches FILE (1 byte); 926 port accesses."},
        SSummaryCase{"Read",
                     {"read"},
                     -1,
                     "Read 1,024 bytes from the chip into FILE; 177,905 port accesses."}),
    [](const testing::TestParamInfo<SSummaryCase>& info) { return info.param.name; });

struct SRefusalCase {
    const char* name;
    std::string command;
    std::string file; // its name in the test folder
    std::string content;
    std::string message; // part of what standard error must say
};

class CliRefusal : public CliEndToEnd, public testing::WithParamInterface<SRefusalCase> {};

// A write refused has failed (1); a verify or compare refused made no
// comparison (2), as cmp says of a file it cannot read.
TEST_P(CliRefusal, ExitsOneOrTwoAndLeavesTheChipAsItWas) {
    const SRefusalCase& c = GetParam();
    WriteBytes(dir.Path("chip.img"), Bytes(1024, 9));
    WriteBytes(dir.Path(c.file), c.content);
    const SRun run = RunCli(dir, {Chip(), c.command, dir.Path(c.file)});
    EXPECT_EQ(run.status, c.command == "write" ? 1 : 2);
    EXPECT_EQ(run.out, "");
    std::string message = c.message;
    if (const size_t at = message.find("FILE"); at != std::string::npos) {
        message.replace(at, 4, dir.Path(c.file));
    }
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_EQ(Contents(dir.Path("chip.img")), Bytes(1024, 9));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliRefusal,
    testing::Values(
        SRefusalCase{"WriteLongerThanTheChip", "write", "big.bin", Bytes(2000, 3),
                     "it holds data at address 0x0400, but the chip has 1,024 bytes"},
        // Its only record is at 0x2000.
        SRefusalCase{"WriteHexPastTheChip", "write", "far.hex", ":01200000558A\r\n:00000001FF\r\n",
                     "holds data at address 0x2000,"},
        SRefusalCase{"WriteEmpty", "write", "empty.bin", "", "the file holds no data bytes"},
        SRefusalCase{"VerifyEmpty", "verify", "empty.bin", "",
                     "Cannot verify against FILE: it holds no data bytes, so there is nothing to "
                     "compare the chip with"},
        SRefusalCase{"VerifyLongerThanTheChip", "verify", "big.bin", Bytes(2000, 3),
                     "it holds data at address 0x0400, but the chip has 1,024 bytes (addresses "
                     "0x0000 to 0x03FF)"},
        SRefusalCase{"VerifyHexPastTheChip", "verify", "far.hex",
                     ":01200000558A\r\n:00000001FF\r\n", "holds data at address 0x2000,"},
        // A compare's refusals speak of comparing.
        SRefusalCase{"CompareEmpty", "compare", "empty.bin", "",
                     "Cannot compare with FILE: it holds no data bytes"},
        SRefusalCase{"CompareLongerThanTheChip", "compare", "big.bin", Bytes(2000, 3),
                     "Cannot compare with FILE: it holds data at address 0x0400, but the chip "
                     "has 1,024 bytes"},
        SRefusalCase{"CompareHexCutShort", "compare", "cut.hex", ":0100000055AA\r\n",
                     "cut.hex: line 2: no end-of-file record: the file may be cut short."},
        SRefusalCase{"HexWithByteOrderMark", "write", "bom.hex",
                     "\xEF\xBB\xBF:0100000055AA\r\n:00000001FF\r\n",
                     "line 1: the file starts with a UTF-8 byte-order mark"},
        // Each record checks out; the end-of-file record never came.
        SRefusalCase{"WriteHexCutShort", "write", "cut.hex", ":0100000055AA\r\n:010001006698\r\n",
                     "cut.hex: line 3: no end-of-file record: the file may be cut short."},
        SRefusalCase{"VerifyHexCutShort", "verify", "cut.hex", ":0100000055AA\r\n",
                     "cut.hex: line 2: no end-of-file record: the file may be cut short."},
        SRefusalCase{"WriteHexGivingAnAddressTwoBytes", "write", "two.hex",
                     ":0100000055AA\r\n:010000006699\r\n:00000001FF\r\n",
                     "two.hex: line 2: the record gives address 0x0000 the byte 0x66, but line 1 "
                     "gave it 0x55."},
        SRefusalCase{"WriteHexWithARecordAfterItsEnd", "write", "after.hex",
                     ":0100000055AA\r\n:00000001FF\r\n:010001006698\r\n",
                     "after.hex: line 3: a record follows the end-of-file record on line 2."}),
    [](const testing::TestParamInfo<SRefusalCase>& info) { return info.param.name; });

// 100 MB for a 24C08, from a file or through standard input: refused in terms
// of the chip the user named, never of the image behind it.
TEST_F(CliEndToEnd, BinaryFarLargerThanTheChipIsRefusedInTheChipsTerms) {
    WriteBytes(dir.Path("chip.img"), Bytes(1024, 9));
    const std::string big = dir.Path("big.bin");
    WriteBytes(big, "");
    ASSERT_EQ(::truncate(big.c_str(), 100 << 20), 0);
    const std::string advice =
        " holds more than the 24C08's 1,024 bytes. Choose a binary file made for this chip, of at "
        "most 1,024 bytes.\n";
    for (const std::string command : {"write", "verify"}) {
        // A verify refused made no comparison.
        const int status = command == "write" ? 1 : 2;
        const SRun file = RunCli(dir, {Chip(), command, big});
        EXPECT_EQ(file.status, status) << command;
        EXPECT_EQ(file.err, "Cannot load " + big + ": it" + advice) << command;
        const SRun piped = RunProgram(dir, "/bin/sh",
                                      {"-c", std::string(KESTRIN_CLI_PATH) + " " + Chip() +
                                                 " --format=BIN " + command + " - < " + big});
        EXPECT_EQ(piped.status, status) << command;
        EXPECT_EQ(piped.err, "Cannot load standard input: it" + advice) << command;
    }
    EXPECT_EQ(Contents(dir.Path("chip.img")), Bytes(1024, 9));
}

// Kestrin saves only into files; what to do differs with why it could not.
TEST_F(CliEndToEnd, ReadIntoWhatCannotBeSavedGivesAdviceThatFits) {
    ASSERT_EQ(::mkfifo(dir.Path("pipe.bin").c_str(), 0600), 0);
    struct SCase {
        std::string destination;
        std::string message;
    };
    const SCase cases[] = {
        {"/dev/null", "Cannot save /dev/null: it is a device, pipe or socket, not a file, and "
                      "Kestrin saves only into files. Nothing was written to it; choose a file's "
                      "name, then save again.\n"},
        {dir.Path("pipe.bin"), "Cannot save " + dir.Path("pipe.bin") +
                                   ": it is a device, pipe or socket, not a file, and Kestrin "
                                   "saves only into files. Nothing was written to it; choose a "
                                   "file's name, then save again.\n"},
        {dir.Path(std::string(300, 'n') + ".bin"),
         "Cannot save " + dir.Path(std::string(300, 'n') + ".bin") +
             ": File name too long. No file was created; choose a shorter name, then save "
             "again.\n"},
    };
    for (const SCase& c : cases) {
        const SRun run = RunCli(dir, {Chip(), "--format=bin", "read", c.destination});
        EXPECT_EQ(run.status, 1) << c.destination;
        EXPECT_EQ(run.err, c.message);
    }
    struct stat pipe {};
    ASSERT_EQ(::stat(dir.Path("pipe.bin").c_str(), &pipe), 0);
    EXPECT_TRUE(S_ISFIFO(pipe.st_mode));
}

// A summary without what the simulated chip adds to its end ("; 714,982 port
// accesses").
std::string WithoutAccesses(std::string text) {
    for (size_t at; (at = text.find(" port accesses.\n")) != std::string::npos;) {
        const size_t from = text.rfind("; ", at);
        text.erase(from, at + std::string(" port accesses").size() - from);
    }
    return text;
}

struct SLostOutputCase {
    const char* name;
    std::vector<std::string> args; // FILE stands for in.bin, which the chip holds
    bool bClosed;                  // standard output closed (>&-), else /dev/full
    int status;
    // What standard error says before the failure: FILE for in.bin's path,
    // BACKUP for the backup's.
    std::string said;
};

class CliLostOutput : public CliEndToEnd, public testing::WithParamInterface<SLostOutputCase> {};

// Standard output that cannot be written fails the command (a question gets no
// answer, 2), but a write or erase still does its work, and what its summary
// would have said goes to standard error.
TEST_P(CliLostOutput, IsAFailureThatLosesNoSummary) {
    const SLostOutputCase& c = GetParam();
    WriteBytes(dir.Path("chip.img"), Bytes(1024, 9));
    WriteBytes(dir.Path("in.bin"), Bytes(1024, 9));
    WriteBytes(dir.Path("new.bin"), Bytes(1024, 7));
    WriteBytes(dir.Path("erased.img"), std::string(1024, '\xFF'));
    std::string command = KESTRIN_CLI_PATH;
    for (const std::string& arg : c.args) {
        command += " " + (arg == "FILE"     ? dir.Path("in.bin")
                          : arg == "NEW"    ? dir.Path("new.bin")
                          : arg == "CHIP"   ? Chip()
                          : arg == "ERASED" ? "--simulate=" + dir.Path("erased.img")
                                            : arg);
    }
    const SRun run =
        RunProgram(dir, "/bin/sh", {"-c", command + (c.bClosed ? " >&-" : " >/dev/full")});
    EXPECT_EQ(run.status, c.status);
    std::string backup;
    if (std::string_view(c.said).find("BACKUP") != std::string_view::npos) {
        std::vector<std::string> backups;
        for (const auto& entry : std::filesystem::directory_iterator(Backups())) {
            backups.push_back(entry.path().string());
        }
        ASSERT_EQ(backups.size(), 1u);
        EXPECT_EQ(Contents(backups[0]), Bytes(1024, 9));
        backup = backups[0];
    }
    // The words stand for paths in one pass: a path put in is not searched
    // again, since the test's random folder name may hold one of the words.
    std::string said;
    for (size_t at = 0; at < c.said.size();) {
        bool bWord = false;
        for (const auto& [word, path] :
             {std::pair<std::string_view, std::string>{"FILE", dir.Path("in.bin")},
              {"NEW", dir.Path("new.bin")},
              {"BACKUP", backup}}) {
            if (c.said.compare(at, word.size(), word) == 0) {
                said += path;
                at += word.size();
                bWord = true;
                break;
            }
        }
        if (!bWord) {
            said += c.said[at++];
        }
    }
    EXPECT_EQ(WithoutAccesses(run.err),
              said + "kestrin-cli: cannot write to standard output: " +
                  (c.bClosed ? "Bad file descriptor\n" : "No space left on device\n"));
    const bool bWrites = c.args.size() > 1 && (c.args[1] == "write" || c.args[1] == "erase");
    EXPECT_EQ(Contents(dir.Path("chip.img")), !bWrites               ? Bytes(1024, 9)
                                              : c.args[1] == "erase" ? std::string(1024, '\xFF')
                                                                     : Bytes(1024, 7));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliLostOutput,
    testing::Values(
        SLostOutputCase{"Version", {"--version"}, false, 1, ""},
        SLostOutputCase{"ReadToOutput", {"CHIP", "read", "-", "--format=hex"}, false, 1, ""},
        SLostOutputCase{"Dump", {"CHIP", "dump"}, true, 1, ""},
        SLostOutputCase{"Write",
                        {"CHIP", "write", "NEW"},
                        false,
                        1,
                        "Backup of the old contents: BACKUP\nWrote and verified 1,024 bytes (all "
                        "from NEW).\n"},
        SLostOutputCase{"WriteToClosedOutput",
                        {"CHIP", "write", "NEW"},
                        true,
                        1,
                        "Backup of the old contents: BACKUP\nWrote and verified 1,024 bytes (all "
                        "from NEW).\n"},
        SLostOutputCase{"Erase",
                        {"CHIP", "erase", "--no-backup"},
                        false,
                        1,
                        "Erased and verified 1,024 bytes (all 0xFF).\n"},
        SLostOutputCase{"Verify",
                        {"CHIP", "verify", "FILE"},
                        false,
                        2,
                        "The chip matches FILE (1,024 bytes).\n"},
        SLostOutputCase{"CompareThatMatches",
                        {"CHIP", "compare", "FILE"},
                        true,
                        2,
                        "The chip matches FILE (1,024 bytes).\n"},
        // The list of differences is compare's output, lost with it.
        SLostOutputCase{"CompareThatDiffers", {"CHIP", "compare", "NEW"}, false, 2, ""},
        SLostOutputCase{"Blank",
                        {"ERASED", "blank"},
                        false,
                        2,
                        "The chip is blank: all 1,024 bytes are 0xFF.\n"}),
    [](const testing::TestParamInfo<SLostOutputCase>& info) { return info.param.name; });

TEST_F(CliEndToEnd, ChipFileHeldByAnotherProgramIsBusy) {
    WriteBytes(dir.Path("chip.img"), Bytes(1024, 9));
    WriteBytes(dir.Path("in.bin"), Bytes(1024, 7));
    SPortFault fault;
    const auto window = CSimulatedSession::Open(dir.Path("chip.img"), SChipGeometry{}, 0, fault);
    ASSERT_NE(window, nullptr) << fault.strText;

    const SRun run = RunCli(dir, {Chip(), "write", dir.Path("in.bin")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "The chip file " + dir.Path("chip.img") +
                           " is busy: another Kestrin program (a window or kestrin-cli) is using "
                           "it. Close that program first, or give another file name.\n");
    EXPECT_EQ(Contents(dir.Path("chip.img")), Bytes(1024, 9));
}

TEST_F(CliEndToEnd, VersionNamesTheProduct) {
    const SRun run = RunCli(dir, {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Kestrin 1.0.0.1\n");
}

class CliUsage : public CliEndToEnd,
                 public testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(CliUsage, BadUsageExitsTwoWithAHint) {
    const SRun run = RunCli(dir, GetParam());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("kestrin-cli --help"), std::string::npos) << run.err;
    EXPECT_EQ(Contents(dir.Path("chip.img")), "<missing>");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsage,
    testing::Values(
        std::vector<std::string>{}, std::vector<std::string>{"erase", "x.bin"},
        std::vector<std::string>{"read"}, std::vector<std::string>{"--bogus", "read", "x.bin"},
        std::vector<std::string>{"--simulate", "--chip=", "dump"},
        std::vector<std::string>{"--simulate", "--chip=24LC1026", "dump"},
        std::vector<std::string>{"--simulate", "chip.img", "dump"},
        std::vector<std::string>{"--simulate", "--port=/dev/parport0", "dump"},
        std::vector<std::string>{"--simulate", "--transfer=i2c", "dump"},
        // One part number means one chip, and its pins are what it has.
        std::vector<std::string>{"--simulate", "--chip=AT24C256--", "dump"},
        std::vector<std::string>{"--simulate", "--chip=24C256abcdefgh", "dump"},
        std::vector<std::string>{"--simulate", "-c", "AT24C1024", "--address=4", "dump"},
        std::vector<std::string>{"--simulate", "-c", "24AA02E48", "--address=0", "dump"}));

// Every chip of the family through the real program on its simulated chip.
class CliFamily : public CliEndToEnd, public testing::WithParamInterface<const char*> {
protected:
    SRun Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {Chip(), std::string("--chip=") + GetParam()});
        return RunCli(dir, args);
    }
};

TEST_P(CliFamily, WritesReadsVerifiesDumpsErasesAndBlankChecks) {
    const SChipType* chip = FindChipType(GetParam());
    ASSERT_NE(chip, nullptr);
    const int size = chip->geometry.nSize;
    const std::string image = Bytes(size, 13);
    WriteBytes(dir.Path("image.bin"), image);

    const SRun write = Cli({"write", dir.Path("image.bin")});
    ASSERT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(Contents(dir.Path("chip.img")), image);
    EXPECT_EQ(Cli({"verify", dir.Path("image.bin")}).status, 0);
    ASSERT_EQ(Cli({"read", dir.Path("back.hex")}).status, 0);
    EXPECT_EQ(Cli({"verify", dir.Path("back.hex")}).status, 0);

    const SRun dump = Cli({"dump"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    if (std::string(KESTRIN_HEXDUMP).empty()) {
        ADD_FAILURE() << "hexdump is missing; scripts/setup.sh installs it";
    } else {
        const SRun reference = RunProgram(dir, KESTRIN_HEXDUMP, {"-C", dir.Path("image.bin")});
        EXPECT_EQ(dump.out, reference.out);
    }

    const SRun notBlank = Cli({"blank"});
    EXPECT_EQ(notBlank.status, 1);
    EXPECT_NE(notBlank.err.find("The chip is not blank: address 0x0000 holds 0x03, not 0xFF"),
              std::string::npos)
        << notBlank.err;
    EXPECT_EQ(Cli({"erase"}).status, 0);
    EXPECT_EQ(Contents(dir.Path("chip.img")), std::string(static_cast<size_t>(size), '\xFF'));
    const SRun blank = Cli({"blank"});
    EXPECT_EQ(blank.status, 0) << blank.err;
}

INSTANTIATE_TEST_SUITE_P(Chips, CliFamily,
                         testing::Values("24C01", "24C02", "24C04", "24C08", "24C16", "24C32",
                                         "24C64", "24C128", "24C256", "24C512"));

// An image past 64 KiB through Intel HEX files both ways: srec_cat's file,
// with its extended linear address records (type 04), goes into the chip,
// and the file read back means the same bytes to objcopy.
class CliHexPastSixtyFourKiB : public CliEndToEnd,
                               public testing::WithParamInterface<const char*> {};

TEST_P(CliHexPastSixtyFourKiB, RoundTripsThroughTheChip) {
    for (const char* peer : {KESTRIN_SREC_CAT, KESTRIN_OBJCOPY}) {
        ASSERT_FALSE(std::string(peer).empty())
            << "srec_cat or objcopy is missing; scripts/setup.sh installs them";
    }
    const SChipType* chip = FindChipType(GetParam());
    ASSERT_NE(chip, nullptr);
    const int size = chip->geometry.nSize;
    std::mt19937 random(static_cast<unsigned>(size));
    std::string image(static_cast<size_t>(size), '\0');
    for (char& byte : image) {
        byte = static_cast<char>(random());
    }
    WriteBytes(dir.Path("image.bin"), image);
    const SRun made =
        RunProgram(dir, KESTRIN_SREC_CAT,
                   {dir.Path("image.bin"), "-Binary", "-o", dir.Path("in.hex"), "-Intel"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string chipName = std::string("--chip=") + GetParam();

    const SRun write = RunCli(dir, {Chip(), chipName, "--no-backup", "write", dir.Path("in.hex")});
    ASSERT_EQ(write.status, 0) << write.err;
    EXPECT_TRUE(Contents(dir.Path("chip.img")) == image) << "the chip holds other bytes";

    const SRun read = RunCli(dir, {Chip(), chipName, "read", dir.Path("back.hex")});
    ASSERT_EQ(read.status, 0) << read.err;
    const std::string hex = Contents(dir.Path("back.hex"));
    for (int upper = 1; upper < size >> 16; ++upper) {
        char record[24];
        std::snprintf(record, sizeof record, "\n:02000004%04X%02X\r\n", upper,
                      (0x100 - 6 - upper) & 0xFF);
        EXPECT_NE(hex.find(record), std::string::npos) << "no record for the upper half " << upper;
    }
    const SRun decoded =
        RunProgram(dir, KESTRIN_OBJCOPY,
                   {"-I", "ihex", "-O", "binary", dir.Path("back.hex"), dir.Path("back.bin")});
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_TRUE(Contents(dir.Path("back.bin")) == image) << "objcopy reads other bytes";
    const SRun verify = RunCli(dir, {Chip(), chipName, "verify", dir.Path("back.hex")});
    EXPECT_EQ(verify.status, 0) << verify.err;
}

INSTANTIATE_TEST_SUITE_P(Chips, CliHexPastSixtyFourKiB, testing::Values("24LC1025", "24CM02"),
                         [](const auto& info) { return std::string(info.param); });

// A file shorter than the chip leaves 0xFF in the rest of the chip, past
// 64 KiB as below it, whatever the chip held there.
class CliShortFileOnALargeChip : public CliEndToEnd,
                                 public testing::WithParamInterface<const char*> {};

TEST_P(CliShortFileOnALargeChip, FillsTheRestWith0xFF) {
    const int size = FindChipType(GetParam())->geometry.nSize;
    WriteBytes(dir.Path("chip.img"), Bytes(size, 9));
    WriteBytes(dir.Path("one.hex"), HexRecord(0, "\x55") + kHexEndRecord);
    const SRun write = RunCli(dir, {Chip(), std::string("--chip=") + GetParam(), "--no-backup",
                                    "write", dir.Path("one.hex")});
    ASSERT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(write.out.substr(0, write.out.find(';')),
              "Wrote and verified " + GroupedNumber(size) + " bytes (1 from " +
                  dir.Path("one.hex") + ", the other " + GroupedNumber(size - 1) + " as 0xFF)");
    const std::string chip = Contents(dir.Path("chip.img"));
    EXPECT_EQ(chip.size(), static_cast<size_t>(size));
    EXPECT_EQ(chip.find_first_not_of('\xFF', 1), std::string::npos)
        << "the first byte not 0xFF past the file's";
}

INSTANTIATE_TEST_SUITE_P(Chips, CliShortFileOnALargeChip, testing::Values("24LC1025", "24CM02"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(CliEndToEnd, ImageThroughStandardInputAndOutput) {
    const std::string hex = ":0400100001020304E2\r\n:00000001FF\r\n";
    WriteBytes(dir.Path("in.hex"), hex);
    const SRun write = RunProgram(dir, "/bin/sh",
                                  {"-c", std::string(KESTRIN_CLI_PATH) + " " + Chip() +
                                             " --all-pages --no-backup --format hex write - < " +
                                             dir.Path("in.hex")});
    ASSERT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(write.out, "Wrote and verified 1,024 bytes (4 from standard input, the other 1,020 "
                         "as 0xFF); 714,982 port accesses.\n");

    const SRun read = RunCli(dir, {Chip(), "read", "-", "--format=bin"});
    ASSERT_EQ(read.status, 0) << read.err;
    std::string expected(1024, '\xFF');
    expected.replace(0x10, 4, "\x01\x02\x03\x04");
    EXPECT_EQ(read.out, expected);
    EXPECT_EQ(read.err,
              "Read 1,024 bytes from the chip to standard output; 177,905 port accesses.\n");
}

// Refused in the chip's terms, with the option that chooses the chip the
// file fits, if one does.
TEST_F(CliEndToEnd, ChipFileOfAnotherChipsSizeIsRefused) {
    struct SCase {
        int fileBytes;
        const char* chip;
        std::string advice;
    };
    const SCase cases[] = {
        {1024, "24C256",
         "holds 1,024 bytes, but a chip file for the 24C256 holds exactly 32,768 bytes (its whole "
         "256 kbit). Kestrin has not used or changed it. It is the size of a 24C08: to use it, "
         "choose that chip with -c 24C08. Otherwise give the name of a chip file of 32,768 "
         "bytes, or a new name to start with an erased chip.\n"},
        {32768, "24CM01",
         "holds 32,768 bytes, but a chip file for the 24CM01 holds exactly 131,072 bytes (its "
         "whole 1024 kbit). Kestrin has not used or changed it. It is the size of a 24C256: to "
         "use it, choose that chip with -c 24C256. Otherwise give the name of a chip file of "
         "131,072 bytes, or a new name to start with an erased chip.\n"},
        {1000, "24C08",
         "holds 1,000 bytes, but a chip file for the 24C08 holds exactly 1,024 bytes (its whole "
         "8 kbit). Kestrin has not used or changed it. Give the name of a chip file of 1,024 "
         "bytes, or a new name to start with an erased chip.\n"},
    };
    for (const SCase& c : cases) {
        WriteBytes(dir.Path("chip.img"), Bytes(c.fileBytes, 9));
        const SRun run = RunCli(dir, {Chip(), "-c", c.chip, "dump"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "The chip file " + dir.Path("chip.img") + " " + c.advice);
        EXPECT_EQ(Contents(dir.Path("chip.img")), Bytes(c.fileBytes, 9));
    }
    // A question gets no answer from it.
    EXPECT_EQ(RunCli(dir, {Chip(), "blank"}).status, 2);
}

// The first line a write or erase prints: where it kept the chip's old
// contents. Empty when there is none.
std::string BackupPath(const std::string& out) {
    const std::string start = "Backup of the old contents: ";
    if (out.rfind(start, 0) != 0) {
        return "";
    }
    return out.substr(start.size(), out.find('\n') - start.size());
}

TEST_F(CliEndToEnd, WriteAndEraseKeepTheOldContentsAndAWriteOfTheBackupRestoresThem) {
    WriteBytes(dir.Path("chip.img"), Bytes(1024, 9));
    WriteBytes(dir.Path("in.bin"), Bytes(1024, 7));
    const SRun write = RunCli(dir, {Chip(), "write", dir.Path("in.bin")});
    ASSERT_EQ(write.status, 0) << write.err;
    const std::string first = BackupPath(write.out);
    ASSERT_EQ(first.rfind(Backups() + "/", 0), 0u) << write.out;
    EXPECT_TRUE(first.ends_with("Z_n1_24C08_simulated.bin")) << first;
    EXPECT_EQ(Contents(first), Bytes(1024, 9));
    // Every page differs somewhere, so all were written.
    EXPECT_NE(write.out.find("\nWrote and verified 1,024 bytes (all from "), std::string::npos)
        << write.out;

    const SRun erase = RunCli(dir, {Chip(), "erase"});
    ASSERT_EQ(erase.status, 0) << erase.err;
    const std::string second = BackupPath(erase.out);
    ASSERT_NE(second, "");
    EXPECT_NE(second, first);
    EXPECT_EQ(Contents(second), Bytes(1024, 7));
    EXPECT_EQ(Contents(dir.Path("chip.img")), std::string(1024, '\xFF'));

    const SRun restore = RunCli(dir, {Chip(), "write", first});
    ASSERT_EQ(restore.status, 0) << restore.err;
    EXPECT_EQ(Contents(dir.Path("chip.img")), Bytes(1024, 9));
    EXPECT_EQ(Contents(BackupPath(restore.out)), std::string(1024, '\xFF'));

    const SRun list = RunCli(dir, {"backups"});
    ASSERT_EQ(list.status, 0) << list.err;
    // A header, then the three newest first.
    std::vector<std::string> lines;
    for (size_t at = 0; at < list.out.size();) {
        const size_t end = list.out.find('\n', at);
        lines.push_back(list.out.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 4u) << list.out;
    EXPECT_EQ(lines[0].rfind("Made (UTC)           Chip   Port            Bytes  File", 0), 0u)
        << lines[0];
    EXPECT_TRUE(lines[1].ends_with("  24C08  simulated       1,024  " + BackupPath(restore.out)))
        << lines[1];
    EXPECT_TRUE(lines[2].ends_with(second)) << lines[2];
    EXPECT_TRUE(lines[3].ends_with(first)) << lines[3];
}

TEST_F(CliEndToEnd, WithoutBackupsTheListSaysWhereTheyWouldBe) {
    const SRun list = RunCli(dir, {"backups"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "No backups in " + Backups() + " yet: write and erase keep one there.\n");
    const SRun write = RunCli(dir, {Chip(), "--no-backup", "erase"});
    ASSERT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(BackupPath(write.out), "");
    EXPECT_EQ(RunCli(dir, {"backups"}).out, list.out);
}

TEST_F(CliEndToEnd, ErasingAnErasedChipWritesNothing) {
    WriteBytes(dir.Path("chip.img"), std::string(1024, '\xFF'));
    const SRun erase = RunCli(dir, {Chip(), "erase", "--no-backup"});
    ASSERT_EQ(erase.status, 0) << erase.err;
    EXPECT_EQ(erase.out, "Erased 0 of 64 pages (all were already 0xFF) and verified 1,024 bytes; "
                         "355,991 port accesses.\n");
    WriteBytes(dir.Path("chip.img"), Bytes(1024, 9));
    const SRun all = RunCli(dir, {Chip(), "erase", "--no-backup", "--all-pages"});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out, "Erased and verified 1,024 bytes (all 0xFF); 714,982 port accesses.\n");
}

// No backup, no write: the chip keeps its bytes and the message says why and
// how to go on without one.
TEST_F(CliEndToEnd, ABackupThatCannotBeSavedStopsTheCommandBeforeTheChip) {
    WriteBytes(dir.Path("chip.img"), Bytes(1024, 9));
    WriteBytes(dir.Path("in.bin"), Bytes(1024, 7));
    WriteBytes(dir.Path("file"), "in the way");
    const std::string noFolder = "The backups folder " + dir.Path("file/kestrin/backups") +
                                 " cannot be made: " + dir.Path("file") +
                                 " is a file, not a folder. Move it away, or set XDG_STATE_HOME "
                                 "to a folder of yours.";
    const std::string noHome = "There is no folder for backups: neither XDG_STATE_HOME nor HOME "
                               "names one. Set XDG_STATE_HOME to a folder of yours.";
    struct SCase {
        const char* state; // XDG_STATE_HOME, null: unset
        const char* home;  // HOME, null: unset
        std::vector<std::string> command;
        std::string message;
    };
    const std::string fileState = dir.Path("file");
    const SCase cases[] = {
        {fileState.c_str(),
         "/home/x",
         {"write", dir.Path("in.bin")},
         "The chip was not written: its old contents could not be kept as a backup.\n" + noFolder +
             "\nThen write again, or add --no-backup to write without a backup.\n"},
        {fileState.c_str(),
         "/home/x",
         {"erase", "--all-pages"},
         "The chip was not erased: its old contents could not be kept as a backup.\n" + noFolder +
             "\nThen erase again, or add --no-backup to erase without a backup.\n"},
        {nullptr,
         nullptr,
         {"write", dir.Path("in.bin")},
         "The chip was not written: its old contents could not be kept as a backup.\n" + noHome +
             "\nThen write again, or add --no-backup to write without a backup.\n"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.message);
        state.Put(c.state != nullptr ? std::optional<std::string>(c.state) : std::nullopt);
        const CEnvironmentValue home("HOME", c.home != nullptr ? std::optional<std::string>(c.home)
                                                               : std::nullopt);
        std::vector<std::string> args = c.command;
        args.insert(args.begin(), Chip());
        const SRun run = RunCli(dir, args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(Contents(dir.Path("chip.img")), Bytes(1024, 9));
    }
    state.Put(fileState);
    const SRun without = RunCli(dir, {Chip(), "write", "--no-backup", dir.Path("in.bin")});
    EXPECT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(Contents(dir.Path("chip.img")), Bytes(1024, 7));
}

// A write or erase that programs no page keeps no backup: it would push an
// older one out.
TEST_F(CliEndToEnd, AWriteThatChangesNothingKeepsNoBackup) {
    WriteBytes(dir.Path("chip.img"), Bytes(1024, 9));
    WriteBytes(dir.Path("same.bin"), Bytes(1024, 9));
    const SRun write = RunCli(dir, {Chip(), "write", dir.Path("same.bin")});
    ASSERT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(write.out.rfind("Wrote 0 of 64 pages", 0), 0u) << write.out;
    WriteBytes(dir.Path("chip.img"), std::string(1024, '\xFF'));
    const SRun erase = RunCli(dir, {Chip(), "erase"});
    ASSERT_EQ(erase.status, 0) << erase.err;
    EXPECT_EQ(erase.out.rfind("Erased 0 of 64 pages", 0), 0u) << erase.out;
    EXPECT_FALSE(std::filesystem::exists(Backups()));
}

// `backups` lists only what a write of it would restore: the whole of the
// chip its name says, in a file the user may read.
TEST_F(CliEndToEnd, BackupsListsOnlyWhatCouldBeRestored) {
    ASSERT_EQ(RunCli(dir, {"backups"}).status, 0);
    std::filesystem::create_directories(Backups());
    ASSERT_EQ(::chmod(Backups().c_str(), 0700), 0);
    const std::string whole = "2026-12-17T10-42-05Z_n1_24C08_simulated.bin";
    WriteBytes(Backups() + "/" + whole, Bytes(1024, 9));
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"2026-12-17T10-42-06Z_n2_24C08_simulated.bin", ""},
             {"2026-12-17T10-42-07Z_n3_24C08_simulated.bin", Bytes(500, 9)},
             {"2026-12-17T10-42-08Z_n4_24C99_simulated.bin", Bytes(1024, 9)},
             {"2026-12-17T10-42-09Z_24C256_simulated.bin", Bytes(1024, 9)},
         }) {
        WriteBytes(Backups() + "/" + name, bytes);
    }
    const SRun list = RunCli(dir, {"backups"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "Made (UTC)           Chip   Port            Bytes  File\n"
                        "2026-12-17 10:42:05  24C08  simulated       1,024  " +
                            Backups() + "/" + whole + "\n");
}

// `backups` refuses a folder that write refuses, and no path it shows has a
// doubled slash.
TEST_F(CliEndToEnd, BackupsRefusesALinkedFolderAsWriteDoes) {
    state.Put(dir.Path("state") + "//");
    const SRun none = RunCli(dir, {"backups"});
    EXPECT_EQ(none.out, "No backups in " + Backups() + " yet: write and erase keep one there.\n");
    std::filesystem::create_directories(dir.Path("state/kestrin"));
    ASSERT_EQ(::mkdir(dir.Path("real").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(dir.Path("real").c_str(), Backups().c_str()), 0);
    WriteBytes(dir.Path("in.bin"), Bytes(1024, 7));
    const std::string refusal =
        "The backups folder " + Backups() +
        " is a link, belongs to another user or may be written by others, so Kestrin keeps no "
        "backup there: another user could replace or remove it. Make it a folder of your own "
        "that only you may write (chmod 700), or set XDG_STATE_HOME to a folder of yours.\n";
    const SRun list = RunCli(dir, {"backups"});
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.err, refusal);
    const SRun write = RunCli(dir, {Chip(), "write", dir.Path("in.bin")});
    EXPECT_EQ(write.status, 1);
    EXPECT_EQ(write.err, "The chip was not written: its old contents could not be kept as a "
                         "backup.\n" +
                             refusal.substr(0, refusal.size() - 1) +
                             "\nThen write again, or add --no-backup to write without a "
                             "backup.\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path("real")));
}

// A file where the backups folder, or a folder above it, should be:
// `backups` names it and says it is a file, as write does.
TEST_F(CliEndToEnd, BackupsNamesTheFileInTheBackupsFoldersWay) {
    for (const char* inTheWay : {"state", "state/kestrin/backups"}) {
        SCOPED_TRACE(inTheWay);
        std::filesystem::remove_all(dir.Path("state"));
        std::filesystem::create_directories(
            std::filesystem::path(dir.Path(inTheWay)).parent_path());
        WriteBytes(dir.Path(inTheWay), Bytes(4, 1));
        const SRun list = RunCli(dir, {"backups"});
        EXPECT_EQ(list.status, 1);
        EXPECT_EQ(list.err, "The backups folder " + Backups() +
                                " cannot be used: " + dir.Path(inTheWay) +
                                " is a file, not a folder. Move it away, or set XDG_STATE_HOME "
                                "to a folder of yours.\n");
    }
}

struct SCompareCase {
    const char* name;
    std::string file; // its name in the test folder
    std::string content;
    int status;
    std::string out; // FILE stands for the file's path
};

class CliCompare : public CliEndToEnd, public testing::WithParamInterface<SCompareCase> {};

// Every difference, with no cap, on standard output.
TEST_P(CliCompare, ListsEveryDifferenceAsVerifyDoes) {
    const SCompareCase& c = GetParam();
    WriteBytes(dir.Path("chip.img"), Bytes(1024, 9));
    WriteBytes(dir.Path(c.file), c.content);
    const SRun run = RunCli(dir, {Chip(), "compare", dir.Path(c.file)});
    std::string out = c.out;
    if (const size_t at = out.find("FILE"); at != std::string::npos) {
        out.replace(at, 4, dir.Path(c.file));
    }
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Contents(dir.Path("chip.img")), Bytes(1024, 9));
}

std::string AllDifferenceLines(const std::vector<int>& addresses) {
    std::string text;
    for (const int a : addresses) {
        text += DifferenceLine(a);
    }
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliCompare,
    testing::Values(
        SCompareCase{"GapsFileMatches", "gaps.hex", GapsHex(), 0,
                     "The chip matches FILE (32 bytes); 6,861 port accesses.\n"},
        SCompareCase{"GapsFileDiffersInItsSecondRun", "gaps.hex", GapsHex({0x205, 0x20F}), 1,
                     "The chip does not match FILE (32 bytes compared):\n" + DifferenceLine(0x205) +
                         DifferenceLine(0x20F)},
        SCompareCase{"SeventeenDiffer", "seventeen.bin", ChipBytes(0, 1024, Spread(17)), 1,
                     "The chip does not match FILE (1,024 bytes compared):\n" +
                         AllDifferenceLines(Spread(17))},
        SCompareCase{"EveryByteDiffers", "other.bin", ChipBytes(0, 1024, AllAddresses()), 1,
                     "The chip does not match FILE (1,024 bytes compared):\n" +
                         AllDifferenceLines(AllAddresses())}),
    [](const testing::TestParamInfo<SCompareCase>& info) { return info.param.name; });

TEST_F(CliEndToEnd, CompareTakesStandardInput) {
    WriteBytes(dir.Path("chip.img"), Bytes(1024, 9));
    WriteBytes(dir.Path("one.hex"), HexRecord(0x300, ChipBytes(0x300, 1, {0x300})) + kHexEndRecord);
    const SRun run = RunProgram(dir, "/bin/sh",
                                {"-c", std::string(KESTRIN_CLI_PATH) + " " + Chip() +
                                           " --format=hex compare - < " + dir.Path("one.hex")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "The chip does not match standard input (1 byte compared):\n" +
                           DifferenceLine(0x300));
}

// A 25256 whose top quarter its status register protects, as the status
// file beside the chip file says: write refuses to change it and says how,
// and with --clear-protection writes it and sets the bits back.
TEST_F(CliEndToEnd, SpiChipsBlockProtectionIsRefusedOrClearedAndSetBack) {
    const std::string chip = "--simulate=" + dir.Path("spi.img");
    WriteBytes(dir.Path("in.bin"), Bytes(32768, 5));
    {
        std::ofstream status(dir.Path("spi.img.status"));
        status << "04\n";
    }
    // Refused before a backup is kept: it would only push out an older one.
    const SRun refusedWithBackup =
        RunCli(dir, {chip, "--chip=25LC256", "write", dir.Path("in.bin")});
    EXPECT_EQ(refusedWithBackup.status, 1);
    EXPECT_EQ(refusedWithBackup.out, "");
    EXPECT_FALSE(std::filesystem::exists(Backups()) && !std::filesystem::is_empty(Backups()));
    const SRun refused =
        RunCli(dir, {chip, "--chip=25LC256", "--no-backup", "write", dir.Path("in.bin")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "The chip was not written: the block-protect bits in its status register (BP1 BP0 "
              "= 0 1) protect 0x6000-0x7FFF, and this write would change bytes there.\n"
              "Add --clear-protection to clear it for this write; it is set back afterwards.\n");
    EXPECT_EQ(Contents(dir.Path("spi.img")), std::string(32768, '\xFF'));

    const SRun cleared = RunCli(dir, {chip, "--chip=AT25256B", "--no-backup", "--clear-protection",
                                      "write", dir.Path("in.bin")});
    ASSERT_EQ(cleared.status, 0) << cleared.err;
    EXPECT_EQ(cleared.out,
              "Wrote and verified 32,768 bytes (all from " + dir.Path("in.bin") +
                  "); the block protection (BP1 BP0 = 0 1, protecting 0x6000-0x7FFF) was "
                  "cleared for the write and set back.\n");
    EXPECT_EQ(Contents(dir.Path("spi.img")), Bytes(32768, 5));
    EXPECT_EQ(Contents(dir.Path("spi.img.status")), "04\n");

    const SRun read = RunCli(dir, {chip, "--chip=M95256", "read", dir.Path("back.bin")});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "Read 32,768 bytes from the chip into " + dir.Path("back.bin") +
                            "; the chip's block protection: BP1 BP0 = 0 1, protecting "
                            "0x6000-0x7FFF.\n");
}

// The simulated chip's file: written with the case's bytes, or not named at all.
enum class EChipFile { Given, None };

struct SDetectCase {
    const char* name;
    EChipFile eFile;
    std::string content;
    std::vector<std::string> options; // before detect
    int status;
    std::string out;
    // All that standard error says; with "..." at its end, what it starts
    // with. FILE stands for the chip file's path.
    std::string err;
};

void PrintTo(const SDetectCase& c, std::ostream* out) {
    *out << c.name;
}

class CliDetect : public CliEndToEnd, public testing::WithParamInterface<SDetectCase> {};

// --simulate=FILE detect finds the 24Cxx whose size FILE has, and tells it
// from reads alone: the file keeps its bytes.
TEST_P(CliDetect, NamesTheChipOfTheFilesSizeAndChangesNothing) {
    const SDetectCase& c = GetParam();
    std::vector<std::string> args = {"--simulate"};
    if (c.eFile == EChipFile::Given) {
        WriteBytes(dir.Path("chip.img"), c.content);
        args = {Chip()};
    }
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("detect");
    const SRun run = RunCli(dir, args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    std::string err = c.err;
    if (const size_t at = err.find("FILE"); at != std::string::npos) {
        err.replace(at, 4, dir.Path("chip.img"));
    }
    if (err.ends_with("...")) {
        err.resize(err.size() - 3);
        EXPECT_EQ(run.err.substr(0, err.size()), err) << run.err;
    } else {
        EXPECT_EQ(run.err, err);
    }
    EXPECT_TRUE(Contents(dir.Path("chip.img")) ==
                (c.eFile == EChipFile::Given ? c.content : "<missing>"));
}

std::string Blank(int n) {
    return std::string(static_cast<size_t>(n), '\xFF');
}

const std::string kBlank24C08 =
    "I2C 0x50, 0x51, 0x52 and 0x53: every byte reads 0xFF, and a blank or uniform chip cannot be "
    "sized without writing: it could be a 24C08 or 24CM02.\n";

std::string DetectUsage(const std::string& option) {
    return "kestrin-cli: " + option +
           " says which chip is there, and detect finds that out: leave it out.\nTry "
           "'kestrin-cli --help' for more.\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliDetect,
    testing::Values(
        SDetectCase{"OneTwentyEightBytes",
                    EChipFile::Given,
                    BlockPattern(128),
                    {},
                    0,
                    "I2C 0x50: the contents repeat every 128 bytes: a 24C01, or a larger chip "
                    "holding copies.\n",
                    kSizingNotice},
        // Four blocks at four device addresses, one address counter.
        SDetectCase{"OneKiB",
                    EChipFile::Given,
                    BlockPattern(1024),
                    {},
                    0,
                    "I2C 0x50, 0x51, 0x52 and 0x53: the contents repeat every 1 KiB: a "
                    "24C08.\n",
                    kSizingNotice},
        SDetectCase{"ThirtyTwoKiB",
                    EChipFile::Given,
                    BlockPattern(32768),
                    {},
                    0,
                    "I2C 0x50: the contents repeat every 32 KiB: a 24C256, or a larger chip "
                    "holding copies.\n",
                    kSizingNotice},
        // Its upper 64 KiB at 0x51, read on from the lower half's end.
        SDetectCase{"OneTwentyEightKiB",
                    EChipFile::Given,
                    BlockPattern(131072),
                    {},
                    0,
                    "I2C 0x50 and 0x51: the contents repeat every 128 KiB: a 24C1024 (AT24C1024 "
                    "and 24CM01 answer alike).\n",
                    kSizingNotice},
        SDetectCase{
            "BlankOneKiB", EChipFile::Given, Blank(1024), {}, 1, kBlank24C08, kSizingNotice},
        // The erased AT24C08 the simulator starts with.
        SDetectCase{"NoFile", EChipFile::None, "", {}, 1, kBlank24C08, kSizingNotice},
        SDetectCase{"SizeOfNoChip",
                    EChipFile::Given,
                    BlockPattern(100),
                    {},
                    2,
                    "",
                    "The chip file FILE holds 100 bytes..."},
        SDetectCase{"WithChip",
                    EChipFile::Given,
                    BlockPattern(1024),
                    {"--chip=24C08"},
                    2,
                    "",
                    DetectUsage("--chip")},
        SDetectCase{"WithAddress",
                    EChipFile::Given,
                    BlockPattern(1024),
                    {"--address=0"},
                    2,
                    "",
                    DetectUsage("--address")},
        SDetectCase{"WithOrg",
                    EChipFile::Given,
                    BlockPattern(1024),
                    {"--org=16"},
                    2,
                    "",
                    DetectUsage("--org")}),
    [](const testing::TestParamInfo<SDetectCase>& info) { return info.param.name; });

} // namespace
