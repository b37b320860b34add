// SPDX-License-Identifier: MIT
// kestrin-cli started with standard output or error closed: what it would have
// printed there never lands in a file or bus it opened (the chip file's lock,
// the I2C bus), and the chip stays as it was.
#include "ExecCli.h"
#include "cli/CliMain.h"
#include "core/ChipTypes.h"
#include "files/HexDump.h"
#include "port/StandardStreams.h"
#include "support/ChildProcess.h"
#include "support/FakeI2cDev.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kChipBytes = 4096;
const std::string kOutputFailure =
    "kestrin-cli: cannot write to standard output: Bad file descriptor\n";

std::string Bytes(int n, int seed) {
    std::string bytes(static_cast<size_t>(n), '\0');
    for (int i = 0; i < n; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>(i * seed + 1 + i / 256);
    }
    return bytes;
}

std::string Dump(const std::string& bytes) {
    return FormatHexDump(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

struct SClosedCase {
    const char* name;
    int closed; // the descriptor closed: 0 standard input, 1 output, 2 error
    // OTHER stands for an image that differs from the chip.
    std::vector<std::string> args;
    int status;
    // What the streams left open hold; CHIP for the chip's dump, "*" for any text.
    std::string said;
};

const SClosedCase kCases[] = {
    {"DumpWithoutOutput", 1, {"dump"}, 1, kOutputFailure},
    {"ReadToClosedOutput", 1, {"read", "-", "--format=bin"}, 1, kOutputFailure},
    {"FailingVerifyWithoutOutput", 1, {"verify", "OTHER"}, 1, "*"},
    {"DumpWithoutError", 2, {"dump"}, 0, "CHIP"},
    {"FailingVerifyWithoutError", 2, {"verify", "OTHER"}, 1, ""},
    {"WriteFromClosedInput",
     0,
     {"write", "-", "--format=bin"},
     1,
     "Cannot read standard input: Bad file descriptor. It is closed; give the file by name, or "
     "pipe or redirect it in.\n"},
};

// Every file in `folder` with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = ReadBytes(entry.path().string());
    }
    return files;
}

class ClosedStreams : public testing::TestWithParam<SClosedCase> {
protected:
    ClosedStreams() {
        std::filesystem::create_directory(dir.Path("chips"));
        WriteBytes(dir.Path("other.bin"), Bytes(kChipBytes, 5));
    }

    std::vector<std::string> Args(std::vector<std::string> args) const {
        for (std::string& arg : args) {
            if (arg == "OTHER") {
                arg = dir.Path("other.bin");
            }
        }
        return args;
    }

    // Checks what the stream left open holds.
    void ExpectSaid(const std::string& said, const std::string& chip) const {
        const SClosedCase& c = GetParam();
        if (c.said == "*") {
            EXPECT_NE(said, "");
        } else {
            EXPECT_EQ(said, c.said == "CHIP" ? Dump(chip) : c.said);
        }
    }

    CTempDir dir;
};

// The real program, on a simulated chip in a file of its own folder.
TEST_P(ClosedStreams, NeverReachTheChipFileOrItsLock) {
    const SClosedCase& c = GetParam();
    const std::string chipFile = dir.Path("chips/chip.bin");
    WriteBytes(chipFile, Bytes(kChipBytes, 3));
    std::vector<std::string> args = {"--simulate=" + chipFile, "--chip=24C32"};
    const std::vector<std::string> command = Args(c.args);
    args.insert(args.end(), command.begin(), command.end());
    // Runs the program with `closed` closed (none when negative) and the
    // other stream, or both, going to a file.
    const auto run = [&](int closed, const std::vector<std::string>& words) {
        const std::string said = dir.Path("said.txt");
        const pid_t pid = fork();
        if (pid == 0) {
            const int file = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(file, STDOUT_FILENO);
            dup2(file, STDERR_FILENO);
            close(file);
            if (closed >= 0) {
                close(closed);
            }
            ExecKestrinCli(words);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status)) << status;
        return std::make_pair(WEXITSTATUS(status), ReadBytes(said));
    };
    // A first run leaves the lock file beside the chip file; the next run
    // opens it first, and keeps it open.
    ASSERT_EQ(run(-1, {"--simulate=" + chipFile, "--chip=24C32", "blank"}).first, 1);
    const auto before = Snapshot(dir.Path("chips"));

    const auto [status, said] = run(c.closed, args);
    EXPECT_EQ(status, c.status);
    ExpectSaid(said, Bytes(kChipBytes, 3));
    EXPECT_EQ(Snapshot(dir.Path("chips")), before);
}

// The I2C bus: the fake hands out a real descriptor, which would take the
// closed stream's number, and must stay empty.
TEST_P(ClosedStreams, NeverReachTheI2cBus) {
    const SClosedCase& c = GetParam();
    const std::string chip = Bytes(kChipBytes, 3);
    std::vector<std::string> args = {"--port=/dev/i2c-3", "--chip=24C32"};
    const std::vector<std::string> command = Args(c.args);
    args.insert(args.end(), command.begin(), command.end());
    const std::string said = dir.Path("said.txt");
    const std::string problems = RunInChild([&] {
        const int file = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
            if (stream != c.closed) {
                dup2(file, stream);
            }
        }
        close(file);
        close(c.closed);
        // As main() does first.
        if (!FillClosedStandardStreams()) {
            return std::string("FillClosedStandardStreams failed");
        }
        CFakeI2cDev fake(FindChipType("24C32")->geometry);
        fake.bRealDescriptor = true;
        std::copy(chip.begin(), chip.end(), fake.chip.Memory().begin());
        const int status = RunKestrinCli(args, {&fake, dir.Path("sys"), &fake});
        std::fflush(stdout);
        std::fflush(stderr);
        std::string text;
        if (status != c.status) {
            text += "exit status " + std::to_string(status) + ". ";
        }
        if (fake.openedFd <= STDERR_FILENO) {
            text += "the bus took descriptor " + std::to_string(fake.openedFd) + ". ";
        }
        if (const std::string bytes = fake.DescriptorBytes(); !bytes.empty()) {
            text += "the bus's descriptor got \"" + bytes.substr(0, 80) + "\". ";
        }
        if (std::string(fake.chip.Memory().begin(), fake.chip.Memory().end()) != chip) {
            text += "the chip changed. ";
        }
        return text;
    });
    EXPECT_EQ(problems, "");
    ExpectSaid(ReadBytes(said), chip);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosedStreams, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SClosedCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
