// SPDX-License-Identifier: MIT
#include "files/Backups.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/WatchedSaveCalls.h"

#include <gtest/gtest.h>

#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// 2026-12-17 10:42:05 UTC.
constexpr std::time_t kTime = 1'797'504'125;

// The name of a backup of the 24C08 on i2c-1 made at `time`: numbered, or
// with `serial` as the first backups' names were.
std::string Name(std::time_t time, long long number, int serial = 1, const char* port = "i2c-1") {
    return BackupFileName({BackupTimeStamp(time), serial, number, "24C08", port});
}

TEST(BackupsTest, NamesSayTimeNumberChipAndPort) {
    struct SCase {
        long long number;
        int serial;
        const char* port;
        const char* name;
    };
    const SCase cases[] = {
        {12, 1, "i2c-1", "2026-12-17T10-42-05Z_n12_24C256_i2c-1.bin"},
        {1, 1, "parport0", "2026-12-17T10-42-05Z_n1_24C256_parport0.bin"},
        // The first backups' names, without a number, still parse.
        {0, 1, "i2c-1", "2026-12-17T10-42-05Z_24C256_i2c-1.bin"},
        {0, 2, "i2c-1", "2026-12-17T10-42-05Z-2_24C256_i2c-1.bin"},
        {0, 12, "parport0", "2026-12-17T10-42-05Z-12_24C256_parport0.bin"},
        // The separator and a folder's slash never reach the name.
        {3, 1, "my_bus/x", "2026-12-17T10-42-05Z_n3_24C256_my-bus-x.bin"},
    };
    for (const SCase& c : cases) {
        const std::string name =
            BackupFileName({BackupTimeStamp(kTime), c.serial, c.number, "24C256", c.port});
        EXPECT_EQ(name, c.name);
        const std::optional<SBackupName> parsed = ParseBackupName(name);
        ASSERT_TRUE(parsed) << name;
        EXPECT_EQ(parsed->strTime, "2026-12-17T10-42-05Z");
        EXPECT_EQ(parsed->nNumber, c.number);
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
             "2026-12-17T10-42-05Z_24C256_i2c_1_2.bin",
             "2026-12-17T10-42-05Z__i2c-1.bin",
             "2026-12-17T10-42-05Z_24C256_.bin",
             "2026-12-17T10:42:05Z_24C256_i2c-1.bin",
             "2026-12-17T10-42-05_24C256_i2c-1.bin",
             "2026-12-17T10-42-05Z-1_24C256_i2c-1.bin",
             "2026-12-17T10-42-05Z-02_24C256_i2c-1.bin",
             "2026-12-17T10-42-05Z2_24C256_i2c-1.bin",
             "2026-12-17T10-42-05Z_24 C256_i2c-1.bin",
             ".2026-12-17T10-42-05Z_24C256_i2c-1.bin",
             // A number is n and digits, never 0, and never beside a serial.
             "2026-12-17T10-42-05Z_n0_24C256_i2c-1.bin",
             "2026-12-17T10-42-05Z_n01_24C256_i2c-1.bin",
             "2026-12-17T10-42-05Z_12_24C256_i2c-1.bin",
             "2026-12-17T10-42-05Z_n_24C256_i2c-1.bin",
             "2026-12-17T10-42-05Z_n1x_24C256_i2c-1.bin",
             "2026-12-17T10-42-05Z-2_n3_24C256_i2c-1.bin",
             "2026-12-17T10-42-05Z_n1234567890123456789_24C256_i2c-1.bin",
         }) {
        EXPECT_FALSE(ParseBackupName(name)) << name;
    }
}

