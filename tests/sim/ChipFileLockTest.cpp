// SPDX-License-Identifier: MIT
#include "sim/ChipFileLock.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kBusy = "is busy: another Kestrin program";

// A chip file name as long as a folder allows: no room for a lock file named after it.
std::string LongName(char fill) {
    std::string name(NAME_MAX, fill);
    name.replace(name.size() - 4, 4, ".bin");
    return name;
}

class ChipFileLockTest : public testing::Test {
protected:
    std::unique_ptr<CChipFileLock> Acquire(const std::string& path) {
        m_strError.clear();
        return CChipFileLock::Acquire(path, m_strError);
    }
    bool SaysBusy() const { return m_strError.find(kBusy) != std::string::npos; }

    CTempDir m_dir;
    std::string m_strError;
};

TEST_F(ChipFileLockTest, SecondHolderIsToldTheFileIsBusyUntilTheFirstLetsGo) {
    WriteBytes(m_dir.Path("chip.bin"), std::string(1024, '\xFF'));
    auto first = Acquire(m_dir.Path("chip.bin"));
    ASSERT_NE(first, nullptr) << m_strError;
    EXPECT_EQ(first->Path(), m_dir.Path(".chip.bin.lock"));

    EXPECT_EQ(Acquire(m_dir.Path("chip.bin")), nullptr);
    EXPECT_EQ(m_strError, "The chip file " + m_dir.Path("chip.bin") +
                              " is busy: another Kestrin program (a window or kestrin-cli) is "
                              "using it. Close that program first, or give another file name.");
    first.reset();
    EXPECT_NE(Acquire(m_dir.Path("chip.bin")), nullptr) << m_strError;
}

TEST_F(ChipFileLockTest, SameFileThroughALinkOrARelativePathIsTheSameLock) {
    std::filesystem::create_directory(m_dir.Path("real"));
    WriteBytes(m_dir.Path("real/chip.bin"), std::string(1024, '\xFF'));
    ASSERT_EQ(::symlink("real/chip.bin", m_dir.Path("link.bin").c_str()), 0);
    const auto held = Acquire(m_dir.Path("link.bin"));
    ASSERT_NE(held, nullptr) << m_strError;
    EXPECT_EQ(held->Path(), m_dir.Path("real/.chip.bin.lock"));

    EXPECT_EQ(Acquire(m_dir.Path("real/chip.bin")), nullptr);
    EXPECT_TRUE(SaysBusy()) << m_strError;
    const std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.Path("real"));
    const auto relative = Acquire("chip.bin");
    std::filesystem::current_path(previous);
    EXPECT_EQ(relative, nullptr);
    EXPECT_TRUE(SaysBusy()) << m_strError;
}

TEST_F(ChipFileLockTest, ChipFileNotMadeYetIsLockedWithoutBeingCreated) {
    const auto held = Acquire(m_dir.Path("new.bin"));
    ASSERT_NE(held, nullptr) << m_strError;
    EXPECT_EQ(Acquire(m_dir.Path("new.bin")), nullptr);
    EXPECT_TRUE(SaysBusy()) << m_strError;
    EXPECT_EQ(m_dir.Names(), std::vector<std::string>{".new.bin.lock"});
}

TEST_F(ChipFileLockTest, NameTooLongToExtendGetsAShortLockName) {
    const std::string name = LongName('c');
    const auto held = Acquire(m_dir.Path(name));
    ASSERT_NE(held, nullptr) << m_strError;
    EXPECT_EQ(Acquire(m_dir.Path(name)), nullptr);
    EXPECT_TRUE(SaysBusy()) << m_strError;
    // Another long name does not share the lock.
    EXPECT_NE(Acquire(m_dir.Path(LongName('d'))), nullptr) << m_strError;
}

TEST_F(ChipFileLockTest, LinkPlantedAsTheLockFileIsNotFollowed) {
    ASSERT_EQ(::symlink("elsewhere", m_dir.Path(".chip.bin.lock").c_str()), 0);
    EXPECT_EQ(Acquire(m_dir.Path("chip.bin")), nullptr);
    EXPECT_EQ(m_strError, "Cannot use the chip file " + m_dir.Path("chip.bin") +
                              ": cannot open .chip.bin.lock: it is a symbolic link. Kestrin keeps "
                              "this lock file beside the chip file so that one program at a time "
                              "uses the chip, and has not used or changed it. Remove the link, or "
                              "give a chip file in another folder.");
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path("elsewhere")));
}

// A folder and its lock file as an ordinary user meets them: another user's,
// or made read-only. `result`: which file holds the lock Acquire took for that
// user ("locked chip file", "locked lock file"), or how its error goes on
// after the chip file's name.
struct SLockPlace {
    const char* name;
    bool bFolderWritable;
    bool bChipFile;
    int nLockFileMode; // -1: no lock file
    const char* result;
};

void PrintTo(const SLockPlace& c, std::ostream* os) {
    *os << c.name;
}

class LockPlaceTest : public testing::TestWithParam<SLockPlace> {
protected:
    // Runs Acquire in a child process as an ordinary user, for whom
    // permissions count (root ignores them), and returns what it gave.
    static std::string AcquireAsUser(const std::string& chipFile) {
        return RunInChild([&]() -> std::string {
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                return "cannot become user nobody";
            }
            std::string error;
            const auto lock = CChipFileLock::Acquire(chipFile, error);
            return lock ? "locked " + lock->Path() : error;
        });
    }

    CTempDir m_dir;
};

TEST_P(LockPlaceTest, LockIsTakenOrTheLockFileAndItsReasonAreNamed) {
    const SLockPlace& place = GetParam();
    const std::string folder = m_dir.Path("chips");
    const std::string chipFile = folder + "/cx.bin";
    const std::string lockFile = folder + "/.cx.bin.lock";
    std::filesystem::create_directory(folder);
    if (place.bChipFile) {
        WriteBytes(chipFile, std::string(1024, '\xFF'));
    }
    if (place.nLockFileMode >= 0) {
        WriteBytes(lockFile, "");
        ASSERT_EQ(::chmod(lockFile.c_str(), static_cast<mode_t>(place.nLockFileMode)), 0);
    }
    ASSERT_EQ(::chmod(m_dir.Root().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), place.bFolderWritable ? 0777 : 0555), 0);
    const std::string result = AcquireAsUser(chipFile);
    ::chmod(folder.c_str(), 0755);

    std::string expected = place.result;
    if (expected == "locked chip file" || expected == "locked lock file") {
        expected = "locked " + (expected == "locked chip file" ? chipFile : lockFile);
        EXPECT_EQ(result, expected);
    } else {
        EXPECT_EQ(result.rfind("Cannot use the chip file " + chipFile + ": " + expected, 0), 0u)
            << result;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, LockPlaceTest,
    testing::Values(
        SLockPlace{"NewChipFileInAReadOnlyFolder", false, false, -1,
                   "cannot create .cx.bin.lock: Permission denied. Kestrin keeps this lock file "
                   "beside the chip file so that one program at a time uses the chip, and has not "
                   "used or changed it. Make "},
        SLockPlace{"LockFileThatMayNotBeOpened", true, true, 0,
                   "cannot open .cx.bin.lock: "
                   "Permission denied."},
        SLockPlace{"ReadOnlyLockFile", false, true, 0444, "locked lock file"},
        // Saves in such a folder overwrite the chip file in place, so it holds the lock.
        SLockPlace{"ChipFileInAReadOnlyFolder", false, true, -1, "locked chip file"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
