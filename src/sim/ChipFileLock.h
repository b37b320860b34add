// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>

// Keeps a simulated chip's file to one program at a time, as the kernel keeps
// a real port: a window and kestrin-cli on the same chip file would each undo
// the other's writes. The lock is on a file beside the chip file, named after
// it, because saving replaces the chip file itself with a new one.
class CChipFileLock {
public:
    // Locks the chip file at `chipFile` (which need not exist yet), however it
    // is reached: through a link or by a relative path, the same file is the
    // same lock. Null, with `error` for the user, when another program holds it
    // or the lock cannot be taken.
    static std::unique_ptr<CChipFileLock> Acquire(const std::string& chipFile, std::string& error);

    CChipFileLock(const CChipFileLock&) = delete;
    CChipFileLock& operator=(const CChipFileLock&) = delete;
    // Releases the lock; the lock file stays for the next program.
    ~CChipFileLock();

    // The lock file, for messages and tests.
    const std::string& Path() const { return m_strPath; }

private:
    CChipFileLock(int fd, std::string path) : m_nFd(fd), m_strPath(std::move(path)) {}

    int m_nFd;
    std::string m_strPath;
};
