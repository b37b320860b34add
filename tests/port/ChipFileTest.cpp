// SPDX-License-Identifier: MIT
#include "port/ChipFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

// Saves and loads chip files in temporary folders, then checks both the caller's buffer and what
// is left on disk. The patterned memory built here serves as contents to save and as a known state
// of the buffer before a load. A refused load must leave that buffer as it was, whereas a missing
// file fills it with 0xFF.
CAt24c08::Memory_t Pattern() {
    CAt24c08::Memory_t memory;
    for (int i = 0; i < CAt24c08::kSize; ++i) {
        // The second term makes the 256-byte blocks differ at equal offsets: index 0 gives 0x00,
        // index 256 gives 0x100 ^ 0x55, cut to 0x55. A block stored in the wrong place therefore
        // shows.
        memory[i] = static_cast<uint8_t>(i ^ (i >> 8) * 0x55);
    }
    return memory;
}

TEST(ChipFileTest, SavedChipLoadsBackAndLeavesNoTemporaryFile) {
    CTempDir folder;
    const std::string path = folder.Path("chip.bin");
    std::string error;
    ASSERT_TRUE(SaveChipFile(path, Pattern(), error)) << error;
    // Saving over an existing chip file replaces it.
    CAt24c08::Memory_t changed = Pattern();
    // The last byte goes from 0x00 (0x3FF ^ 0xFF, cut to 8 bits) to 0xFF, so loading the first
    // save's contents would fail the comparison.
    changed[1023] ^= 0xFF;
    ASSERT_TRUE(SaveChipFile(path, changed, error)) << error;

    CAt24c08::Memory_t loaded{};
    EXPECT_EQ(LoadChipFile(path, loaded, error), EChipFileLoad::Loaded);
    EXPECT_EQ(loaded, changed);
    const auto entries = std::distance(std::filesystem::directory_iterator(folder.Root()),
                                       std::filesystem::directory_iterator());
    // A temporary file left by either save would make this 2.
    EXPECT_EQ(entries, 1);
}

TEST(ChipFileTest, MissingFileIsAnErasedChipAndIsNotCreatedByLoading) {
    CTempDir folder;
    const std::string path = folder.Path("new.bin");
    // Starting from the pattern proves that the 0xFF bytes come from the load.
    CAt24c08::Memory_t memory = Pattern();
    std::string error;
    EXPECT_EQ(LoadChipFile(path, memory, error), EChipFileLoad::Missing);
    for (uint8_t b : memory) {
        ASSERT_EQ(b, 0xFF);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

class WrongSizeTest : public testing::TestWithParam<size_t> {};

TEST_P(WrongSizeTest, IsRefusedAndNeverOverwritten) {
    CTempDir folder;
    const std::string path = folder.Path("photo.jpg");
    const std::vector<uint8_t> original(GetParam(), 0x42);
    WriteBytes(path, original);
    CAt24c08::Memory_t memory = Pattern();

    std::string loadError;
    EXPECT_EQ(LoadChipFile(path, memory, loadError), EChipFileLoad::Refused);
    EXPECT_EQ(memory, Pattern());
    EXPECT_NE(loadError.find(path), std::string::npos) << loadError;
    const std::string size = std::to_string(GetParam());
    // The leading space makes the number match whole: "1 bytes" alone would also be found in "1021
    // bytes".
    EXPECT_NE(loadError.find(" " + size + " bytes"), std::string::npos) << loadError;

    std::string saveError;
    EXPECT_FALSE(SaveChipFile(path, memory, saveError));
    EXPECT_NE(saveError.find(path), std::string::npos) << saveError;
    EXPECT_EQ(ReadByteVector(path), original);
}

// An existing file of 0 bytes is refused, unlike a missing one; 1023 and 1025 miss the right size
// by one byte on either side.
INSTANTIATE_TEST_SUITE_P(Sizes, WrongSizeTest, testing::Values(0, 1, 1023, 1025, 65536));

TEST(ChipFileTest, FolderIsNotAChipFile) {
    CTempDir folder;
    CAt24c08::Memory_t memory = Pattern();
    std::string error;
    EXPECT_EQ(LoadChipFile(folder.Root(), memory, error), EChipFileLoad::Refused);
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_FALSE(SaveChipFile(folder.Root(), memory, error));
    EXPECT_TRUE(std::filesystem::is_directory(folder.Root()));
}

TEST(ChipFileTest, MissingFolderIsRefusedOnLoadAndOnSave) {
    CTempDir folder;
    const std::string path = folder.Path("gone/chip.bin");
    CAt24c08::Memory_t memory = Pattern();
    std::string error;
    // Only the file itself may be missing; without its folder the load is refused, not taken for
    // an erased chip.
    EXPECT_EQ(LoadChipFile(path, memory, error), EChipFileLoad::Refused);
    EXPECT_EQ(memory, Pattern());
    EXPECT_NE(error.find(folder.Path("gone") + " does not exist"), std::string::npos) << error;
    EXPECT_FALSE(SaveChipFile(path, Pattern(), error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

TEST(ChipFileTest, SaveKeepsTheFilesPermissions) {
    CTempDir folder;
    const std::string path = folder.Path("chip.bin");
    std::string error;
    ASSERT_TRUE(SaveChipFile(path, Pattern(), error)) << error;
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(SaveChipFile(path, Pattern(), error)) << error;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

} // namespace
