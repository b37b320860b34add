// SPDX-License-Identifier: MIT
#include "files/SafeSave.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/WatchedSaveCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

ino_t InodeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Runs `save` in a child process after `prepare` has set the child's limits or
// user there, and returns save's message. The child's limits end with it.
std::string SaveInChild(const std::function<void()>& prepare,
                        const std::function<std::string()>& save) {
    return RunInChild([&] {
        prepare();
        return save();
    });
}

// In the child: files may grow to `limit` bytes; a write past it fails with EFBIG
// instead of killing the process.
void LimitFileSize(rlim_t limit) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit rl = {limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) {
        ::_exit(4);
    }
}

// In the child: an ordinary user, for whom permissions count (root ignores them).
void BecomeUnprivileged() {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
        ::_exit(5);
    }
}

class SafeSaveTest : public testing::Test {
protected:
    CTempDir m_dir;
};

TEST_F(SafeSaveTest, NewFileGetsTheUsualMode) {
    const mode_t old = ::umask(027);
    const std::string message = SaveFileSafely(m_dir.Path("new.hex"), "abc");
    ::umask(old);
    EXPECT_EQ(message, "");
    EXPECT_EQ(ReadBytes(m_dir.Path("new.hex")), "abc");
    EXPECT_EQ(ModeOf(m_dir.Path("new.hex")), 0640u);
    EXPECT_EQ(m_dir.Names(), std::vector<std::string>{"new.hex"});
}

TEST_F(SafeSaveTest, ReplacedFileKeepsItsPermissionBits) {
    const std::string path = m_dir.Path("fw.bin");
    WriteBytes(path, "old contents, longer than the new");
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    EXPECT_EQ(SaveFileSafely(path, "new"), "");
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(ModeOf(path), 0604u);
    EXPECT_EQ(m_dir.Names(), std::vector<std::string>{"fw.bin"});
}

TEST_F(SafeSaveTest, SymbolicLinksAreFollowedAndStay) {
    std::filesystem::create_directory(m_dir.Path("real"));
    const std::string target = m_dir.Path("real/fw.hex");
    WriteBytes(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    // A relative link to a link: each resolves against its own folder.
    ASSERT_EQ(::symlink("real/fw.hex", m_dir.Path("first").c_str()), 0);
    ASSERT_EQ(::symlink("first", m_dir.Path("fw.hex").c_str()), 0);

    EXPECT_EQ(SaveFileSafely(m_dir.Path("fw.hex"), "new"), "");
    EXPECT_TRUE(std::filesystem::is_symlink(m_dir.Path("fw.hex")));
    EXPECT_TRUE(std::filesystem::is_symlink(m_dir.Path("first")));
    EXPECT_EQ(ReadBytes(target), "new");
    EXPECT_EQ(ModeOf(target), 0600u);
    EXPECT_EQ(m_dir.Names(), (std::vector<std::string>{"first", "fw.hex", "real"}));
    EXPECT_EQ(std::filesystem::directory_iterator(m_dir.Path("real"))->path(), target);
}

TEST_F(SafeSaveTest, DanglingLinkCreatesItsTarget) {
    ASSERT_EQ(::symlink("later.bin", m_dir.Path("fw.bin").c_str()), 0);
    EXPECT_EQ(SaveFileSafely(m_dir.Path("fw.bin"), "new"), "");
    EXPECT_TRUE(std::filesystem::is_symlink(m_dir.Path("fw.bin")));
    EXPECT_EQ(ReadBytes(m_dir.Path("later.bin")), "new");
}

TEST_F(SafeSaveTest, DanglingLinksNewTargetGoesAgainWhenTheSaveFails) {
    ASSERT_EQ(::symlink("later.bin", m_dir.Path("fw.bin").c_str()), 0);
    const std::string message =
        SaveInChild([] { LimitFileSize(100); },
                    [&] { return SaveFileSafely(m_dir.Path("fw.bin"), std::string(1024, 'n')); });
    EXPECT_TRUE(Contains(message, ": File too large. No file was created;")) << message;
    EXPECT_EQ(m_dir.Names(), std::vector<std::string>{"fw.bin"});
}

// Sets fs.protected_symlinks to 1 for the test's life, and back afterwards.
class CProtectedSymlinks {
public:
    CProtectedSymlinks() {
        std::ifstream in(kPath);
        if (!std::getline(in, m_strOld) || ::geteuid() != 0) {
            return;
        }
        std::ofstream(kPath) << "1\n";
        std::ifstream check(kPath);
        std::string now;
        m_bOn = std::getline(check, now) && now == "1";
    }
    ~CProtectedSymlinks() {
        if (!m_strOld.empty() && ::geteuid() == 0) {
            std::ofstream(kPath) << m_strOld << "\n";
        }
    }
    bool IsOn() const { return m_bOn; }

private:
    static constexpr const char* kPath = "/proc/sys/fs/protected_symlinks";
    std::string m_strOld;
    bool m_bOn = false;
};

TEST_F(SafeSaveTest, LinkTheKernelWouldNotFollowIsRefused) {
    // Another user's link in a sticky, world-writable folder such as /tmp,
    // pointing at root's file: root's shell and cp get "Permission denied".
    const CProtectedSymlinks protection;
    if (!protection.IsOn()) {
        GTEST_SKIP() << "needs root to set fs.protected_symlinks";
    }
    const std::string victim = m_dir.Path("roots-file");
    WriteBytes(victim, "root's data");
    const std::string sticky = m_dir.Path("tmp");
    std::filesystem::create_directory(sticky);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const std::string link = sticky + "/backup.bin";
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), kNobody, kNobody), 0);

    EXPECT_EQ(SaveFileSafely(link, "chip dump"),
              "Cannot save " + link +
                  ": Permission denied. The file was left as it was; check the permissions of "
                  "the file and its folder, or choose another folder, then save again.");
    EXPECT_EQ(ReadBytes(victim), "root's data");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sticky), {}), 1);
}

