// SPDX-License-Identifier: MIT
// Runs the real kestrin-cli binary on a simulated chip kept in a file.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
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
// neither pipe can fill up and stall the child.
SRun RunCli(const CTempDir& dir, const std::vector<std::string>& args) {
    const std::string outPath = dir.Path("stdout.txt");
    const std::string errPath = dir.Path("stderr.txt");
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(KESTRIN_CLI_PATH)};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(KESTRIN_CLI_PATH, argv.data());
        _exit(127);
    }
    SRun run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const int out = open(outPath.c_str(), O_RDONLY);
    const int err = open(errPath.c_str(), O_RDONLY);
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    close(out);
    close(err);
    return run;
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

class CliEndToEnd : public testing::Test {
protected:
    std::string Chip() const { return "--simulate=" + dir.Path("chip.img"); }
    CTempDir dir;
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

TEST_F(CliEndToEnd, VerifyPassesAfterWriteAndFailsAgainstAnotherFile) {
    std::string changed = Bytes(1024, 7);
    changed[300] = 0x42;
    WriteBytes(dir.Path("a.bin"), Bytes(1024, 7));
    WriteBytes(dir.Path("b.bin"), changed);
    ASSERT_EQ(RunCli(dir, {Chip(), "write", dir.Path("a.bin")}).status, 0);

    EXPECT_EQ(RunCli(dir, {Chip(), "verify", dir.Path("a.bin")}).status, 0);
    const SRun other = RunCli(dir, {Chip(), "verify", dir.Path("b.bin")});
    EXPECT_EQ(other.status, 1);
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "Verify error in address 0X012c\n           Data Read=0X%02x\n"
                  "           Prog  Data=0x42\n",
                  static_cast<uint8_t>(Bytes(1024, 7)[300]));
    EXPECT_EQ(other.err, expected);
}

TEST_F(CliEndToEnd, MalformedFileIsRefusedByLineAndTheChipKeepsItsBytes) {
    WriteBytes(dir.Path("a.bin"), Bytes(1024, 5));
    ASSERT_EQ(RunCli(dir, {Chip(), "write", dir.Path("a.bin")}).status, 0);
    WriteBytes(dir.Path("bad.hex"), ":0100000041BE\r\n:01000100ZZ00\r\n:00000001FF\r\n");

    const SRun run = RunCli(dir, {Chip(), "write", dir.Path("bad.hex")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("line 2"), std::string::npos) << run.err;
    EXPECT_EQ(Contents(dir.Path("chip.img")), Bytes(1024, 5));
}

TEST_F(CliEndToEnd, ReadToAnUnsupportedExtensionFailsAndWritesNothing) {
    const SRun run = RunCli(dir, {Chip(), "read", dir.Path("out.txt")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(".hex"), std::string::npos) << run.err;
    EXPECT_EQ(Contents(dir.Path("out.txt")), "<missing>");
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

INSTANTIATE_TEST_SUITE_P(Cases, CliUsage,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"erase", "x.bin"},
                                         std::vector<std::string>{"read"},
                                         std::vector<std::string>{"--bogus", "read", "x.bin"}));

} // namespace
