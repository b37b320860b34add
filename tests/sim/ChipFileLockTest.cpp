// SPDX-License-Identifier: MIT
#include "sim/ChipFileLock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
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
    EXPECT_NE(m_strError.find("cannot be opened"), std::string::npos) << m_strError;
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path("elsewhere")));
}

} // namespace