TEST_F(SafeSaveTest, LinkLoopIsReported) {
    ASSERT_EQ(::symlink("b.hex", m_dir.Path("a.hex").c_str()), 0);
    ASSERT_EQ(::symlink("a.hex", m_dir.Path("b.hex").c_str()), 0);
    const std::string message = SaveFileSafely(m_dir.Path("a.hex"), "new");
    EXPECT_TRUE(Contains(message, "Cannot save " + m_dir.Path("a.hex") +
                                      ": Too many levels of symbolic links."))
        << message;
    EXPECT_EQ(m_dir.Names(), (std::vector<std::string>{"a.hex", "b.hex"}));
}

TEST_F(SafeSaveTest, FolderIsNotReplaced) {
    std::filesystem::create_directory(m_dir.Path("fw.hex"));
    EXPECT_EQ(SaveFileSafely(m_dir.Path("fw.hex"), "new"),
              "Cannot save " + m_dir.Path("fw.hex") +
                  ": it is a folder. The file was left as it was; choose a file name, not a "
                  "folder, then save again.");
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.Path("fw.hex")));
}

TEST_F(SafeSaveTest, MissingFolderCreatesNothing) {
    const std::string path = m_dir.Path("no/such/fw.hex");
    EXPECT_EQ(SaveFileSafely(path, "new"),
              "Cannot save " + path +
                  ": No such file or directory. No file was created; choose a folder that "
                  "exists, then save again.");
    EXPECT_TRUE(m_dir.Names().empty());

    // A file where a folder should be: still no file of that name existed.
    WriteBytes(m_dir.Path("a.bin"), "a file");
    const std::string through = m_dir.Path("a.bin/fw.hex");
    EXPECT_EQ(SaveFileSafely(through, "new"),
              "Cannot save " + through +
                  ": Not a directory. No file was created; choose a folder that exists, then "
                  "save again.");
}

TEST_F(SafeSaveTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    const std::string path = m_dir.Path("fw.bin");
    WriteBytes(path, "old contents");
    const std::string message = SaveInChild(
        [] { LimitFileSize(100); }, [&] { return SaveFileSafely(path, std::string(1024, 'n')); });
    EXPECT_EQ(message, "Cannot save " + path +
                           ": File too large. The file was left as it was; raise the file size "
                           "limit (ulimit -f) or choose another disk, then save again.");
    EXPECT_EQ(ReadBytes(path), "old contents");
    EXPECT_EQ(m_dir.Names(), std::vector<std::string>{"fw.bin"});
}

