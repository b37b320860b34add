// SPDX-License-Identifier: MIT
#include "port/DeviceCalls.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Passes device calls on to the kernel and turns errno into negative results, so callers learn the
// cause from the return value alone. One object without state serves the whole process.
IDeviceCalls::~IDeviceCalls() = default;

int IDeviceCalls::Fstat(int, struct stat&) {
    return -ENOSYS;
}

namespace {

class CSystemDeviceCalls : public IDeviceCalls {
public:
    int Open(const std::string& path) override {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
        return fd >= 0 ? fd : -errno;
    }
    int Ioctl(int fd, unsigned long request, void* arg) override {
        int rc;
        // A signal can interrupt an ioctl; repeating it keeps EINTR from the callers.
        do {
            rc = ::ioctl(fd, request, arg);
        } while (rc < 0 && errno == EINTR);
        return rc >= 0 ? rc : -errno;
    }
    void Close(int fd) override { ::close(fd); }
    int Fstat(int fd, struct stat& status) override {
        return ::fstat(fd, &status) == 0 ? 0 : -errno;
    }
};

} // namespace

IDeviceCalls& SystemDeviceCalls() {
    // Built on the first call, which C++ makes thread-safe.
    static CSystemDeviceCalls calls;
    return calls;
}
