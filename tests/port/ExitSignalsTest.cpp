// SPDX-License-Identifier: MIT
#include "port/ExitSignals.h"
#include "files/SafeSave.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Runs `body` in a child that first sets up the program's signal handling;
// `meanwhile` runs in the parent with the child's pid. Returns the child's
// wait status.
int RunChild(const std::function<int()>& body, const std::function<void(pid_t)>& meanwhile = {}) {
    // Nothing is ever written to this pipe. The child closes its ends once its signal handling is
    // set up, and the end of file that follows tells the parent to go on.
    int ready[2];
    if (::pipe(ready) != 0) {
        ADD_FAILURE() << "pipe failed";
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        SetUpExitSignals();
        ::close(ready[0]);
        ::close(ready[1]);
        ::_exit(body());
    }
    // Signals are for the program, not for the moment before it set itself up.
    ::close(ready[1]);
    char none = 0;
    // This sees the end of file only because the parent has closed its own write end too. A read
    // broken off by a signal is repeated; a result of 0 ends the loop.
    while (::read(ready[0], &none, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    if (meanwhile) {
        meanwhile(pid);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // This is the raw wait status, so callers check WIFEXITED before they take the exit code from
    // it.
    return status;
}

TEST(ExitSignalsTest, TerminationSignalsExitWith128PlusTheirNumber) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const int status = RunChild([signal] {
            ::raise(signal);
            // Reached only when the signal did not end the child; the 0 then fails the check of
            // the exit code.
            return 0;
        });
        // A child killed by the signal's default action fails here: it has to exit by itself, with
        // 130 for SIGINT (2), 143 for SIGTERM (15) and 129 for SIGHUP (1).
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << signal << ", status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    }
}

struct SDeferredCase {
    const char* name;
    std::vector<int> signals; // raised one after the other while a chip write runs
    int status;               // the exit status
    std::string after;        // what the write said after them: "k" kept, "-" none, "" ended
};

class DeferredExitSignalsTest : public testing::TestWithParam<SDeferredCase> {};

TEST_P(DeferredExitSignalsTest, FirstSignalWaitsForTheEndOfTheWriteASecondEndsAtOnce) {
    const SDeferredCase& c = GetParam();
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    const int status = RunChild([&c, &said] {
        {
            // A kept signal takes effect when this object goes out of scope, so the return 0 below
            // is reached only when no signal was raised.
            const CDeferredExitSignals write;
            for (const int signal : c.signals) {
                ::raise(signal);
            }
            const char kept = ExitSignalKept() ? 'k' : '-';
            // The byte goes straight into the pipe, with no buffer that an exit at the end of this
            // block could lose.
            static_cast<void>(::write(said[1], &kept, 1));
        }
        return 0;
    });
    ::close(said[1]);
    char text[8] = {};
    // With the child gone and the write end closed, this returns 0 at once if nothing was said,
    // which gives the empty text of the cases with two signals.
    const ssize_t n = ::read(said[0], text, sizeof text);
    ::close(said[0]);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(std::string(text, static_cast<size_t>(std::max<ssize_t>(n, 0))), c.after);
}

// With two different signals the second one's number counts: SIGINT then SIGTERM gives 143, not
// 130.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeferredExitSignalsTest,
    testing::Values(SDeferredCase{"None", {}, 0, "-"},
                    SDeferredCase{"Interrupt", {SIGINT}, 128 + SIGINT, "k"},
                    SDeferredCase{"Hangup", {SIGHUP}, 128 + SIGHUP, "k"},
                    SDeferredCase{"InterruptThenTerminate", {SIGINT, SIGTERM}, 128 + SIGTERM, ""},
                    SDeferredCase{"TerminateTwice", {SIGTERM, SIGTERM}, 128 + SIGTERM, ""}),
    [](const testing::TestParamInfo<SDeferredCase>& info) { return info.param.name; });

TEST(ExitSignalsTest, FileSizeLimitFailsTheSaveInsteadOfKillingTheProgram) {
    CTempDir dir;
    const std::string path = dir.Path("chip.bin");
    const int status = RunChild([&path] {
        // The limit is set in the child, so the test program keeps its own. Writing 1024 bytes
        // passes the 100 allowed, which raises SIGXFSZ; its default action would kill the child
        // before SaveFileSafely could return a message.
        const rlimit limit = {100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string message = SaveFileSafely(path, std::string(1024, 'x'));
        return message.find("raise the file size limit (ulimit -f)") != std::string::npos ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ExitSignalsTest, SignalDuringSavesLeavesACompleteFileAndNoTemporary) {
    // The child saves without pause, so the signals land mostly inside a save.
    CTempDir dir;
    const std::string path = dir.Path("image.bin");
    constexpr size_t kBytes = 256 * 1024;
    // A complete file stands there from the start, so a signal that comes before the first save is
    // done still finds one.
    WriteBytes(path, std::string(kBytes, 'a'));
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int round = 0; round < 30; ++round) {
        const int signal = signals[round % 3];
        const int status = RunChild(
            [&path, round] {
                for (int i = 0;; ++i) {
                    // The letters run from b to u and change with each save, so a file mixed from
                    // two saves would hold two different letters.
                    SaveFileSafely(path,
                                   std::string(kBytes, static_cast<char>('b' + (round + i) % 20)));
                }
                return 0;
            },
            [signal, round](pid_t pid) {
                // Waits of 5 to 11 ms spread the signals over different points of a save.
                std::this_thread::sleep_for(std::chrono::milliseconds(5 + round % 7));
                ::kill(pid, signal);
            });
        ASSERT_TRUE(WIFEXITED(status)) << "round " << round << ", status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        ASSERT_EQ(dir.Names(), std::vector<std::string>{"image.bin"}) << "round " << round;
        const std::string bytes = ReadBytes(path);
        ASSERT_EQ(bytes.size(), kBytes);
        // The size check above makes bytes[0] valid; one byte unlike it means a mixed file.
        EXPECT_EQ(bytes.find_first_not_of(bytes[0]), std::string::npos) << "round " << round;
    }
}

} // namespace
