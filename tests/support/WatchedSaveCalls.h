// SPDX-License-Identifier: MIT
#pragma once

#include "files/SafeSaveCalls.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

// Forwards every call to the system and notes it in `log`. It can refuse files
// without a name, as a file system without O_TMPFILE does, fail writes, and
// run `before` ahead of a call, to step in between the save's steps.
class CWatchedCalls : public ISaveCalls {
public:
    explicit CWatchedCalls(bool bRefuseUnnamed = false) : m_bRefuseUnnamed(bRefuseUnnamed) {}

    int OpenUnnamed(int folder, mode_t mode) override {
        if (m_bRefuseUnnamed) {
            Note("unnamed refused");
            return -EOPNOTSUPP;
        }
        m_nNewFile = m_system.OpenUnnamed(folder, mode);
        Note(m_nNewFile >= 0 ? "unnamed" : "unnamed refused");
        return m_nNewFile;
    }
    int CreateNamed(int folder, const std::string& name, mode_t mode) override {
        Note("named");
        return m_nNewFile = m_system.CreateNamed(folder, name, mode);
    }
    ssize_t Write(int fd, const char* data, size_t size, off_t offset) override {
        Note("write");
        return writeError != 0 ? -writeError : m_system.Write(fd, data, size, offset);
    }
    int Sync(int fd) override {
        Note(fd == m_nNewFile ? "sync new file" : "sync folder");
        return m_system.Sync(fd);
    }
    int Close(int fd) override {
        Note("close");
        return m_system.Close(fd);
    }
    int Link(int fd, int folder, const std::string& name) override {
        Note("link");
        return m_system.Link(fd, folder, name);
    }
    int Rename(int folder, const std::string& from, const std::string& to, bool bReplace) override {
        Note("rename");
        return m_system.Rename(folder, from, to, bReplace);
    }
    int Unlink(int folder, const std::string& name) override {
        Note("unlink " + name);
        return m_system.Unlink(folder, name);
    }

    // Where `call` first comes in the log; the log's size when it never came.
    size_t Position(const std::string& call) const {
        return static_cast<size_t>(std::find(log.begin(), log.end(), call) - log.begin());
    }

    std::function<void(const std::string& call)> before;
    // Set: every write fails with this errno, as on a full disk.
    int writeError = 0;
    std::vector<std::string> log;

private:
    void Note(const std::string& call) {
        if (before) {
            before(call);
        }
        log.push_back(call);
    }

    ISaveCalls& m_system = SystemSaveCalls();
    bool m_bRefuseUnnamed;
    int m_nNewFile = -1;
};