TEST_F(SafeSaveTest, OwnerIsKeptWhenRootSavesAnotherUsersFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root may give a file to another user";
    }
    const std::string path = m_dir.Path("fw.hex");
    WriteBytes(path, "old");
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(path.c_str(), 06644), 0);
    EXPECT_EQ(SaveFileSafely(path, "new"), "");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kNobody);
    EXPECT_EQ(info.st_gid, kNobody);
    EXPECT_EQ(info.st_mode & 07777, 06644u);
}

// A folder where an ordinary user may not create files (unless a test opens it),
// holding one file that user owns. Root runs the save as that user in a child process.
class UserFolderTest : public SafeSaveTest {
protected:
    void SetUp() override {
        m_strFolder = m_dir.Path("closed");
        m_strPath = m_strFolder + "/fw.bin";
        std::filesystem::create_directory(m_strFolder);
        WriteBytes(m_strPath, "old contents");
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(m_strPath.c_str(), kNobody, kNobody), 0);
        }
        ASSERT_EQ(::chmod(m_dir.Root().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(m_strFolder.c_str(), 0555), 0);
    }
    void TearDown() override { ::chmod(m_strFolder.c_str(), 0755); }

    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_strFolder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    std::string m_strFolder;
    std::string m_strPath;
};

TEST_F(UserFolderTest, WritableFileIsOverwrittenInPlace) {
    ASSERT_EQ(::chmod(m_strPath.c_str(), 0640), 0);
    const ino_t inode = InodeOf(m_strPath);
    const std::string message =
        SaveInChild(BecomeUnprivileged, [&] { return SaveFileSafely(m_strPath, "new"); });
    EXPECT_EQ(message, "");
    EXPECT_EQ(ReadBytes(m_strPath), "new");
    EXPECT_EQ(InodeOf(m_strPath), inode);
    EXPECT_EQ(ModeOf(m_strPath), 0640u);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"fw.bin"});
}

TEST_F(UserFolderTest, InPlaceSaveThatCannotGrowKeepsTheOldFile) {
    const std::string message = SaveInChild(
        [] {
            BecomeUnprivileged();
            LimitFileSize(100);
        },
        [&] { return SaveFileSafely(m_strPath, std::string(1024, 'n')); });
    EXPECT_TRUE(Contains(message, ": File too large. The file was left as it was;")) << message;
    EXPECT_EQ(ReadBytes(m_strPath), "old contents");
}

TEST_F(UserFolderTest, ReadOnlyFileIsReportedAndKept) {
    ASSERT_EQ(::chmod(m_strPath.c_str(), 0444), 0);
    const std::string message =
        SaveInChild(BecomeUnprivileged, [&] { return SaveFileSafely(m_strPath, "new"); });
    EXPECT_EQ(message, "Cannot save " + m_strPath +
                           ": Permission denied. The file was left as it was; check the "
                           "permissions of the file and its folder, or choose another folder, "
                           "then save again.");
    EXPECT_EQ(ReadBytes(m_strPath), "old contents");
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"fw.bin"});
}

TEST_F(UserFolderTest, ReadOnlyFileInAnOpenFolderIsNotReplaced) {
    ASSERT_EQ(::chmod(m_strFolder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(m_strPath.c_str(), 0444), 0);
    const std::string message =
        SaveInChild(BecomeUnprivileged, [&] { return SaveFileSafely(m_strPath, "new"); });
    EXPECT_TRUE(Contains(message, ": Permission denied. The file was left as it was;")) << message;
    EXPECT_EQ(ReadBytes(m_strPath), "old contents");
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"fw.bin"});
}

// Both ways a new file is made: without a name, or, where the file system
// cannot, with a temporary name.
class NewFileTest : public SafeSaveTest, public testing::WithParamInterface<bool> {
protected:
    bool RefuseUnnamed() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Ways, NewFileTest, testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "Named" : "Unnamed");
});

TEST_P(NewFileTest, ReplacedFileIsANewFileAndTheOldOneKeepsItsBytes) {
    const std::string path = m_dir.Path("fw.bin");
    WriteBytes(path, "old bytes");
    const int old = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(old, 0);
    struct stat oldInfo {};
    ASSERT_EQ(::fstat(old, &oldInfo), 0);

    CWatchedCalls calls(RefuseUnnamed());
    EXPECT_EQ(SaveFileSafely(path, "new", calls), "");
    // A reader that opened the file before the save still has the whole old file.
    char buffer[32] = {};
    EXPECT_EQ(::pread(old, buffer, sizeof buffer, 0), 9);
    EXPECT_EQ(std::string(buffer), "old bytes");
    ::close(old);
    EXPECT_NE(InodeOf(path), oldInfo.st_ino);
    EXPECT_EQ(ReadBytes(path), "new");
    EXPECT_EQ(m_dir.Names(), std::vector<std::string>{"fw.bin"});
}

