// SPDX-License-Identifier: MIT
#include "files/Backups.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// 2026-12-17 10:42:05 UTC.
constexpr std::time_t kTime = 1'797'504'125;

TEST(BackupsTest, NamesSayTimeChipAndPort) {
    struct SCase {
        int serial;
        const char* port;
        const char* name;
    };
    const SCase cases[] = {
        {1, "i2c-1", "2026-12-17T10-42-05Z_24C256_i2c-1.bin"},
        {2, "i2c-1", "2026-12-17T10-42-05Z-2_24C256_i2c-1.bin"},
        {12, "parport0", "2026-12-17T10-42-05Z-12_24C256_parport0.bin"},
        // The separator and a folder's slash never reach the name.
        {1, "my_bus/x", "2026-12-17T10-42-05Z_24C256_my-bus-x.bin"},
    };
    for (const SCase& c : cases) {
        const std::string name = BackupFileName(kTime, "24C256", c.port, c.serial);
        EXPECT_EQ(name, c.name);
        const std::optional<SBackupName> parsed = ParseBackupName(name);
        ASSERT_TRUE(parsed) << name;
        EXPECT_EQ(parsed->strTime, "2026-12-17T10-42-05Z");
        EXPECT_EQ(parsed->nSerial, c.serial);
        EXPECT_EQ(parsed->strChip, "24C256");
        EXPECT_EQ(BackupTimeText(*parsed), "2026-12-17 10:42:05");
    }
}

TEST(BackupsTest, NamesThatAreNotOursAreNotParsed) {
    for (const char* name : {
             "notes.bin",
             "2026-12-17T10-42-05Z_24C256_i2c-1.hex",
             "2026-12-17T10-42-05Z_24C256_i2c-1.bin~",
             "2026-12-17T10-42-05Z_24C256.bin",
             "2026-12-17T10-42-05Z_24C256_i2c_1.bin",
             "2026-12-17T10-42-05Z__i2c-1.bin",
             "2026-12-17T10-42-05Z_24C256_.bin",
             "2026-12-17T10:42:05Z_24C256_i2c-1.bin",
             "2026-12-17T10-42-05_24C256_i2c-1.bin",
             "2026-12-17T10-42-05Z-1_24C256_i2c-1.bin",
             "2026-12-17T10-42-05Z-02_24C256_i2c-1.bin",
             "2026-12-17T10-42-05Z2_24C256_i2c-1.bin",
             "2026-12-17T10-42-05Z_24 C256_i2c-1.bin",
             ".2026-12-17T10-42-05Z_24C256_i2c-1.bin",
         }) {
        EXPECT_FALSE(ParseBackupName(name)) << name;
    }
}

TEST(BackupsTest, OnlyTheOldestOfTheSameChipAndPortPastTheKeptOnesAreRemoved) {
    std::vector<std::string> names = {"notes.txt", "2026-01-01T00-00-00Z_24C256_i2c-2.bin",
                                      "2026-01-01T00-00-00Z_24C08_i2c-1.bin",
                                      "2026-01-01T00-00-00Z-x_24C256_i2c-1.bin"};
    for (int i = 0; i < 4; ++i) {
        names.push_back(BackupFileName(kTime + i / 2, "24C256", "i2c-1", 1 + i % 2));
    }
    // Newest first: +1 s -2, +1 s, then -2 and the first of the same second.
    EXPECT_EQ(BackupsToRemove(names, "24C256", "i2c-1", 2),
              (std::vector<std::string>{"2026-12-17T10-42-05Z-2_24C256_i2c-1.bin",
                                        "2026-12-17T10-42-05Z_24C256_i2c-1.bin"}));
    EXPECT_TRUE(BackupsToRemove(names, "24C256", "i2c-1", 4).empty());
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(BackupsTest, SaveCreatesItsFoldersPrivateAndNumbersASecondBackupInTheSameSecond) {
    const CTempDir dir;
    const std::string folder = dir.Path("state/kestrin/backups");
    const SBackupSaved first = SaveBackup(folder, "24C08", "parport0", "old bytes", kTime);
    ASSERT_EQ(first.strMessage, "");
    EXPECT_EQ(first.strPath, folder + "/2026-12-17T10-42-05Z_24C08_parport0.bin");
    EXPECT_EQ(ReadBytes(first.strPath), "old bytes");
    for (const char* made : {"state", "state/kestrin", "state/kestrin/backups"}) {
        EXPECT_EQ(ModeOf(dir.Path(made)), 0700u) << made;
    }
    const SBackupSaved second = SaveBackup(folder, "24C08", "parport0", "newer", kTime);
    ASSERT_EQ(second.strMessage, "");
    EXPECT_EQ(second.strPath, folder + "/2026-12-17T10-42-05Z-2_24C08_parport0.bin");
    EXPECT_EQ(ReadBytes(first.strPath), "old bytes");
    EXPECT_TRUE(second.notes.empty());

    std::vector<SBackupFile> files;
    std::string error;
    ASSERT_TRUE(ListBackups(folder, files, error)) << error;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].strPath, second.strPath);
    EXPECT_EQ(files[0].nSize, 5);
    EXPECT_EQ(files[1].strPath, first.strPath);
}

