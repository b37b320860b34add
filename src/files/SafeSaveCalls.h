// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

// The calls with which a safe save makes, fills, flushes and names files,
// behind an interface so tests can watch their order and step in between
// them. Errors come back as negative errno values, never through errno.
class ISaveCalls {
public:
    virtual ~ISaveCalls();
    // A file in `folder` that has no name yet (O_TMPFILE), open for writing:
    // a descriptor, or -errno when the folder or its file system cannot.
    virtual int OpenUnnamed(int folder, mode_t mode) = 0;
    // A new file `name` in `folder`, open for writing; -EEXIST when the name is taken.
    virtual int CreateNamed(int folder, const std::string& name, mode_t mode) = 0;
    // Writes at `offset`: how many bytes it wrote, or -errno.
    virtual ssize_t Write(int fd, const char* data, size_t size, off_t offset) = 0;
    // Brings the file's (or the folder's) data to the disk.
    virtual int Sync(int fd) = 0;
    // The descriptor is closed however it ends.
    virtual int Close(int fd) = 0;
    // Gives the unnamed file `fd` the name `name` in `folder`; -EEXIST when the name is taken.
    virtual int Link(int fd, int folder, const std::string& name) = 0;
    // Renames `from` to `to`, both in `folder`: over the file `to` names when
    // `bReplace`, else -EEXIST when there is one (where the file system can tell).
    virtual int Rename(int folder, const std::string& from, const std::string& to,
                       bool bReplace) = 0;
    virtual int Unlink(int folder, const std::string& name) = 0;
};

// The real calls into the kernel.
ISaveCalls& SystemSaveCalls();
