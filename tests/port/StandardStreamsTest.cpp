// SPDX-License-Identifier: MIT
#include "port/StandardStreams.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

namespace {

// What is wrong with descriptor `fd` after the program filled the closed
// streams; empty when nothing.
std::string CheckStream(int fd, bool bWasClosed, ino_t before) {
    const std::string name = "descriptor " + std::to_string(fd);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) {
        return name + " is closed. ";
    }
    struct stat info {};
    ::fstat(fd, &info);
    if (!bWasClosed) {
        return info.st_ino == before ? "" : name + " was replaced. ";
    }
    struct stat null {};
    ::stat("/dev/null", &null);
    if (info.st_rdev != null.st_rdev || !S_ISCHR(info.st_mode)) {
        return name + " is not /dev/null. ";
    }
    // Input cannot be read, output cannot be written: either fails with EBADF.
    char byte = 'x';
    errno = 0;
    const ssize_t n = fd == STDIN_FILENO ? ::read(fd, &byte, 1) : ::write(fd, &byte, 1);
    if (n != -1 || errno != EBADF) {
        return name + " can be used (" + std::to_string(n) + "). ";
    }
    return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0 ? name + " closes on exec. " : "";
}

class StandardStreamsTest : public testing::TestWithParam<std::set<int>> {};

TEST_P(StandardStreamsTest, ClosedOnesGetDevNullThatCannotBeUsedAndNoFileTakesTheirPlace) {
    const std::set<int> closed = GetParam();
    const std::string problems = RunInChild([&closed] {
        ino_t before[3] = {};
        // The child's own standard streams, so the test program's stay as they are.
        const int input = ::open("/dev/zero", O_RDONLY);
        const int output = ::open("/dev/null", O_WRONLY);
        ::dup2(input, STDIN_FILENO);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        ::close(input);
        ::close(output);
        for (int fd = 0; fd < 3; ++fd) {
            struct stat info {};
            ::fstat(fd, &info);
            before[fd] = info.st_ino;
            if (closed.count(fd) != 0) {
                ::close(fd);
            }
        }
        if (!FillClosedStandardStreams()) {
            return std::string("FillClosedStandardStreams failed. ");
        }
        std::string text;
        for (int fd = 0; fd < 3; ++fd) {
            text += CheckStream(fd, closed.count(fd) != 0, before[fd]);
        }
        const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (next <= STDERR_FILENO) {
            text += "the next file got descriptor " + std::to_string(next) + ". ";
        }
        return text;
    });
    EXPECT_EQ(problems, "");
}

INSTANTIATE_TEST_SUITE_P(Closed, StandardStreamsTest,
                         testing::Values(std::set<int>{}, std::set<int>{0}, std::set<int>{1},
                                         std::set<int>{2}, std::set<int>{0, 2},
                                         std::set<int>{0, 1, 2}),
                         [](const testing::TestParamInfo<std::set<int>>& info) {
                             std::string name = "None";
                             for (const int fd : info.param) {
                                 name = (name == "None" ? "Fd" : name) + std::to_string(fd);
                             }
                             return name;
                         });

} // namespace