TEST_P(NewFileTest, NewFileReachesTheDiskBeforeItTakesTheName) {
    const std::string path = m_dir.Path("fw.bin");
    WriteBytes(path, "old");
    CWatchedCalls calls(RefuseUnnamed());
    EXPECT_EQ(SaveFileSafely(path, "new", calls), "");
    const std::vector<std::string>& log = calls.log;
    const size_t lastWrite =
        static_cast<size_t>(std::find(log.rbegin(), log.rend(), "write").base() - log.begin() - 1);
    const size_t synced = calls.Position("sync new file");
    const size_t renamed = calls.Position("rename");
    ASSERT_LT(renamed, log.size()) << testing::PrintToString(log);
    EXPECT_LT(lastWrite, synced) << testing::PrintToString(log);
    EXPECT_LT(synced, renamed) << testing::PrintToString(log);
    // Then the rename itself is made lasting.
    EXPECT_GT(calls.Position("sync folder"), renamed) << testing::PrintToString(log);
    EXPECT_LT(calls.Position("sync folder"), log.size()) << testing::PrintToString(log);
}

TEST_P(NewFileTest, FileSwappedInDuringTheSaveIsLeftAlone) {
    // Another program saves the same file its own way while the new file is
    // written: over the old file, or where there was none yet.
    for (const bool bExisted : {true, false}) {
        SCOPED_TRACE(bExisted ? "over a file" : "where there was none");
        const CTempDir dir;
        const std::string path = dir.Path("fw.bin");
        if (bExisted) {
            WriteBytes(path, "old");
        }
        WriteBytes(dir.Path("theirs.bin"), "another program's file");
        const ino_t theirs = InodeOf(dir.Path("theirs.bin"));
        CWatchedCalls calls(RefuseUnnamed());
        calls.before = [&](const std::string& call) {
            if (call == "sync new file") {
                ASSERT_EQ(::rename(dir.Path("theirs.bin").c_str(), path.c_str()), 0);
            }
        };
        EXPECT_EQ(SaveFileSafely(path, "new", calls),
                  "Cannot save " + path + ": another program " +
                      (bExisted ? "replaced the file" : "made a file of that name") +
                      " while Kestrin was saving it. Its file was left as it is; close the other "
                      "program or choose another name, then save again.");
        EXPECT_EQ(ReadBytes(path), "another program's file");
        EXPECT_EQ(InodeOf(path), theirs);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"fw.bin"});
    }
}

