// SPDX-License-Identifier: MIT
// A termination signal during kestrin-cli's write or erase on the simulated
// chip: the page in progress is finished, the program says what the chip
// holds and exits with 128 + the signal's number; a second signal ends it at once.
#include "ExecCli.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>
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
    std::string out;
    std::string err;
    // The descriptors the program held when the signals went, that a program
    // it started would inherit (without O_CLOEXEC), each with what it is.
    std::vector<std::string> inheritable;
    // The write had ended when the program was caught: no signal was sent.
    bool bLate = false;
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

// When the signals go.
enum class EMoment {
    WriteUnderWay, // the write's bar shows its first '#'
    ChipFileSaved, // the verify is done and the chip file is being saved
};

// Whether the events read from `watch` (inotify) include a name the safe-save
// gives its new file.
bool SaveStarted(int watch) {
    alignas(inotify_event) char events[4096];
    const ssize_t n = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && std::string_view(event->name).starts_with(".kestrin-save-")) {
            return true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    return false;
}

// Runs kestrin-cli with standard error on a terminal, where it draws its
// progress bar, and standard output into `out`; at `moment` sends `signals`
// to it, one right after the other. The program is stopped meanwhile, so what
// it wrote until then says where it is: on a loaded machine it may have gone
// past that moment before this process saw it (then `bLate` and no signal).
SRun RunAndSignal(const std::vector<std::string>& args, const std::vector<int>& signals,
                  EMoment moment, const std::string& out) {
    SRun run;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return run;
    }
    const std::string terminal = ptsname(master);
    // Held open here too, so the terminal never hangs up while the child starts or ends.
    const int held = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The chip file's folder: a save names its new file there before the rename.
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(watch, std::filesystem::path(out).parent_path().c_str(), IN_CREATE);
    const pid_t pid = fork();
    if (pid == 0) {
        const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
        const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(output, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        // Whatever the program holds from 3 up is its own.
        close_range(3, ~0U, 0);
        ExecKestrinCli(args);
    }
    bool bSignalled = false;
    int status = 0;
    char chunk[4096];
    const auto drain = [&] {
        pollfd ready{master, POLLIN, 0};
        for (ssize_t n; poll(&ready, 1, 0) > 0 && (n = read(master, chunk, sizeof chunk)) > 0;) {
            run.err.append(chunk, static_cast<size_t>(n));
        }
    };
    for (bool bExited = false; !bExited;) {
        bExited = waitpid(pid, &status, WNOHANG) == pid;
        pollfd ready[] = {{master, POLLIN, 0}, {watch, POLLIN, 0}};
        if (poll(ready, 2, bExited ? 0 : 20) <= 0) {
            continue;
        }
        bool bMoment = false;
        if ((ready[0].revents & POLLIN) != 0) {
            const ssize_t n = read(master, chunk, sizeof chunk);
            run.err.append(chunk, static_cast<size_t>(std::max<ssize_t>(n, 0)));
            bMoment = moment == EMoment::WriteUnderWay && run.err.find('#') != std::string::npos;
        }
        if ((ready[1].revents & POLLIN) != 0) {
            bMoment = SaveStarted(watch) && moment == EMoment::ChipFileSaved;
        }
        if (bSignalled || !bMoment) {
            continue;
        }
        bSignalled = true;
        kill(pid, SIGSTOP);
        if (waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) {
            run.bLate = bExited = true;
            continue;
        }
        drain();
        // The write's bar full: the write had ended.
        run.bLate = moment == EMoment::WriteUnderWay && run.err.find("100%") != std::string::npos;
        run.inheritable = Inheritable(pid);
        for (const int signal : run.bLate ? std::vector<int>{} : signals) {
            kill(pid, signal);
        }
        kill(pid, SIGCONT);
    }
    drain();
    close(watch);
    close(held);
    close(master);
    EXPECT_TRUE(bSignalled) << "the program ended before the moment came: " << run.err;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadBytes(out);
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
        // Every page, with nothing read before the first.
        std::vector<std::string> args = {"--simulate=" + dir.Path("chip.bin"),
                                         "-c",
                                         "24C512",
                                         "--all-pages",
                                         "--no-backup",
                                         command};
        if (command == "write") {
            args.push_back(dir.Path("image.bin"));
        }
        return args;
    }

    // RunAndSignal on `command`, again from the chip as it was while the
    // signals came too late.
    SRun SignalDuring(const std::string& command, const std::vector<int>& signals,
                      EMoment moment = EMoment::WriteUnderWay) {
        for (int attempt = 1;; ++attempt) {
            WriteBytes(dir.Path("chip.bin"), Bytes(kChipBytes, 3));
            SRun run = RunAndSignal(Args(command), signals, moment, dir.Path("out.txt"));
            if (!run.bLate || attempt == 10) {
                EXPECT_FALSE(run.bLate) << "the program always went past the moment to signal";
                return run;
            }
        }
    }

    CTempDir dir;
};

TEST_P(CliInterrupt, FinishesThePageSaysWhatTheChipHoldsAndExitsWithTheSignal) {
    const SSignalCase& c = GetParam();
    const SRun run = SignalDuring(c.command, {c.signal});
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
    const SRun run = SignalDuring("write", {SIGINT});
    EXPECT_EQ(run.inheritable, std::vector<std::string>{});
    EXPECT_EQ(run.status, 128 + SIGINT) << run.err;
}

// After the verify the write is whole: a signal while the chip file is saved
// still lets the summary say so before the program ends.
TEST_F(CliInterrupt, SignalAfterTheVerifyStillGetsTheSummary) {
    const SRun run = SignalDuring("write", {SIGTERM}, EMoment::ChipFileSaved);
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.err;
    EXPECT_EQ(run.out.rfind("Wrote and verified 65,536 bytes (all from ", 0), 0u) << run.out;
    EXPECT_EQ(ReadBytes(dir.Path("chip.bin")), Bytes(kChipBytes, 7));
}

TEST_F(CliInterrupt, SecondSignalEndsTheProgramAtOnce) {
    const SRun run = SignalDuring("write", {SIGINT, SIGTERM});
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.err;
    EXPECT_EQ(run.err.find("Interrupted"), std::string::npos) << run.err;
    // Ended before the chip file was saved.
    EXPECT_EQ(ReadBytes(dir.Path("chip.bin")), Bytes(kChipBytes, 3));
}

} // namespace
