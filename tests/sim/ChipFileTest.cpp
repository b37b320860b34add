// SPDX-License-Identifier: MIT
#include "sim/ChipFile.h"
#include "ChipFamily.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Memory_t = std::array<uint8_t, 1024>;

Memory_t Pattern() {
    Memory_t memory;
    for (int i = 0; i < 1024; ++i) {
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
    Memory_t changed = Pattern();
    changed[1023] ^= 0xFF;
    ASSERT_TRUE(SaveChipFile(path, changed, error)) << error;

    Memory_t loaded{};
    EXPECT_EQ(LoadChipFile(path, loaded, error), EChipFileLoad::Loaded);
    EXPECT_EQ(loaded, changed);
    const auto entries = std::distance(std::filesystem::directory_iterator(folder.Root()),
                                       std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1);
}

TEST(ChipFileTest, MissingFileIsAnErasedChipAndIsNotCreatedByLoading) {
    CTempDir folder;
    const std::string path = folder.Path("new.bin");
    Memory_t memory = Pattern();
    std::string error;
    EXPECT_EQ(LoadChipFile(path, memory, error), EChipFileLoad::Missing);
    for (uint8_t b : memory) {
        ASSERT_EQ(b, 0xFF);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

struct SWrongSize {
    size_t nBytes;
    const char* shown; // as the message writes it
};

void PrintTo(const SWrongSize& c, std::ostream* os) {
    *os << c.nBytes << " bytes";
}

class WrongSizeTest : public testing::TestWithParam<SWrongSize> {};

TEST_P(WrongSizeTest, IsRefusedAndNeverOverwritten) {
    CTempDir folder;
    const std::string path = folder.Path("photo.jpg");
    const std::vector<uint8_t> original(GetParam().nBytes, 0x42);
    WriteBytes(path, original);
    Memory_t memory = Pattern();

    std::string loadError;
    EXPECT_EQ(LoadChipFile(path, memory, loadError), EChipFileLoad::Refused);
    EXPECT_EQ(memory, Pattern());
    EXPECT_EQ(loadError, "The chip file " + path + " holds " + GetParam().shown +
                             " bytes, but a chip file for this chip holds exactly 1,024 (its "
                             "whole 8 kbit). Kestrin has not used or changed it. Give the name "
                             "of a chip file of 1,024 bytes, or a new name to start with an "
                             "erased chip.");

    std::string saveError;
    EXPECT_FALSE(SaveChipFile(path, memory, saveError));
    EXPECT_NE(saveError.find(path), std::string::npos) << saveError;
    EXPECT_NE(saveError.find("Kestrin has not overwritten it."), std::string::npos) << saveError;
    EXPECT_EQ(ReadByteVector(path), original);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WrongSizeTest,
                         testing::Values(SWrongSize{0, "0"}, SWrongSize{1, "1"},
                                         SWrongSize{1023, "1,023"}, SWrongSize{1025, "1,025"},
                                         SWrongSize{65536, "65,536"}));

// Every chip's file holds exactly its size; one byte more is refused, with a
// message that gives the chip's size in kbit, as its name does.
class ChipFileSizeTest : public testing::TestWithParam<SFamilyChip> {};

TEST_P(ChipFileSizeTest, HoldsExactlyTheChipsSize) {
    const SFamilyChip& chip = GetParam();
    const size_t size = static_cast<size_t>(chip.geometry.nSize);
    CTempDir folder;
    const std::string path = folder.Path("chip.bin");
    std::vector<uint8_t> memory(size);
    for (size_t i = 0; i < size; ++i) {
        memory[i] = static_cast<uint8_t>(i * 11 + (i >> 8));
    }
    std::string error;
    ASSERT_TRUE(SaveChipFile(path, memory, error)) << error;
    EXPECT_EQ(ReadByteVector(path), memory);
    std::vector<uint8_t> loaded(size);
    EXPECT_EQ(LoadChipFile(path, loaded, error), EChipFileLoad::Loaded) << error;
    EXPECT_EQ(loaded, memory);

    const std::string other = folder.Path("other.bin");
    const std::vector<uint8_t> oneMore(size + 1, 0x42);
    WriteBytes(other, oneMore);
    EXPECT_EQ(LoadChipFile(other, loaded, error), EChipFileLoad::Refused);
    EXPECT_EQ(loaded, memory);
    // The number in the name is the size in kbit, except on the chips past
    // 64 KiB, the 515 and the parts with letters of their own.
    const std::map<std::string, int> kbits = {
        {"24AA02E48", 2},   {"24AA02E64", 2}, {"24AA02UID", 2},  {"24AA025E48", 2},
        {"24AA025E64", 2},  {"24LC515", 512}, {"24C1024", 1024}, {"AT24C1024", 1024},
        {"24LC1025", 1024}, {"24CM01", 1024}, {"24CM02", 2048}};
    const auto listed = kbits.find(chip.name);
    const std::string kbit = std::to_string(
        listed != kbits.end() ? listed->second : std::stoi(std::string(chip.name).substr(3)));
    EXPECT_NE(error.find("(its whole " + kbit + " kbit)"), std::string::npos) << error;
    EXPECT_FALSE(SaveChipFile(other, memory, error));
    EXPECT_EQ(ReadByteVector(other), oneMore);
}

INSTANTIATE_TEST_SUITE_P(Family, ChipFileSizeTest, testing::ValuesIn(kFamily),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChipFileTest, WrongSizeMessageNamesBothSizes) {
    CTempDir folder;
    const std::string path = folder.Path("chip.bin");
    WriteBytes(path, std::vector<uint8_t>(1000, 0x42));
    std::vector<uint8_t> memory(4096);
    std::string error;
    EXPECT_EQ(LoadChipFile(path, memory, error), EChipFileLoad::Refused);
    EXPECT_EQ(error, "The chip file " + path +
                         " holds 1,000 bytes, but a chip file for this chip holds exactly 4,096 "
                         "(its whole 32 kbit). Kestrin has not used or changed it. Give the name "
                         "of a chip file of 4,096 bytes, or a new name to start with an erased "
                         "chip.");
}

TEST(ChipFileTest, FileWithASecondNameIsRefusedOnLoadAndOnSave) {
    CTempDir folder;
    const std::string path = folder.Path("chip.bin");
    WriteBytes(path, std::vector<uint8_t>(1024, 0x42));
    ASSERT_EQ(::link(path.c_str(), folder.Path("other.bin").c_str()), 0);
    Memory_t memory = Pattern();
    std::string error;
    EXPECT_EQ(LoadChipFile(path, memory, error), EChipFileLoad::Refused);
    EXPECT_EQ(memory, Pattern());
    EXPECT_EQ(error, "The chip file " + path +
                         " has 2 names (hard links): another program could use the chip through "
                         "another name at the same time, and saving would leave the other names "
                         "with the old contents. Kestrin has not used or changed it. Give a copy "
                         "of it instead (cp " +
                         path + " COPY.bin), or delete its other names.");
    EXPECT_EQ(CheckChipFile(path, memory.size(), error), EChipFileLoad::Refused);

    // A name added while a program uses the chip: its save keeps both names one file.
    EXPECT_FALSE(SaveChipFile(path, memory, error));
    EXPECT_NE(error.find("has 2 names (hard links)"), std::string::npos) << error;
    EXPECT_NE(error.find("Kestrin has not overwritten it."), std::string::npos) << error;
    EXPECT_EQ(ReadByteVector(path), std::vector<uint8_t>(1024, 0x42));
    EXPECT_EQ(std::filesystem::equivalent(path, folder.Path("other.bin")), true);
}

TEST(ChipFileTest, FolderIsNotAChipFile) {
    CTempDir folder;
    Memory_t memory = Pattern();
    std::string error;
    EXPECT_EQ(LoadChipFile(folder.Root(), memory, error), EChipFileLoad::Refused);
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_FALSE(SaveChipFile(folder.Root(), memory, error));
    EXPECT_TRUE(std::filesystem::is_directory(folder.Root()));
}

TEST(ChipFileTest, MissingFolderIsRefusedOnLoadAndOnSave) {
    CTempDir folder;
    const std::string path = folder.Path("gone/chip.bin");
    Memory_t memory = Pattern();
    std::string error;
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
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(ChipFileTest, LinkStaysALinkAndItsTargetIsSaved) {
    CTempDir folder;
    std::filesystem::create_directory(folder.Path("chips"));
    const std::string target = folder.Path("chips/a.bin");
    std::string error;
    ASSERT_TRUE(SaveChipFile(target, Memory_t{}, error)) << error;
    ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    ASSERT_EQ(::symlink("chips/a.bin", folder.Path("chip.bin").c_str()), 0);

    ASSERT_TRUE(SaveChipFile(folder.Path("chip.bin"), Pattern(), error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("chip.bin")));
    Memory_t loaded{};
    EXPECT_EQ(LoadChipFile(target, loaded, error), EChipFileLoad::Loaded);
    EXPECT_EQ(loaded, Pattern());
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
}

TEST(ChipFileTest, NameAsLongAsTheFolderAllowsIsSaved) {
    CTempDir folder;
    const std::string path = folder.Path(std::string(250, 'c'));
    std::string error;
    ASSERT_TRUE(SaveChipFile(path, Pattern(), error)) << error;
    ASSERT_TRUE(SaveChipFile(path, Memory_t{}, error)) << error;
    EXPECT_EQ(folder.Names(), std::vector<std::string>{std::string(250, 'c')});
}

TEST(ChipFileTest, ReadOnlyChipFileIsRefusedWhenLoaded) {
    CTempDir folder;
    const std::string path = folder.Path("chip.bin");
    std::string error;
    ASSERT_TRUE(SaveChipFile(path, Pattern(), error)) << error;
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(folder.Root().c_str(), 0777), 0);
    // Root may write anything; the check is for the user the file protects.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(3);
        }
        Memory_t memory{};
        std::string message;
        const bool refused = LoadChipFile(path, memory, message) == EChipFileLoad::Refused &&
                             message == "Cannot use the chip file " + path +
                                            ": Permission denied (it is not writable). Kestrin "
                                            "has not used or changed it. Make it writable (chmod "
                                            "u+w), or give another file name.";
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
