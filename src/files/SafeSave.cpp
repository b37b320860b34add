// SPDX-License-Identifier: MIT
#include "files/SafeSave.h"

#include "files/FileDescriptor.h"
#include "files/FileMessages.h"
#include "files/PathNames.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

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

int WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Linux closes the descriptor even when close reports EINTR.
int CloseChecked(int fd) {
    return ::close(fd) != 0 && errno != EINTR ? errno : 0;
}

// A new file next to the target, under a name no one else uses and short
// enough for any folder. A new target gets the usual mode (0666 less the
// umask); a file that replaces one starts private until it gets that file's mode.
int CreateTemporary(const STarget& target, mode_t mode, std::string& name, int& fd) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = ".kestrin-save-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fd = ::openat(target.nFolder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            return 0;
        }
        if (errno != EEXIST && errno != EINTR) {
            return errno;
        }
    }
    return EEXIST;
}

int FillTemporary(int fd, const STarget& target, std::string_view bytes) {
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
    if (const int err = WriteAll(fd, bytes); err != 0) {
        return err;
    }
    return ::fsync(fd) != 0 ? errno : 0;
}

// Makes the rename itself durable.
int FlushFolder(int folder) {
    const int err = ::fsync(folder) != 0 ? errno : 0;
    // Filesystems that cannot sync a folder say EINVAL; they keep no entries to flush.
    return err == EINVAL ? 0 : err;
}

std::string Failed(const std::string& strPath, int nErrno, ESaveOutcome eOutcome, bool bExisted) {
    return SaveFailedMessage(strPath, std::strerror(nErrno), nErrno, eOutcome, bExisted);
}

// For a folder that allows no new file; called with the termination signals
// held. The space is claimed first, so a full
// disk or a size limit stops the save before any old byte is overwritten.
std::string WriteInPlace(const std::string& strPath, const STarget& target,
                         std::string_view bytes) {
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
            CloseChecked(fd);
            return Failed(strPath, err, restored ? ESaveOutcome::Kept : ESaveOutcome::InPlace,
                          true);
        }
    }
    int err = WriteAll(fd, bytes);
    if (err == 0 && ::ftruncate(fd, newSize) != 0) {
        err = errno;
    }
    if (err == 0 && ::fsync(fd) != 0) {
        err = errno;
    }
    const int closeErr = CloseChecked(fd);
    err = err != 0 ? err : closeErr;
    return err == 0 ? std::string() : Failed(strPath, err, ESaveOutcome::InPlace, true);
}

// Fills the temporary file `temporary` and renames it over the target. Returns
// 0 or the errno that stopped it; then the temporary file is gone again, or its
// name is in `left` when even removing it failed.
int ReplaceTarget(const STarget& target, int fd, const std::string& temporary,
                  std::string_view bytes, std::string& left, int& leftErrno) {
    int err = FillTemporary(fd, target, bytes);
    const int closeErr = CloseChecked(fd);
    err = err != 0 ? err : closeErr;
    if (err == 0 && target.bExists && !StillTheSameFile(target)) {
        // Someone replaced the file since it was resolved: theirs is not ours to overwrite.
        err = EBUSY;
    }
    if (err == 0 && ::renameat(target.nFolder, temporary.c_str(), target.nFolder,
                               target.strName.c_str()) != 0) {
        err = errno;
    }
    if (err != 0 && ::unlinkat(target.nFolder, temporary.c_str(), 0) != 0) {
        left = target.strFolder + "/" + temporary;
        leftErrno = errno;
    }
    return err;
}

} // namespace

std::string SaveFileSafely(const std::string& strPath, std::string_view bytes) {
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
    std::string left;
    int leftErrno = 0;
    int err = 0;
    {
        const CTerminationSignalsHeld held;
        std::string temporary;
        int fd = -1;
        err = CreateTemporary(target, target.bExists ? 0600 : 0666, temporary, fd);
        if ((err == EACCES || err == EPERM) && target.bExists) {
            return WriteInPlace(strPath, target, bytes);
        }
        if (err == 0) {
            err = ReplaceTarget(target, fd, temporary, bytes, left, leftErrno);
        }
    }
    if (err != 0) {
        std::string message = Failed(strPath, err, ESaveOutcome::Kept, bExisted);
        if (!left.empty()) {
            message += TemporaryLeftNote(left, leftErrno);
        }
        return failed(message);
    }
    if (const int flushErr = FlushFolder(target.nFolder); flushErr != 0) {
        return SaveNotFlushedMessage(strPath, flushErr);
    }
    return {};
}