TEST(BackupsTest, OnlyTheOldestOfTheSameChipAndPortPastTheKeptOnesAreRemoved) {
    // A number makes a backup newer than every one without, whatever the
    // times say; among those, the time and then the serial decide.
    const std::vector<std::string> names = {
        "notes.txt",
        Name(kTime - 5000, 0, 1, "i2c-2"),
        "2026-01-01T00-00-00Z-x_24C08_i2c-1.bin",
        Name(kTime - 100, 2),
        Name(kTime - 200, 1),
        Name(kTime + 1, 0, 2),
        Name(kTime + 1, 0),
        Name(kTime, 0, 3),
    };
    EXPECT_EQ(BackupsToRemove(names, "24C08", "i2c-1", 3),
              (std::vector<std::string>{Name(kTime + 1, 0), Name(kTime, 0, 3)}));
    EXPECT_TRUE(BackupsToRemove(names, "24C08", "i2c-1", 5).empty());
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(BackupsTest, SaveCreatesItsFoldersPrivateAndNumbersEachBackup) {
    const CTempDir dir;
    const std::string folder = dir.Path("state/kestrin/backups");
    const SBackupSaved first = SaveBackup(folder, "24C08", "parport0", "old bytes", kTime);
    ASSERT_EQ(first.strMessage, "");
    EXPECT_EQ(first.strPath, folder + "/2026-12-17T10-42-05Z_n1_24C08_parport0.bin");
    EXPECT_EQ(ReadBytes(first.strPath), "old bytes");
    EXPECT_EQ(ModeOf(first.strPath), 0600u);
    for (const char* made : {"state", "state/kestrin", "state/kestrin/backups"}) {
        EXPECT_EQ(ModeOf(dir.Path(made)), 0700u) << made;
    }
    // The same second, and another chip's backup between: each takes the next number.
    ASSERT_EQ(SaveBackup(folder, "24C256", "i2c-1", "other", kTime).strMessage, "");
    const SBackupSaved second = SaveBackup(folder, "24C08", "parport0", "newer", kTime);
    ASSERT_EQ(second.strMessage, "");
    EXPECT_EQ(second.strPath, folder + "/2026-12-17T10-42-05Z_n3_24C08_parport0.bin");
    EXPECT_EQ(ReadBytes(first.strPath), "old bytes");
    EXPECT_TRUE(second.notes.empty());

    std::vector<SBackupFile> files;
    std::string error;
    ASSERT_TRUE(ListBackups(folder, files, error)) << error;
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].strPath, second.strPath);
    EXPECT_EQ(files[0].nSize, 5);
    EXPECT_EQ(files[2].strPath, first.strPath);
}

// 50 backups are kept for each chip and port, those without a number among
// them; a link with our name, what it points to and files of other names are
// never touched.
TEST(BackupsTest, SaveRemovesTheOldestPastFiftyAndTouchesNothingElse) {
    const CTempDir dir;
    const std::string folder = dir.Path("backups");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    for (int i = 0; i < kBackupsKept; ++i) {
        WriteBytes(folder + "/" + Name(kTime - 1000 + i, 0), "x");
    }
    WriteBytes(folder + "/" + Name(kTime - 1000, 0, 1, "i2c-2"), "other port");
    WriteBytes(folder + "/notes.txt", "mine");
    WriteBytes(dir.Path("elsewhere.bin"), "not a backup");
    const std::string link = folder + "/" + Name(kTime - 2000, 0);
    ASSERT_EQ(::symlink(dir.Path("elsewhere.bin").c_str(), link.c_str()), 0);

    const SBackupSaved saved = SaveBackup(folder, "24C08", "i2c-1", "new", kTime);
    ASSERT_EQ(saved.strMessage, "");
    const std::string oldest = Name(kTime - 1000, 0);
    EXPECT_EQ(saved.notes, std::vector<std::string>{"Removed the oldest backup " + oldest +
                                                    " (50 are kept for each chip and port)."});
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + oldest));
    EXPECT_EQ(ReadBytes(dir.Path("elsewhere.bin")), "not a backup");
    EXPECT_EQ(ReadBytes(folder + "/notes.txt"), "mine");
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    std::vector<SBackupFile> files;
    std::string error;
    ASSERT_TRUE(ListBackups(folder, files, error)) << error;
    // 50 of this port, 1 of the other; the link is no backup.
    EXPECT_EQ(files.size(), 51u);
    EXPECT_EQ(files.front().strPath, saved.strPath);
}