// 50 backups are kept for each chip and port; a link with our name, what it
// points to and files of other names are never touched.
TEST(BackupsTest, SaveRemovesTheOldestPastFiftyAndTouchesNothingElse) {
    const CTempDir dir;
    const std::string folder = dir.Path("backups");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    for (int i = 0; i < kBackupsKept; ++i) {
        WriteBytes(folder + "/" + BackupFileName(kTime - 1000 + i, "24C08", "i2c-1"), "x");
    }
    WriteBytes(folder + "/" + BackupFileName(kTime - 1000, "24C08", "i2c-2"), "other port");
    WriteBytes(folder + "/notes.txt", "mine");
    WriteBytes(dir.Path("elsewhere.bin"), "not a backup");
    const std::string link = folder + "/" + BackupFileName(kTime - 2000, "24C08", "i2c-1");
    ASSERT_EQ(::symlink(dir.Path("elsewhere.bin").c_str(), link.c_str()), 0);

    const SBackupSaved saved = SaveBackup(folder, "24C08", "i2c-1", "new", kTime);
    ASSERT_EQ(saved.strMessage, "");
    const std::string oldest = BackupFileName(kTime - 1000, "24C08", "i2c-1");
    EXPECT_EQ(saved.notes, std::vector<std::string>{"Removed the oldest backup " + oldest +
                                                    " (50 are kept for each chip and port)."});
    struct stat info {};
    EXPECT_NE(::lstat((folder + "/" + oldest).c_str(), &info), 0);
    EXPECT_EQ(ReadBytes(dir.Path("elsewhere.bin")), "not a backup");
    EXPECT_EQ(ReadBytes(folder + "/notes.txt"), "mine");
    EXPECT_EQ(::lstat(link.c_str(), &info), 0);

    std::vector<SBackupFile> files;
    std::string error;
    ASSERT_TRUE(ListBackups(folder, files, error)) << error;
    // 50 of this port, 1 of the other; the link is no backup.
    EXPECT_EQ(files.size(), 51u);
    EXPECT_EQ(files.front().strPath, saved.strPath);
}

// A clock that went back (a board without a battery-backed clock) names the
// new backup older than the kept ones: it stays, and the oldest of them goes.
TEST(BackupsTest, TheBackupJustMadeIsNeverTheOneRemoved) {
    const CTempDir dir;
    const std::string folder = dir.Path("backups");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    for (int i = 0; i < kBackupsKept; ++i) {
        WriteBytes(folder + "/" + BackupFileName(kTime + 1000 + i, "24C08", "i2c-1"), "x");
    }
    const SBackupSaved saved = SaveBackup(folder, "24C08", "i2c-1", "new", kTime);
    ASSERT_EQ(saved.strMessage, "");
    EXPECT_EQ(ReadBytes(saved.strPath), "new");
    const std::string oldest = BackupFileName(kTime + 1000, "24C08", "i2c-1");
    EXPECT_EQ(saved.notes, std::vector<std::string>{"Removed the oldest backup " + oldest +
                                                    " (50 are kept for each chip and port)."});
}

// A name already taken, by a file or a link, is passed over and left alone.
TEST(BackupsTest, ANameAlreadyTakenIsPassedOver) {
    const CTempDir dir;
    const std::string folder = dir.Path("backups");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    WriteBytes(dir.Path("target"), "someone's file");
    ASSERT_EQ(::symlink(dir.Path("target").c_str(),
                        (folder + "/" + BackupFileName(kTime, "24C08", "i2c-1")).c_str()),
              0);
    const SBackupSaved saved = SaveBackup(folder, "24C08", "i2c-1", "new", kTime);
    ASSERT_EQ(saved.strMessage, "");
    EXPECT_EQ(saved.strPath, folder + "/" + BackupFileName(kTime, "24C08", "i2c-1", 2));
    EXPECT_EQ(ReadBytes(dir.Path("target")), "someone's file");
    EXPECT_EQ(ModeOf(saved.strPath), 0600u);
}

// Another user could replace or remove a backup in a folder others may
// write in, or one a link leads to: Kestrin keeps none there.
TEST(BackupsTest, AFolderOthersMayWriteInOrALinkIsRefused) {
    const CTempDir dir;
    ASSERT_EQ(::mkdir(dir.Path("shared").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(dir.Path("shared").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(dir.Path("private").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(dir.Path("private").c_str(), dir.Path("link").c_str()), 0);
    for (const char* name : {"shared", "link"}) {
        SCOPED_TRACE(name);
        const SBackupSaved saved = SaveBackup(dir.Path(name), "24C08", "i2c-1", "old", kTime);
        EXPECT_EQ(saved.strPath, "");
        EXPECT_NE(saved.strMessage.find("so Kestrin keeps no backup there"), std::string::npos)
            << saved.strMessage;
    }
    std::vector<SBackupFile> files;
    std::string error;
    ASSERT_TRUE(ListBackups(dir.Path("private"), files, error)) << error;
    EXPECT_TRUE(files.empty());
}

TEST(BackupsTest, AFolderThatCannotBeMadeStopsTheSaveWithTheReason) {
    const CTempDir dir;
    WriteBytes(dir.Path("state"), "a file in the way");
    const SBackupSaved saved =
        SaveBackup(dir.Path("state/kestrin/backups"), "24C08", "i2c-1", "old", kTime);
    EXPECT_EQ(saved.strPath, "");
    EXPECT_EQ(saved.strMessage, "Cannot create the backups folder " + dir.Path("state/kestrin") +
                                    ": Not a directory.");
}

TEST(BackupsTest, AFolderThatDoesNotExistHoldsNoBackups) {
    const CTempDir dir;
    std::vector<SBackupFile> files;
    std::string error;
    EXPECT_TRUE(ListBackups(dir.Path("none"), files, error));
    EXPECT_TRUE(files.empty());
}

} // namespace
