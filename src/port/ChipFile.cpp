// SPDX-License-Identifier: MIT
#include "port/ChipFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Loads and saves a simulated chip's memory as a plain file of the same bytes. Both directions
// check the type and size of an existing file first and prepare their result aside: loading fills
// a staging buffer and copies it once everything has succeeded, saving writes a temporary file and
// renames it over the old one. Descriptors close by themselves on early returns, while the success
// paths close them explicitly so that a close error is reported.
constexpr off_t kChipFileSize = CAt24c08::kSize;

// Closes the descriptor unless Close() already did; Close() reports the result.
// The destructor only closes on paths that already report an error.
class CFileDescriptor {
public:
    // Takes ownership of the descriptor. A negative one, from a failed open, is allowed: Get()
    // shows it and the destructor leaves it alone.
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    // A copy would close the same descriptor twice.
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    ~CFileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    int Get() const { return m_fd; }
    bool Close() {
        const int fd = m_fd;
        // Given up whatever close returns: Linux frees the number even when close fails, and a
        // second close could hit a file opened since.
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Call it before anything else can change errno.
std::string SystemError() {
    return std::strerror(errno);
}

std::string WrongSizeMessage(const std::string& path, off_t size, const char* verdict) {
    return "The chip file " + path + " holds " + std::to_string(size) +
           " bytes, but a chip file holds exactly 1,024 (the AT24C08's contents). " + verdict +
           " Give the name of a 1,024-byte chip file, or a new name to start with an erased chip.";
}

std::string NotAFileMessage(const std::string& path, const char* verdict) {
    return "The chip file " + path + " is not a regular file. " + verdict +
           " Give the name of a 1,024-byte chip file, or a new name to start with an erased chip.";
}

// Reads up to `size` bytes, as many as the file has. -1 on error.
ssize_t ReadFully(int fd, uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        // A read may return less than asked for, so each round goes on from the offset reached.
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            // End of file: the short count goes back to the caller, which compares it with the
            // size it expects.
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// Repeats the write from the offset reached until all bytes are accepted, as one call may take
// only part of them. On false, errno still holds the reason.
bool WriteFully(int fd, const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// "chip.bin" gives ".", "/chip.bin" gives "/" and "/a/b/chip.bin" gives "/a/b".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates a new, empty file next to `path` that no one else uses. -1 on error.
int CreateTemporary(const std::string& path, std::string& tempPath) {
    for (int attempt = 0;; ++attempt) {
        // Process 1234 first tries "chip.bin.kestrin-1234-0" for "chip.bin". Staying in the same
        // folder lets the later rename replace the file in one step.
        tempPath = path + ".kestrin-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        // O_EXCL fails on a name that exists, so a file left by another run is not reused. The
        // umask narrows 0666 as for any new file.
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a taken name is worth another try; after the hundredth, numbered 99, the caller
        // gets -1 with EEXIST.
        if (fd >= 0 || errno != EEXIST || attempt == 99) {
            return fd;
        }
    }
}

} // namespace

EChipFileLoad LoadChipFile(const std::string& path, CAt24c08::Memory_t& memory,
                           std::string& error) {
    const char* const verdict = "Kestrin has not used or changed it.";
    // Non-blocking, so a FIFO given by mistake is refused instead of waited on.
    CFileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0) {
        if (errno == ENOENT) {
            // Only a file that can be created later stands for an erased chip.
            const std::string folder = FolderOf(path);
            struct stat folderInfo {};
            // Refusing here tells the user about a missing folder now, not at the save, when the
            // chip's changes would be at stake.
            if (::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) {
                error = "Cannot keep the simulated chip in " + path + ": the folder " + folder +
                        " does not exist. Create the folder, or give another file name.";
                return EChipFileLoad::Refused;
            }
            memory.fill(0xFF);
            return EChipFileLoad::Missing;
        }
        error = "Cannot open the chip file " + path + ": " + SystemError() +
                ". Check that you may read it, or give another file name.";
        return EChipFileLoad::Refused;
    }
    struct stat info {};
    // Asks about the open descriptor, not the path, so the answer holds for the file that is read
    // below.
    if (::fstat(file.Get(), &info) != 0) {
        error = "Cannot examine the chip file " + path + ": " + SystemError() +
                ". Check the file, or give another file name.";
        return EChipFileLoad::Refused;
    }
    if (!S_ISREG(info.st_mode)) {
        error = NotAFileMessage(path, verdict);
        return EChipFileLoad::Refused;
    }
    if (info.st_size != kChipFileSize) {
        error = WrongSizeMessage(path, info.st_size, verdict);
        return EChipFileLoad::Refused;
    }
    // One byte of room more than a chip, to notice a file that grew meanwhile.
    uint8_t staging[CAt24c08::kSize + 1];
    const ssize_t n = ReadFully(file.Get(), staging, sizeof staging);
    if (n < 0) {
        error = "Cannot read the chip file " + path + ": " + SystemError() +
                ". Check the file and the disk, or give another file name.";
        return EChipFileLoad::Refused;
    }
    if (n != kChipFileSize) {
        // A file that shrank shows its shorter count; one that grew shows 1,025, the most the
        // buffer takes.
        error = WrongSizeMessage(path, n, verdict);
        return EChipFileLoad::Refused;
    }
    if (!file.Close()) {
        error = "Cannot close the chip file " + path + ": " + SystemError() +
                ". Check the file and the disk, or give another file name.";
        return EChipFileLoad::Refused;
    }
    // The first change to the caller's memory on this path; the refusals above leave it as it was.
    std::memcpy(memory.data(), staging, memory.size());
    return EChipFileLoad::Loaded;
}

bool SaveChipFile(const std::string& path, const CAt24c08::Memory_t& memory, std::string& error) {
    const char* const verdict = "Kestrin has not overwritten it.";
    const std::string unchanged =
        " The chip file keeps its previous contents; check that the folder exists, that you may "
        "write to it and that the disk has room.";
    struct stat existing {};
    const bool bExists = ::stat(path.c_str(), &existing) == 0;
    // ENOENT just means a new file. After any other error it is unknown what the path holds, so
    // nothing is replaced.
    if (!bExists && errno != ENOENT) {
        error =
            "Cannot save the simulated chip to " + path + ": " + SystemError() + "." + unchanged;
        return false;
    }
    if (bExists && !S_ISREG(existing.st_mode)) {
        error = NotAFileMessage(path, verdict);
        return false;
    }
    // Keeps a file named by mistake from being replaced by chip contents.
    if (bExists && existing.st_size != kChipFileSize) {
        error = WrongSizeMessage(path, existing.st_size, verdict);
        return false;
    }

    std::string tempPath;
    CFileDescriptor temp(CreateTemporary(path, tempPath));
    if (temp.Get() < 0) {
        error = "Cannot create a temporary file next to " + path + ": " + SystemError() + "." +
                unchanged;
        return false;
    }
    // The steps run in order and stop at the first failure. Contents and permissions must be
    // flushed before the rename, or a crash could leave the chip file's name on incomplete data.
    const char* failed = nullptr;
    if (!WriteFully(temp.Get(), memory.data(), memory.size())) {
        failed = "writing";
    } else if (bExists && ::fchmod(temp.Get(), existing.st_mode & 07777) != 0) {
        failed = "setting the permissions of";
    } else if (::fsync(temp.Get()) != 0) {
        failed = "flushing";
    } else if (!temp.Close()) {
        failed = "closing";
    } else if (::rename(tempPath.c_str(), path.c_str()) != 0) {
        failed = "renaming";
    }
    if (failed != nullptr) {
        // Built before the unlink, which can overwrite the errno of the failed step.
        error = "Cannot save the simulated chip to " + path + ": " + failed + " " + tempPath +
                " failed (" + SystemError() + ")." + unchanged;
        if (::unlink(tempPath.c_str()) != 0) {
            error += " Delete " + tempPath + " by hand (" + SystemError() + ").";
        }
        return false;
    }

    // The rename is only durable once the folder is on disk too.
    const std::string folder = FolderOf(path);
    CFileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0 || ::fsync(dir.Get()) != 0 || !dir.Close()) {
        // The rename has already taken effect, so this message leaves out the sentence about the
        // previous contents.
        error = "The simulated chip was saved to " + path + ", but flushing its folder " + folder +
                " failed (" + SystemError() + "), so a power cut could still lose it.";
        return false;
    }
    return true;
}
