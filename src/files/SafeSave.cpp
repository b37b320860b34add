// SPDX-License-Identifier: MIT
#include "files/SafeSave.h"

#include "files/FileDescriptor.h"
#include "files/FileMessages.h"
#include "files/PathNames.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The file to replace, as the kernel resolved the path: its folder, held open,
// and its name there. Every later step works from these, so a symbolic link is
// followed once, by the kernel, under the kernel's own rules.
struct STarget {
    int nFolder = -1;
    std::string strFolder; // for messages and the folder flush
    std::string strName;
    bool bExists = false;
    struct stat info {};
};

// Holds back the signals that end a program from the keyboard or the session
// while a temporary file exists, so that one arriving then takes effect only
// once the file has taken the old one's place or is gone again.
class CTerminationSignalsHeld {
public:
    CTerminationSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        sigaddset(&held, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &held, &m_previous);
    }
    CTerminationSignalsHeld(const CTerminationSignalsHeld&) = delete;
    CTerminationSignalsHeld& operator=(const CTerminationSignalsHeld&) = delete;
    ~CTerminationSignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }

private:
    sigset_t m_previous;
};

// The path the kernel reached through `fd`, all links resolved.
int PathOfDescriptor(int fd, std::string& path) {
    std::string buffer(PATH_MAX, '\0');
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n < 0) {
        return errno;
    }
    if (static_cast<size_t>(n) == buffer.size()) {
        return ENAMETOOLONG;
    }
    buffer.resize(static_cast<size_t>(n));
    path = std::move(buffer);
    return 0;
}

int OpenFolder(const std::string& folder, STarget& target) {
    target.nFolder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (target.nFolder < 0) {
        return errno;
    }
    target.strFolder = folder;
    return 0;
}

