// SPDX-License-Identifier: MIT
#include "sim/ChipFileLock.h"

#include "files/PathNames.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The chip file's real path: links and relative parts resolved by the kernel.
// A file that does not exist yet is named within its folder's real path.
bool RealPath(const std::string& path, std::string& real) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        real = resolved;
        std::free(resolved);
        return true;
    }
    if (errno != ENOENT) {
        return false;
    }
    char* folder = ::realpath(FolderOf(path).c_str(), nullptr);
    if (folder == nullptr) {
        return false;
    }
    const std::string base = folder;
    std::free(folder);
    real = (base == "/" ? "" : base) + "/" + NameOf(path);
    return true;
}

// ".NAME.lock" beside the chip file; a name too long for that gets a short
// one made from its hash, so every chip file name the folder takes works.
std::string LockFileFor(const std::string& real) {
    const std::string name = NameOf(real);
    std::string lockName = "." + name + ".lock";
    if (lockName.size() > NAME_MAX) {
        uint64_t hash = 0xCBF29CE484222325u;
        for (const char c : name) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
        }
        char text[40];
        std::snprintf(text, sizeof text, ".kestrin-%016llx.lock",
                      static_cast<unsigned long long>(hash));
        lockName = text;
    }
    return FolderOf(real) + "/" + lockName;
}

std::string Unusable(const std::string& chipFile, const std::string& what) {
    return "Cannot use the chip file " + chipFile + ": " + what + " (" + std::strerror(errno) +
           "). Kestrin has not used or changed it. Check the folder's permissions, or give "
           "another file name.";
}

// The lock file could not be made or opened: its own name and the system's
// reason, as the chip file itself is not the trouble.
std::string LockFileFailed(const std::string& chipFile, const std::string& lockPath, int err) {
    struct stat info {};
    const bool exists = ::lstat(lockPath.c_str(), &info) == 0;
    const bool link = exists && S_ISLNK(info.st_mode);
    return "Cannot use the chip file " + chipFile + ": cannot " + (exists ? "open " : "create ") +
           NameOf(lockPath) + ": " + (link ? "it is a symbolic link" : std::strerror(err)) +
           ". Kestrin keeps this lock file beside the chip file so that one program at a time "
           "uses the chip, and has not used or changed it. " +
           (link ? "Remove the link, or give a chip file in another folder."
                 : "Make " + FolderOf(lockPath) +
                       " writable, or give a chip file in a folder you may write to.");
}

} // namespace

std::unique_ptr<CChipFileLock> CChipFileLock::Acquire(const std::string& chipFile,
                                                      std::string& error) {
    std::string real;
    if (!RealPath(chipFile, real)) {
        error = errno == ENOENT || errno == ENOTDIR
                    ? "Cannot keep the simulated chip in " + chipFile + ": the folder " +
                          FolderOf(chipFile) +
                          " does not exist. Create the folder, or give another file name."
                    : Unusable(chipFile, "its folder cannot be found");
        return nullptr;
    }
    std::string lockPath = LockFileFor(real);
    // Never through a link: the lock file must not become a way to create or
    // open some other file.
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    int err = errno;
    if (fd < 0 && (err == EACCES || err == EROFS || err == EPERM)) {
        // A lock file someone else made is enough to lock with.
        fd = ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            // A folder where no file can be made: saves there overwrite the
            // chip file in place, so it stays the same file and can hold the
            // lock. Without a chip file either, the reason is the folder's.
            fd = ::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                lockPath = real;
            }
        } else if (fd < 0) {
            err = errno;
        }
    }
    if (fd < 0) {
        error = LockFileFailed(chipFile, lockPath, err);
        return nullptr;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        // Some network file systems keep no locks (ENOLCK): two programs could not be kept apart.
        err = errno;
        error = err == EWOULDBLOCK
                    ? "The chip file " + chipFile +
                          " is busy: another Kestrin program (a window or kestrin-cli) is "
                          "using it. Close that program first, or give another file name."
                    : "Cannot use the chip file " + chipFile + ": cannot lock " + NameOf(lockPath) +
                          ": " + std::strerror(err) +
                          ". Kestrin has not used or changed it. Give a chip file in a folder "
                          "on a local disk.";
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<CChipFileLock>(new CChipFileLock(fd, std::move(lockPath)));
}

CChipFileLock::~CChipFileLock() {
    ::close(m_nFd);
}