// A new file of its own: it takes its name whole or not at all, and never
// from a file or link that has it, even one that took it during the save.
TEST_P(NewFileTest, SaveNewFileNeverReplacesAnythingAndLeavesNothingWhenItFails) {
    const int folder = ::open(m_dir.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    CWatchedCalls calls(RefuseUnnamed());
    EXPECT_EQ(SaveNewFile(folder, "b.bin", "bytes", 0600, calls), 0);
    EXPECT_EQ(ReadBytes(m_dir.Path("b.bin")), "bytes");
    EXPECT_EQ(ModeOf(m_dir.Path("b.bin")), 0600u);
    // Its bytes reach the disk before it has its name, which then lasts too.
    const size_t named = std::min(calls.Position("link"), calls.Position("rename"));
    EXPECT_LT(calls.Position("sync new file"), named) << testing::PrintToString(calls.log);
    EXPECT_LT(named, calls.Position("sync folder")) << testing::PrintToString(calls.log);

    ASSERT_EQ(::symlink("nowhere", m_dir.Path("link.bin").c_str()), 0);
    const struct {
        const char* name;
        const char* takenBefore; // the call before which another program takes the name
        int error;
    } cases[] = {
        {"b.bin", nullptr, EEXIST},
        {"link.bin", nullptr, EEXIST},
        {"c.bin", RefuseUnnamed() ? "rename" : "link", EEXIST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWatchedCalls taken(RefuseUnnamed());
        taken.before = [&](const std::string& call) {
            if (c.takenBefore != nullptr && call == c.takenBefore) {
                WriteBytes(m_dir.Path(c.name), "theirs");
            }
        };
        EXPECT_EQ(SaveNewFile(folder, c.name, "mine", 0600, taken), c.error);
    }
    EXPECT_EQ(ReadBytes(m_dir.Path("b.bin")), "bytes");
    EXPECT_EQ(ReadBytes(m_dir.Path("c.bin")), "theirs");
    char target[16] = {};
    EXPECT_EQ(::readlink(m_dir.Path("link.bin").c_str(), target, sizeof target), 7);

    CWatchedCalls full(RefuseUnnamed());
    full.writeError = ENOSPC;
    EXPECT_EQ(SaveNewFile(folder, "d.bin", "bytes", 0600, full), ENOSPC);
    EXPECT_EQ(m_dir.Names(), (std::vector<std::string>{"b.bin", "c.bin", "link.bin"}));
    ::close(folder);
}

// Runs a save of "new" over `path` in a child process that dies by SIGKILL
// just before `fatal`, as a crash or a power cut would end it there. The child's pid.
pid_t SaveKilledBefore(const std::string& path, bool bRefuseUnnamed, const std::string& fatal) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        CWatchedCalls calls(bRefuseUnnamed);
        calls.before = [&](const std::string& call) {
            if (call == fatal) {
                ::raise(SIGKILL);
            }
        };
        SaveFileSafely(path, "new", calls);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    return pid;
}

TEST_F(SafeSaveTest, SaveKilledWhileWritingLeavesNoFileWhereFilesCanBeUnnamed) {
    const std::string path = m_dir.Path("fw.bin");
    WriteBytes(path, "old");
    const int probe = ::open(m_dir.Root().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe < 0) {
        GTEST_SKIP() << "the file system under " << m_dir.Root() << " has no unnamed files";
    }
    ::close(probe);
    SaveKilledBefore(path, false, "sync new file");
    EXPECT_EQ(m_dir.Names(), std::vector<std::string>{"fw.bin"});
    EXPECT_EQ(ReadBytes(path), "old");
}

TEST_P(NewFileTest, NextSaveRemovesTheTemporaryFilesOfProcessesThatAreGone) {
    const std::string path = m_dir.Path("fw.bin");
    WriteBytes(path, "old");
    const std::string gone = std::to_string(SaveKilledBefore(path, RefuseUnnamed(), "rename"));
    ASSERT_EQ(m_dir.Names(), (std::vector<std::string>{".kestrin-save-" + gone + "-0", "fw.bin"}));
    EXPECT_EQ(ReadBytes(path), "old");

    const std::vector<std::string> removed = {".kestrin-save-" + gone + "-0",
                                              ".kestrin-save-" + gone + "-12"};
    // Files of processes that live (this one, init), and names that are not a save's.
    const std::vector<std::string> kept = {
        ".kestrin-save-" + std::to_string(::getpid()) + "-0",
        ".kestrin-save-1-0",
        ".kestrin-save-" + gone + "-0.bak",
        ".kestrin-save-" + gone,
        ".kestrin-save-0" + gone + "-0",
        ".kestrin-save-" + gone + "-x",
        "kestrin-save-" + gone + "-0",
        "fw.bin",
    };
    for (const std::string& name : removed) {
        WriteBytes(m_dir.Path(name), "left");
    }
    for (const std::string& name : kept) {
        if (name != "fw.bin") {
            WriteBytes(m_dir.Path(name), "someone's");
        }
    }
    // Only files: a folder or a link under such a name is not a save's.
    std::filesystem::create_directory(m_dir.Path(".kestrin-save-" + gone + "-1"));
    ASSERT_EQ(::symlink("fw.bin", m_dir.Path(".kestrin-save-" + gone + "-2").c_str()), 0);

    CWatchedCalls calls(RefuseUnnamed());
    EXPECT_EQ(SaveFileSafely(path, "new", calls), "");
    std::vector<std::string> expected = kept;
    expected.push_back(".kestrin-save-" + gone + "-1");
    expected.push_back(".kestrin-save-" + gone + "-2");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(m_dir.Names(), expected);
    EXPECT_EQ(ReadBytes(path), "new");
    for (const std::string& name : kept) {
        if (name != "fw.bin") {
            EXPECT_EQ(ReadBytes(m_dir.Path(name)), "someone's") << name;
        }
    }
}

} // namespace