struct SClockCase {
    const char* name;
    std::vector<std::string> before;  // the 50 backups of the 24C08 on i2c-1 in the folder
    std::vector<std::string> removed; // by two backups made at kTime, in order
};

std::vector<std::string> Names(int from, int to, const std::function<std::string(int)>& name) {
    std::vector<std::string> names;
    for (int i = from; i < to; ++i) {
        names.push_back(name(i));
    }
    return names;
}

class BackupClockTest : public testing::TestWithParam<SClockCase> {};

// The 50 kept are the 50 made last, whatever the clock said when each was
// made: two backups in a row both stay, and the two oldest go.
TEST_P(BackupClockTest, TheFiftyKeptAreTheFiftyMadeLast) {
    const SClockCase& c = GetParam();
    const CTempDir dir;
    const std::string folder = dir.Path("backups");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    for (const std::string& name : c.before) {
        WriteBytes(folder + "/" + name, "old");
    }
    std::vector<std::string> removed;
    for (const char* bytes : {"first", "second"}) {
        const SBackupSaved saved = SaveBackup(folder, "24C08", "i2c-1", bytes, kTime);
        ASSERT_EQ(saved.strMessage, "");
        ASSERT_EQ(saved.notes.size(), 1u);
        removed.push_back(saved.notes[0].substr(std::string("Removed the oldest backup ").size(),
                                                saved.notes[0].find(" (") - 26));
    }
    EXPECT_EQ(removed, c.removed);
    std::vector<SBackupFile> files;
    std::string error;
    ASSERT_TRUE(ListBackups(folder, files, error)) << error;
    ASSERT_EQ(files.size(), 50u);
    EXPECT_EQ(ReadBytes(files[0].strPath), "second");
    EXPECT_EQ(ReadBytes(files[1].strPath), "first");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupClockTest,
    testing::Values(
        // A clock that ran ahead, then was set right.
        SClockCase{"MadeWhenTheClockRanAhead",
                   Names(0, 50, [](int i) { return Name(kTime + 1000 + i, 0); }),
                   {Name(kTime + 1000, 0), Name(kTime + 1001, 0)}},
        SClockCase{"NumberedWhenTheClockRanAhead",
                   Names(1, 51, [](int i) { return Name(kTime + 1000 + i, i); }),
                   {Name(kTime + 1001, 1), Name(kTime + 1002, 2)}},
        // The first name of this second is free again, the later ones are taken.
        SClockCase{"LaterSerialsOfTheSameSecond",
                   Names(2, 52, [](int i) { return Name(kTime, 0, i); }),
                   {Name(kTime, 0, 2), Name(kTime, 0, 3)}}),
    [](const testing::TestParamInfo<SClockCase>& info) { return info.param.name; });

// Another program's backup takes the number this one chose, and removes the
// old backup this one would remove, while this one is being saved: this one
// takes the next number, and says nothing of the backup already gone.
TEST(BackupsTest, AnotherProgramsBackupMeanwhileTakesNothingFromThisOne) {
    const CTempDir dir;
    const std::string folder = dir.Path("backups");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    for (int i = 1; i <= kBackupsKept; ++i) {
        WriteBytes(folder + "/" + Name(kTime - 1000 + i, i), "old");
    }
    CWatchedCalls calls;
    bool bOther = false;
    calls.before = [&](const std::string& call) {
        if (call == "write" && !bOther) {
            bOther = true;
            const SBackupSaved other = SaveBackup(folder, "24C08", "i2c-1", "other", kTime);
            EXPECT_EQ(other.strPath, folder + "/" + Name(kTime, 51));
            EXPECT_EQ(other.notes.size(), 1u);
        }
    };
    const SBackupSaved saved = SaveBackup(folder, "24C08", "i2c-1", "this", kTime, calls);
    ASSERT_EQ(saved.strMessage, "");
    EXPECT_EQ(saved.strPath, folder + "/" + Name(kTime, 52));
    EXPECT_EQ(ReadBytes(saved.strPath), "this");
    EXPECT_EQ(saved.notes,
              std::vector<std::string>{"Removed the oldest backup " + Name(kTime - 998, 2) +
                                       " (50 are kept for each chip and port)."});

    // The old backup to remove is gone when this one comes to it.
    CWatchedCalls racing;
    racing.before = [&](const std::string& call) {
        if (call.starts_with("unlink ")) {
            std::filesystem::remove(folder + "/" + call.substr(7));
        }
    };
    const SBackupSaved next = SaveBackup(folder, "24C08", "i2c-1", "next", kTime, racing);
    ASSERT_EQ(next.strMessage, "");
    EXPECT_EQ(next.notes, std::vector<std::string>{});
    std::vector<SBackupFile> files;
    std::string error;
    ASSERT_TRUE(ListBackups(folder, files, error)) << error;
    EXPECT_EQ(files.size(), 50u);
}

