// SPDX-License-Identifier: MIT
// A termination signal during kestrin-cli's write or erase on the simulated
// chip: the page in progress is finished, the program says what the chip
// holds and exits with 128 + the signal's number; a second signal ends it at once.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr int kChipBytes = 65536;
constexpr int kPageBytes = 128;

std::string Bytes(int n, int seed) {
    std::string bytes(static_cast<size_t>(n), '\0');
    for (int i = 0; i < n; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>(i * seed + 1 + i / 256);
    }
    return bytes;
}

struct SRun {
    int status = -1;
    std::string err;
    // The descriptors the program held when the signals went, that a program
    // it started would inherit (without O_CLOEXEC), each with what it is.
    std::vector<std::string> inheritable;
};

// What `pid` holds open from descriptor 3 up without O_CLOEXEC.
std::vector<std::string> Inheritable(pid_t pid) {
    std::vector<std::string> found;
    const std::string folder = "/proc/" + std::to_string(pid);
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/fdinfo")) {
        const std::string fd = entry.path().filename().string();
        std::ifstream info(entry.path());
        std::string key;
        std::string flags;
        while (info >> key >> flags && key != "flags:") {
        }
        if (std::stoi(fd) > STDERR_FILENO && (std::stoul(flags, nullptr, 8) & O_CLOEXEC) == 0) {
            std::error_code ignored;
            found.push_back(fd + " " +
                            std::filesystem::read_symlink(folder + "/fd/" + fd, ignored).string());
        }
    }
    return found;
}

// Runs kestrin-cli with standard error on a terminal, where it draws its
// progress bar; once the bar shows the write under way (its first '#'),
// sends `signals` to it, one right after the other.
SRun RunAndSignal(const std::vector<std::string>& args, const std::vector<int>& signals) {
    SRun run;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return run;
    }
    const std::string terminal = ptsname(master);
    // Held open here too, so the terminal never hangs up while the child starts or ends.
    const int held = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        // Whatever the program holds from 3 up is its own.
        close_range(3, ~0U, 0);
        std::vector<char*> argv{const_cast<char*>(KESTRIN_CLI_PATH)};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(KESTRIN_CLI_PATH, argv.data());
        _exit(127);
    }
    bool bSignalled = false;
    int status = 0;
    for (bool bExited = false; !bExited;) {
        bExited = waitpid(pid, &status, WNOHANG) == pid;
        pollfd ready{master, POLLIN, 0};
        while (poll(&ready, 1, bExited ? 0 : 20) > 0) {
            char chunk[4096];
            const ssize_t n = read(master, chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            run.err.append(chunk, static_cast<size_t>(n));
            if (!bSignalled && run.err.find('#') != std::string::npos) {
                run.inheritable = Inheritable(pid);
                for (const int signal : signals) {
                    kill(pid, signal);
                }
                bSignalled = true;
            }
        }
    }
    close(held);
    close(master);
    EXPECT_TRUE(bSignalled) << "the write ended before its bar showed: " << run.err;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct SSignalCase {
    const char* name;
    int signal;
    std::string command; // write or erase
};

class CliInterrupt : public testing::TestWithParam<SSignalCase> {
protected:
    CliInterrupt() {
        WriteBytes(dir.Path("chip.bin"), Bytes(kChipBytes, 3));
        WriteBytes(dir.Path("image.bin"), Bytes(kChipBytes, 7));
    }

    std::vector<std::string> Args(const std::string& command) const {
        std::vector<std::string> args = {"--simulate=" + dir.Path("chip.bin"), "-c", "24C512",
                                         command};
        if (command == "write") {
            args.push_back(dir.Path("image.bin"));
        }
        return args;
    }

    CTempDir dir;
};

TEST_P(CliInterrupt, FinishesThePageSaysWhatTheChipHoldsAndExitsWithTheSignal) {
    const SSignalCase& c = GetParam();
    const SRun run = RunAndSignal(Args(c.command), {c.signal});
    EXPECT_EQ(run.status, 128 + c.signal) << run.err;
    std::smatch found;
    const std::regex message("\nInterrupted: the chip is partly written \\(0x0000-0x([0-9A-F]{4}) "
                             "of 0x0000-0xFFFF\\); write it again\\.\r\n$");
    ASSERT_TRUE(std::regex_search(run.err, found, message)) << run.err;
    const int written = std::stoi(found[1].str(), nullptr, 16) + 1;
    EXPECT_EQ(written % kPageBytes, 0) << written;
    EXPECT_LT(written, kChipBytes);
    // Whole pages of the new bytes, then the chip as it was.
    const std::string image =
        c.command == "erase" ? std::string(kChipBytes, '\xFF') : Bytes(kChipBytes, 7);
    const std::string chip = ReadBytes(dir.Path("chip.bin"));
    EXPECT_EQ(chip.substr(0, static_cast<size_t>(written)),
              image.substr(0, static_cast<size_t>(written)));
    EXPECT_EQ(chip.substr(static_cast<size_t>(written)),
              Bytes(kChipBytes, 3).substr(static_cast<size_t>(written)));
}

INSTANTIATE_TEST_SUITE_P(Signals, CliInterrupt,
                         testing::Values(SSignalCase{"InterruptWrite", SIGINT, "write"},
                                         SSignalCase{"TerminateWrite", SIGTERM, "write"},
                                         SSignalCase{"HangUpErase", SIGHUP, "erase"}),
                         [](const testing::TestParamInfo<SSignalCase>& info) {
                             return std::string(info.param.name);
                         });

// The chip file's lock stays open for the whole write; no program Kestrin
// might start would get it, or any other descriptor.
TEST_F(CliInterrupt, EveryDescriptorHeldDuringAWriteClosesOnExec) {
    const SRun run = RunAndSignal(Args("write"), {SIGINT});
    EXPECT_EQ(run.inheritable, std::vector<std::string>{});
    EXPECT_EQ(run.status, 128 + SIGINT) << run.err;
}

TEST_F(CliInterrupt, SecondSignalEndsTheProgramAtOnce) {
    const SRun run = RunAndSignal(Args("write"), {SIGINT, SIGTERM});
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.err;
    EXPECT_EQ(run.err.find("Interrupted"), std::string::npos) << run.err;
    // Ended before the chip file was saved.
    EXPECT_EQ(ReadBytes(dir.Path("chip.bin")), Bytes(kChipBytes, 3));
}

} // namespace
