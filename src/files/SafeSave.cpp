// SPDX-License-Identifier: MIT
#include "files/SafeSave.h"

#include "files/FileMessages.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Symbolic links followed before giving up, as the kernel does.
constexpr int kMaxLinkHops = 40;

struct STarget {
    std::string strPath; // the file to replace, all symbolic links followed
    bool bExists = false;
    struct stat info {};
};

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links from `strPath` to the file they name, which need not
// exist yet. Returns 0 or the errno that stopped it.
int ResolveTarget(const std::string& strPath, STarget& target) {
    std::string path = strPath;
    for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                return errno;
            }
            target = {path, false, {}};
            return 0;
        }
        if (!S_ISLNK(info.st_mode)) {
            target = {path, true, info};
            return 0;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) {
            return errno;
        }
        if (static_cast<size_t>(n) == link.size()) {
            return ENAMETOOLONG;
        }
        link.resize(static_cast<size_t>(n));
        path = link.starts_with('/') ? link : FolderOf(path) + "/" + link;
    }
    return ELOOP;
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

// A new file next to the target, under a name no one else uses. A new target
// gets the usual mode (0666 less the umask); a file that replaces one starts
// private until it gets that file's mode.
int CreateTemporary(const std::string& folder, mode_t mode, std::string& name, int& fd) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name =
            folder + "/.kestrin-save-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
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
int FlushFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int err = ::fsync(fd) != 0 ? errno : 0;
    // Filesystems that cannot sync a folder say EINVAL; they keep no entries to flush.
    if (err == EINVAL) {
        err = 0;
    }
    const int closeErr = CloseChecked(fd);
    return err != 0 ? err : closeErr;
}

std::string Failed(const std::string& strPath, int nErrno, ESaveOutcome eOutcome, bool bExisted) {
    return SaveFailedMessage(strPath, std::strerror(nErrno), nErrno, eOutcome, bExisted);
}

// For a folder that allows no new file. The space is claimed first, so a full
// disk or a size limit stops the save before any old byte is overwritten.
std::string WriteInPlace(const std::string& strPath, const STarget& target,
                         std::string_view bytes) {
    const int fd = ::open(target.strPath.c_str(), O_WRONLY | O_CLOEXEC);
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

} // namespace

std::string SaveFileSafely(const std::string& strPath, std::string_view bytes) {
    if (strPath.empty()) {
        return Failed(strPath, ENOENT, ESaveOutcome::Kept, false);
    }
    STarget target;
    if (const int err = ResolveTarget(strPath, target); err != 0) {
        return Failed(strPath, err, ESaveOutcome::Kept, true);
    }
    if (target.bExists && S_ISDIR(target.info.st_mode)) {
        return SaveFailedMessage(strPath, "it is a folder", EISDIR, ESaveOutcome::Kept, true);
    }
    if (target.bExists && !S_ISREG(target.info.st_mode)) {
        return SaveFailedMessage(strPath, "it is a device, pipe or socket, not a file", 0,
                                 ESaveOutcome::Kept, true);
    }
    // A file its owner made read-only stays protected, as it would be from any
    // program that opens it for writing; renaming over it would not ask.
    if (target.bExists && ::faccessat(AT_FDCWD, target.strPath.c_str(), W_OK, AT_EACCESS) != 0) {
        return Failed(strPath, errno, ESaveOutcome::Kept, true);
    }
    const std::string folder = FolderOf(target.strPath);
    std::string temporary;
    int fd = -1;
    if (const int err = CreateTemporary(folder, target.bExists ? 0600 : 0666, temporary, fd);
        err != 0) {
        if ((err == EACCES || err == EPERM) && target.bExists) {
            return WriteInPlace(strPath, target, bytes);
        }
        return Failed(strPath, err, ESaveOutcome::Kept, target.bExists);
    }
    int err = FillTemporary(fd, target, bytes);
    const int closeErr = CloseChecked(fd);
    err = err != 0 ? err : closeErr;
    if (err == 0 && ::rename(temporary.c_str(), target.strPath.c_str()) != 0) {
        err = errno;
    }
    if (err != 0) {
        std::string message = Failed(strPath, err, ESaveOutcome::Kept, target.bExists);
        if (::unlink(temporary.c_str()) != 0) {
            message += TemporaryLeftNote(temporary, errno);
        }
        return message;
    }
    if (const int flushErr = FlushFolder(folder); flushErr != 0) {
        return SaveNotFlushedMessage(strPath, flushErr);
    }
    return {};
}
