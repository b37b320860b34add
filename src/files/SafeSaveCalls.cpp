// SPDX-License-Identifier: MIT
#include "files/SafeSaveCalls.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

ISaveCalls::~ISaveCalls() = default;

namespace {

int Result(int rc) {
    return rc < 0 ? -errno : rc;
}

class CSystemSaveCalls : public ISaveCalls {
public:
    int OpenUnnamed(int folder, mode_t mode) override {
        return Result(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    }
    int CreateNamed(int folder, const std::string& name, mode_t mode) override {
        int fd;
        do {
            fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        } while (fd < 0 && errno == EINTR);
        return Result(fd);
    }
    ssize_t Write(int fd, const char* data, size_t size, off_t offset) override {
        ssize_t n;
        do {
            n = ::pwrite(fd, data, size, offset);
        } while (n < 0 && errno == EINTR);
        return n < 0 ? -errno : n;
    }
    int Sync(int fd) override { return Result(::fsync(fd)); }
    // Linux closes the descriptor even when close reports EINTR.
    int Close(int fd) override { return ::close(fd) != 0 && errno != EINTR ? -errno : 0; }
    // Through /proc, as linkat with AT_EMPTY_PATH needs a capability ordinary users lack.
    int Link(int fd, int folder, const std::string& name) override {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        return Result(::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW));
    }
    int Rename(int folder, const std::string& from, const std::string& to, bool bReplace) override {
        if (!bReplace) {
            const int rc = ::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE);
            // File systems that cannot refuse to replace say EINVAL: they rename as ever.
            if (rc == 0 || errno != EINVAL) {
                return Result(rc);
            }
        }
        return Result(::renameat(folder, from.c_str(), folder, to.c_str()));
    }
    int Unlink(int folder, const std::string& name) override {
        return Result(::unlinkat(folder, name.c_str(), 0));
    }
};

} // namespace

ISaveCalls& SystemSaveCalls() {
    static CSystemSaveCalls calls;
    return calls;
}