// Programs that save backups of one chip and port at once: every backup is
// saved, none says it could not remove an old one, and the 50 made last are
// all there.
TEST(BackupsTest, ProgramsSavingAtOnceAllSucceedAndKeepTheNewest) {
    const CTempDir dir;
    const std::string folder = dir.Path("backups");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    for (int i = 1; i <= kBackupsKept; ++i) {
        WriteBytes(folder + "/" + Name(kTime, i), "old");
    }
    constexpr int kPrograms = 4;
    constexpr int kEach = 12;
    std::vector<pid_t> children;
    for (int p = 0; p < kPrograms; ++p) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int i = 0; i < kEach; ++i) {
                const SBackupSaved saved = SaveBackup(folder, "24C08", "i2c-1", "new", kTime);
                const bool bQuiet = std::all_of(
                    saved.notes.begin(), saved.notes.end(),
                    [](const std::string& note) { return note.starts_with("Removed "); });
                if (!saved.strMessage.empty() || !bQuiet) {
                    ::_exit(1);
                }
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::vector<SBackupFile> files;
    std::string error;
    ASSERT_TRUE(ListBackups(folder, files, error)) << error;
    ASSERT_GE(files.size(), 50u);
    for (int i = 0; i < kBackupsKept; ++i) {
        EXPECT_EQ(files[static_cast<size_t>(i)].name.nNumber, kBackupsKept + kPrograms * kEach - i);
    }
}

// A program killed while it saves a backup leaves no file under a backup's
// name: not an empty one, not a part of one.
TEST(BackupsTest, ABackupKilledWhileSavedLeavesNothingUnderABackupsName) {
    // The last step before the backup has its name: a link where the file
    // system makes files without a name, else a rename.
    for (const bool bRefuseUnnamed : {false, true}) {
        for (const char* fatal : {"write", "sync new file", bRefuseUnnamed ? "rename" : "link"}) {
            SCOPED_TRACE(std::string(fatal) + (bRefuseUnnamed ? ", named" : ", unnamed"));
            const CTempDir dir;
            const std::string folder = dir.Path("backups");
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            const pid_t pid = ::fork();
            if (pid == 0) {
                CWatchedCalls calls(bRefuseUnnamed);
                calls.before = [&](const std::string& call) {
                    if (call == fatal) {
                        ::raise(SIGKILL);
                    }
                };
                SaveBackup(folder, "24C08", "i2c-1", std::string(1024, 'b'), kTime, calls);
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFSIGNALED(status)) << status;
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                EXPECT_FALSE(ParseBackupName(entry.path().filename().string()))
                    << entry.path() << " holds " << std::filesystem::file_size(entry.path());
            }
        }
    }
}

