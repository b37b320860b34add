// SPDX-License-Identifier: MIT
#include "files/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads a regular file into memory through one descriptor, with a limit on its size. The type is
// checked on the open descriptor, so it is that of the file actually read. The bytes collect in a
// local buffer and reach the caller's string only if the result is still Ok after the close; on a
// failure that string stays as it was.
int OpenForReading(const std::string& strPath) {
    int fd;
    do {
        // Non-blocking, so that opening a pipe with no writer cannot hang; it
        // changes nothing for a regular file.
        fd = ::open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

SReadFile ReadWholeFile(const std::string& strPath, size_t nMaxBytes, std::string& strBytes) {
    const int fd = OpenForReading(strPath);
    if (fd < 0) {
        return {EReadFile::OpenFailed, errno};
    }
    // Starts as Ok. From here on failures are recorded instead of returned, so every path reaches
    // the close.
    SReadFile result;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result = {EReadFile::ReadFailed, errno};
    } else if (S_ISDIR(info.st_mode)) {
        result = {EReadFile::OpenFailed, EISDIR};
    } else if (!S_ISREG(info.st_mode)) {
        result = {EReadFile::NotAFile, 0};
    }
    std::string bytes;
    if (result.eResult == EReadFile::Ok) {
        // Only a hint, as the file may change while it is read.
        bytes.reserve(std::min(static_cast<size_t>(info.st_size), nMaxBytes) + 1);
    }
    char chunk[65536];
    while (result.eResult == EReadFile::Ok) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            result = {EReadFile::ReadFailed, errno};
        } else if (n == 0) {
            break;
        } else if (bytes.size() + static_cast<size_t>(n) > nMaxBytes) {
            // With a limit of 4096, a file of 4096 bytes passes and one of 4097 ends here.
            result = {EReadFile::TooLarge, 0};
        } else {
            bytes.append(chunk, static_cast<size_t>(n));
        }
    }
    // On network filesystems close can carry a late error; EINTR there still closed the file.
    if (::close(fd) != 0 && result.eResult == EReadFile::Ok && errno != EINTR) {
        result = {EReadFile::ReadFailed, errno};
    }
    if (result.eResult == EReadFile::Ok) {
        strBytes = std::move(bytes);
    }
    return result;
}