// Lets the kernel follow `strPath` to the file it names, which need not exist
// yet. A link the kernel refuses to follow (fs.protected_symlinks) fails here
// as it would for any other program. `bCreated`: a dangling link was followed
// and its target created empty, to be removed again if the save fails.
int ResolveTarget(const std::string& strPath, STarget& target, bool& bCreated) {
    bCreated = false;
    CFileDescriptor file(::open(strPath.c_str(), O_PATH | O_CLOEXEC));
    if (file.Get() < 0 && errno == ENOENT) {
        struct stat link {};
        if (::lstat(strPath.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            target.strName = NameOf(strPath);
            return OpenFolder(FolderOf(strPath), target);
        }
        file.Reset(::open(strPath.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
        if (file.Get() < 0) {
            return errno;
        }
        bCreated = true;
    }
    if (file.Get() < 0) {
        return errno;
    }
    if (::fstat(file.Get(), &target.info) != 0) {
        return errno;
    }
    target.bExists = true;
    std::string real;
    if (const int err = PathOfDescriptor(file.Get(), real); err != 0) {
        return err;
    }
    target.strName = NameOf(real);
    return OpenFolder(FolderOf(real), target);
}

// Still the file that was resolved: nobody swapped the entry meanwhile.
bool StillTheSameFile(const STarget& target) {
    struct stat now {};
    return ::fstatat(target.nFolder, target.strName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           now.st_dev == target.info.st_dev && now.st_ino == target.info.st_ino;
}

int WriteAll(ISaveCalls& calls, int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            calls.Write(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n <= 0) {
            return n < 0 ? static_cast<int>(-n) : EIO;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

constexpr std::string_view kTemporaryPrefix = ".kestrin-save-";

std::string TemporaryName(int attempt) {
    return std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-" +
           std::to_string(attempt);
}

// A decimal number as TemporaryName writes one: digits only, no leading zero.
bool ParseNumber(std::string_view text, long long& value) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) {
        return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// The process that made `name`, when it is one of TemporaryName's names.
bool TemporaryOwner(std::string_view name, pid_t& pid) {
    if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) {
        return false;
    }
    name.remove_prefix(kTemporaryPrefix.size());
    const size_t dash = name.find('-');
    long long owner = 0;
    long long attempt = 0;
    if (dash == std::string_view::npos || !ParseNumber(name.substr(0, dash), owner) ||
        !ParseNumber(name.substr(dash + 1), attempt) || owner <= 0 || owner > INT_MAX) {
        return false;
    }
    pid = static_cast<pid_t>(owner);
    return true;
}

// A save that was killed (SIGKILL, a crash, a power cut) between naming its new
// file and renaming it leaves that file behind under a name that says which
// process made it. Once that process is gone no one will finish the save, so
// the next save in the folder removes it. A process that lives, or one this
// user may not signal, may still be saving: its file stays.
void RemoveAbandonedTemporaries(int folder, ISaveCalls& calls) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::string> abandoned;
    while (const dirent* entry = ::readdir(dir)) {
        pid_t owner = 0;
        struct stat info {};
        if (TemporaryOwner(entry->d_name, owner) && ::kill(owner, 0) != 0 && errno == ESRCH &&
            ::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode)) {
            abandoned.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    // Best effort: a name that cannot go now goes with a later save.
    for (const std::string& name : abandoned) {
        calls.Unlink(folder, name);
    }
}

// The new file that is to take the target's place: open, and named only when
// it has to be.
struct SNewFile {
    int nFd = -1;
    std::string strName; // empty while the file has no name
};

// A new file next to the target. Where the file system allows, it has no name
// until it is complete, so a process killed while writing it leaves nothing;
// elsewhere it gets a name no one else uses, short enough for any folder. A new
// target gets the usual mode (0666 less the umask); a file that replaces one
// starts private until it gets that file's mode.
int CreateNewFile(const STarget& target, mode_t mode, ISaveCalls& calls, SNewFile& file) {
    file.nFd = calls.OpenUnnamed(target.nFolder, mode);
    if (file.nFd >= 0) {
        return 0;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        file.strName = TemporaryName(attempt);
        file.nFd = calls.CreateNamed(target.nFolder, file.strName, mode);
        if (file.nFd >= 0) {
            return 0;
        }
        if (file.nFd != -EEXIST) {
            break;
        }
    }
    file.strName.clear();
    return -file.nFd;
}

// Gives the complete unnamed file a name beside the target, for the rename:
// linkat cannot put it in the target's place itself.
int NameNewFile(const STarget& target, ISaveCalls& calls, SNewFile& file) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(attempt);
        const int err = calls.Link(file.nFd, target.nFolder, name);
        if (err == 0) {
            file.strName = name;
            return 0;
        }
        if (err != -EEXIST) {
            return -err;
        }
    }
    return EEXIST;
}

int FillNewFile(int fd, const STarget& target, std::string_view bytes, ISaveCalls& calls) {
    if (target.bExists) {
        struct stat mine {};
        if (::fstat(fd, &mine) != 0) {
            return errno;
        }
        // Only root may give a file away; anyone else's save makes the file
        // theirs, as an editor's does. The owner goes first: fchown clears the
        // set-user-ID and set-group-ID bits that fchmod then restores.
        if ((mine.st_uid != target.info.st_uid || mine.st_gid != target.info.st_gid) &&
            ::fchown(fd, target.info.st_uid, target.info.st_gid) != 0 && errno != EPERM) {
            return errno;
        }
        if (::fchmod(fd, target.info.st_mode & 07777) != 0) {
            return errno;
        }
    }
    if (const int err = WriteAll(calls, fd, bytes); err != 0) {
        return err;
    }
    return -calls.Sync(fd);
}

// Makes the rename itself durable.
int FlushFolder(int folder, ISaveCalls& calls) {
    const int err = -calls.Sync(folder);
    // Filesystems that cannot sync a folder say EINVAL; they keep no entries to flush.
    return err == EINVAL ? 0 : err;
}

std::string Failed(const std::string& strPath, int nErrno, ESaveOutcome eOutcome, bool bExisted) {
    return SaveFailedMessage(strPath, std::strerror(nErrno), nErrno, eOutcome, bExisted);
}

// For a folder that allows no new file; called with the termination signals
// held. The space is claimed first, so a full
// disk or a size limit stops the save before any old byte is overwritten.
std::string WriteInPlace(const std::string& strPath, const STarget& target, std::string_view bytes,
                         ISaveCalls& calls) {
    const int fd = ::openat(target.nFolder, target.strName.c_str(),
                            O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return Failed(strPath, errno, ESaveOutcome::Kept, true);
    }
    const off_t oldSize = target.info.st_size;
    const off_t newSize = static_cast<off_t>(bytes.size());
    if (newSize > oldSize) {
        const int err = ::posix_fallocate(fd, oldSize, newSize - oldSize);
        // Filesystems that cannot reserve space (EOPNOTSUPP, EINVAL) are simply written.
        if (err != 0 && err != EOPNOTSUPP && err != EINVAL) {
            const bool restored = ::ftruncate(fd, oldSize) == 0;
            // Nothing was written; a failing close adds nothing to tell.
            calls.Close(fd);
            return Failed(strPath, err, restored ? ESaveOutcome::Kept : ESaveOutcome::InPlace,
                          true);
        }
    }
    int err = WriteAll(calls, fd, bytes);
    if (err == 0 && ::ftruncate(fd, newSize) != 0) {
        err = errno;
    }
    if (err == 0) {
        err = -calls.Sync(fd);
    }
    const int closeErr = -calls.Close(fd);
    err = err != 0 ? err : closeErr;
    return err == 0 ? std::string() : Failed(strPath, err, ESaveOutcome::InPlace, true);
}

// How replacing the target ended.
struct SReplaced {
    int nErrno = 0;        // what stopped it, or 0
    bool bSwapped = false; // another file took the target's name meanwhile
    std::string strLeft;   // a named new file that even removing failed
    int nLeftErrno = 0;
};

// Fills the new file, names it beside the target and renames it over the
// target. When that fails, the new file is gone again, or named in `strLeft`.
SReplaced ReplaceTarget(const STarget& target, SNewFile file, std::string_view bytes,
                        ISaveCalls& calls) {
    SReplaced result;
    int err = FillNewFile(file.nFd, target, bytes, calls);
    if (err == 0 && file.strName.empty()) {
        err = NameNewFile(target, calls, file);
    }
    // Closing before the rename, as a file system may report a failed write only then.
    const int closeErr = -calls.Close(file.nFd);
    err = err != 0 ? err : closeErr;
    if (err == 0 && target.bExists && !StillTheSameFile(target)) {
        // Someone replaced the file since it was resolved: theirs is not ours to overwrite.
        result.bSwapped = true;
        err = EBUSY;
    }
    if (err == 0) {
        // A file made under the target's name meanwhile is not ours to overwrite either.
        err = -calls.Rename(target.nFolder, file.strName, target.strName, target.bExists);
        result.bSwapped = err == EEXIST && !target.bExists;
    }
    if (err != 0 && !file.strName.empty()) {
        if (const int unlinkErr = -calls.Unlink(target.nFolder, file.strName); unlinkErr != 0) {
            result.strLeft = target.strFolder + "/" + file.strName;
            result.nLeftErrno = unlinkErr;
        }
    }
    result.nErrno = err;
    return result;
}

std::string SwappedMessage(const std::string& strPath, bool bExisted) {
    return "Cannot save " + strPath + ": another program " +
           (bExisted ? "replaced the file" : "made a file of that name") +
           " while Kestrin was saving it. Its file was left as it is; close the other program "
           "or choose another name, then save again.";
}

} // namespace

std::string SaveFileSafely(const std::string& strPath, std::string_view bytes, ISaveCalls& calls) {
    if (strPath.empty()) {
        return Failed(strPath, ENOENT, ESaveOutcome::Kept, false);
    }
    STarget target;
    bool bCreated = false;
    const int resolveErr = ResolveTarget(strPath, target, bCreated);
    const CFileDescriptor folder(target.nFolder);
    if (resolveErr != 0) {
        struct stat entry {};
        return Failed(strPath, resolveErr, ESaveOutcome::Kept,
                      ::lstat(strPath.c_str(), &entry) == 0);
    }
    // A dangling link's new target goes again if the save fails, as no file was there.
    auto failed = [&](std::string message) {
        if (bCreated) {
            ::unlinkat(target.nFolder, target.strName.c_str(), 0);
        }
        return message;
    };
    const bool bExisted = target.bExists && !bCreated;
    if (target.bExists && S_ISDIR(target.info.st_mode)) {
        return SaveFailedMessage(strPath, "it is a folder", EISDIR, ESaveOutcome::Kept, true);
    }
    if (target.bExists && !S_ISREG(target.info.st_mode)) {
        return SaveNotAFileMessage(strPath);
    }
    // A file its owner made read-only stays protected, as it would be from any
    // program that opens it for writing; renaming over it would not ask.
    if (target.bExists &&
        ::faccessat(target.nFolder, target.strName.c_str(), W_OK, AT_EACCESS) != 0) {
        return failed(Failed(strPath, errno, ESaveOutcome::Kept, bExisted));
    }
    RemoveAbandonedTemporaries(target.nFolder, calls);
    SReplaced replaced;
    {
        const CTerminationSignalsHeld held;
        SNewFile file;
        const int err = CreateNewFile(target, target.bExists ? 0600 : 0666, calls, file);
        if ((err == EACCES || err == EPERM) && target.bExists) {
            return WriteInPlace(strPath, target, bytes, calls);
        }
        if (err == 0) {
            replaced = ReplaceTarget(target, file, bytes, calls);
        } else {
            replaced.nErrno = err;
        }
    }
    if (replaced.nErrno != 0) {
        std::string message = replaced.bSwapped
                                  ? SwappedMessage(strPath, target.bExists)
                                  : Failed(strPath, replaced.nErrno, ESaveOutcome::Kept, bExisted);
        if (!replaced.strLeft.empty()) {
            message += TemporaryLeftNote(replaced.strLeft, replaced.nLeftErrno);
        }
        // The file in the target's place now is the other program's: it stays.
        return replaced.bSwapped ? message : failed(message);
    }
    if (const int flushErr = FlushFolder(target.nFolder, calls); flushErr != 0) {
        return SaveNotFlushedMessage(strPath, flushErr);
    }
    return {};
}

int SaveNewFile(int nFolder, const std::string& strName, std::string_view bytes, mode_t mode,
                ISaveCalls& calls) {
    STarget target;
    target.nFolder = nFolder;
    target.strName = strName;
    RemoveAbandonedTemporaries(nFolder, calls);
    const CTerminationSignalsHeld held;
    SNewFile file;
    if (const int err = CreateNewFile(target, mode, calls, file); err != 0) {
        return err;
    }
    int err = FillNewFile(file.nFd, target, bytes, calls);
    // An unnamed file takes its name in one step, which fails when the name
    // is taken; a named one is renamed, and never over another file.
    const bool bUnnamed = file.strName.empty();
    if (err == 0 && bUnnamed) {
        err = -calls.Link(file.nFd, nFolder, strName);
    }
    const int closeErr = -calls.Close(file.nFd);
    if (err == 0 && closeErr != 0) {
        err = closeErr;
        if (bUnnamed) {
            calls.Unlink(nFolder, strName);
        }
    }
    if (!bUnnamed) {
        if (err == 0) {
            err = -calls.Rename(nFolder, file.strName, strName, false);
        }
        if (err != 0) {
            calls.Unlink(nFolder, file.strName);
        }
    }
    if (err != 0) {
        return err;
    }
    // A name that may not outlast a power cut goes again: the file is there
    // whole, or not at all.
    err = FlushFolder(nFolder, calls);
    if (err != 0) {
        calls.Unlink(nFolder, strName);
    }
    return err;
}