// Another user could replace or remove a backup in a folder others may
// write in, or one a link leads to: Kestrin keeps none there, and lists none.
TEST(BackupsTest, AFolderOthersMayWriteInOrALinkIsRefused) {
    const CTempDir dir;
    ASSERT_EQ(::mkdir(dir.Path("shared").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(dir.Path("shared").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(dir.Path("private").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(dir.Path("private").c_str(), dir.Path("link").c_str()), 0);
    for (const char* name : {"shared", "link"}) {
        SCOPED_TRACE(name);
        const std::string refusal =
            "The backups folder " + dir.Path(name) +
            " is a link, belongs to another user or may be written by others, so Kestrin keeps no "
            "backup there: another user could replace or remove it. Make it a folder of your own "
            "that only you may write (chmod 700), or set XDG_STATE_HOME to a folder of yours.";
        const SBackupSaved saved = SaveBackup(dir.Path(name), "24C08", "i2c-1", "old", kTime);
        EXPECT_EQ(saved.strPath, "");
        EXPECT_EQ(saved.strMessage, refusal);
        std::vector<SBackupFile> files;
        std::string error;
        EXPECT_FALSE(ListBackups(dir.Path(name), files, error));
        EXPECT_EQ(error, refusal);
    }
    std::vector<SBackupFile> files;
    std::string error;
    ASSERT_TRUE(ListBackups(dir.Path("private"), files, error)) << error;
    EXPECT_TRUE(files.empty());
}

// What stops a backup names the folder that is wrong and why, and says what
// to do about it; nothing is left behind.
TEST(BackupsTest, AFolderOrDiskThatFailsStopsTheSaveSayingWhatToDo) {
    const CTempDir dir;
    WriteBytes(dir.Path("file"), "a file in the way");
    ASSERT_EQ(::mkdir(dir.Path("state").c_str(), 0700), 0);
    WriteBytes(dir.Path("state/backups"), "a file in the folder's place");
    ASSERT_EQ(::mkdir(dir.Path("ok").c_str(), 0700), 0);
    struct SCase {
        std::string folder;
        int writeError;
        std::string message;
    };
    const SCase cases[] = {
        {dir.Path("file/kestrin/backups"), 0,
         "The backups folder " + dir.Path("file/kestrin/backups") +
             " cannot be made: " + dir.Path("file") +
             " is a file, not a folder. Move it away, or set XDG_STATE_HOME to a folder of "
             "yours."},
        {dir.Path("state/backups"), 0,
         "The backups folder " + dir.Path("state/backups") +
             " cannot be made: " + dir.Path("state/backups") +
             " is a file, not a folder. Move it away, or set XDG_STATE_HOME to a folder of "
             "yours."},
        {dir.Path("ok"), ENOSPC,
         "Cannot save a backup in " + dir.Path("ok") +
             ": No space left on device; free some space on its disk."},
        {dir.Path("ok"), EROFS,
         "Cannot save a backup in " + dir.Path("ok") +
             ": Read-only file system; its disk is read-only: set XDG_STATE_HOME to a folder on "
             "a writable disk."},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.message);
        CWatchedCalls calls;
        calls.writeError = c.writeError;
        const SBackupSaved saved = SaveBackup(c.folder, "24C08", "i2c-1", "old", kTime, calls);
        EXPECT_EQ(saved.strPath, "");
        EXPECT_EQ(saved.strMessage, c.message);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path("ok")));
    EXPECT_EQ(ReadBytes(dir.Path("state/backups")), "a file in the folder's place");
}

// As an ordinary user, for whom permissions count (root ignores them), in a
// folder that user may not write in.
TEST(BackupsTest, AFolderThatCannotBeCreatedIsNamedWithTheReason) {
    const CTempDir dir;
    ASSERT_EQ(::chmod(dir.Root().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.Path("locked").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(dir.Path("locked").c_str(), 0555), 0);
    const std::string message = RunInChild([&] {
        constexpr uid_t kNobody = 65534;
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            return std::string("could not become nobody");
        }
        return SaveBackup(dir.Path("locked/kestrin/backups"), "24C08", "i2c-1", "old", kTime)
            .strMessage;
    });
    ::chmod(dir.Path("locked").c_str(), 0700);
    EXPECT_EQ(message, "Cannot create the folder " + dir.Path("locked/kestrin") +
                           " for backups: Permission denied. Check that you may write in the "
                           "folder above it, or set XDG_STATE_HOME to a folder of yours.");
}

TEST(BackupsTest, AFolderThatDoesNotExistHoldsNoBackups) {
    const CTempDir dir;
    std::vector<SBackupFile> files;
    std::string error;
    EXPECT_TRUE(ListBackups(dir.Path("none"), files, error));
    EXPECT_TRUE(files.empty());
}

} // namespace
