// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <sys/stat.h>

// The system calls the kernel's ports need, behind an interface so tests can
// stand in for the kernel. Errors come back as negative errno values, never
// through the global errno.
class IDeviceCalls {
public:
    virtual ~IDeviceCalls();
    // Opens `path` for reading and writing: a descriptor, or -errno.
    virtual int Open(const std::string& path) = 0;
    // What the ioctl returned (0 or more), or -errno.
    virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void Close(int fd) = 0;
    // What fstat says of the file open at `fd`: 0, or -errno. Stand-ins for
    // ports whose device number nothing asks for keep this -ENOSYS.
    virtual int Fstat(int fd, struct stat& status);
};

// The real calls into the kernel.
IDeviceCalls& SystemDeviceCalls();
