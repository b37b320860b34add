// SPDX-License-Identifier: MIT
#pragma once

#include <unistd.h>

// Owns an open file descriptor and closes it on every way out. Close() closes
// it early and says whether that worked, for paths that must know.
class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd = -1) : m_nFd(fd) {}
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    ~CFileDescriptor() { Reset(-1); }

    int Get() const { return m_nFd; }
    // Owns `fd` from now on; the one held before is closed.
    void Reset(int fd) {
        if (m_nFd >= 0) {
            ::close(m_nFd);
        }
        m_nFd = fd;
    }
    bool Close() {
        const int fd = m_nFd;
        m_nFd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_nFd;
};
