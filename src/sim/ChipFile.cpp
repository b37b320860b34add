// SPDX-License-Identifier: MIT
#include "sim/ChipFile.h"

#include "files/FileDescriptor.h"
#include "files/FileMessages.h"
#include "files/PathNames.h"
#include "files/SafeSave.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {

std::string SystemError() {
    return std::strerror(errno);
}

std::string WhatToGive(size_t chipSize) {
    return " Give the name of a chip file of " + GroupedNumber(static_cast<long long>(chipSize)) +
           " bytes, or a new name to start with an erased chip.";
}

// The chip's size also in kilobits, as its name gives it (24C32: 32 kbit).
std::string WrongSizeMessage(const std::string& path, off_t size, size_t chipSize,
                             const char* verdict) {
    std::string text = "The chip file " + path + " holds " + GroupedNumber(size) +
                       " bytes, but a chip file for this chip holds exactly " +
                       GroupedNumber(static_cast<long long>(chipSize));
    if (chipSize % 128 == 0) {
        text += " (its whole " + std::to_string(chipSize / 128) + " kbit)";
    }
    return text + ". " + verdict + WhatToGive(chipSize);
}

std::string NotAFileMessage(const std::string& path, size_t chipSize, const char* verdict) {
    return "The chip file " + path + " is not a regular file. " + verdict + WhatToGive(chipSize);
}

// A second name for the file would let another program use the same chip
// unlocked, and a save, which puts a new file under this name, would leave the
// other names with the old chip.
std::string LinkedMessage(const std::string& path, nlink_t links, const char* verdict) {
    return "The chip file " + path + " has " + GroupedNumber(static_cast<long long>(links)) +
           " names (hard links): another program could use the chip through another name at "
           "the same time, and saving would leave the other names with the old contents. " +
           verdict + " Give a copy of it instead (cp " + path +
           " COPY.bin), or delete its other names.";
}

// Reads up to `size` bytes, as many as the file has. -1 on error.
ssize_t ReadFully(int fd, uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

namespace {

// Everything LoadChipFile checks before it reads: `file` is then open on the
// chip file, unless it is Missing.
EChipFileLoad OpenChipFile(const std::string& path, size_t chipSize, CFileDescriptor& file,
                           std::string& error) {
    const char* const verdict = "Kestrin has not used or changed it.";
    // Non-blocking, so a FIFO given by mistake is refused instead of waited on.
    file.Reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0) {
        if (errno == ENOENT) {
            // Only a file that can be created later stands for an erased chip.
            const std::string folder = FolderOf(path);
            struct stat folderInfo {};
            if (::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) {
                error = "Cannot keep the simulated chip in " + path + ": the folder " + folder +
                        " does not exist. Create the folder, or give another file name.";
                return EChipFileLoad::Refused;
            }
            return EChipFileLoad::Missing;
        }
        error = "Cannot open the chip file " + path + ": " + SystemError() +
                ". Check that you may read it, or give another file name.";
        return EChipFileLoad::Refused;
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        error = "Cannot examine the chip file " + path + ": " + SystemError() +
                ". Check the file, or give another file name.";
        return EChipFileLoad::Refused;
    }
    if (!S_ISREG(info.st_mode)) {
        error = NotAFileMessage(path, chipSize, verdict);
        return EChipFileLoad::Refused;
    }
    if (info.st_size != static_cast<off_t>(chipSize)) {
        error = WrongSizeMessage(path, info.st_size, chipSize, verdict);
        return EChipFileLoad::Refused;
    }
    if (info.st_nlink > 1) {
        error = LinkedMessage(path, info.st_nlink, verdict);
        return EChipFileLoad::Refused;
    }
    // Every command that changes the chip saves it here; a file its owner made
    // read-only is refused now rather than failing, or being replaced, later.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        error = "Cannot use the chip file " + path + ": " + SystemError() +
                " (it is not writable). Kestrin has not used or changed it. Make it writable "
                "(chmod u+w), or give another file name.";
        return EChipFileLoad::Refused;
    }
    return EChipFileLoad::Loaded;
}

} // namespace

EChipFileLoad CheckChipFile(const std::string& path, size_t chipSize, std::string& error) {
    CFileDescriptor file;
    return OpenChipFile(path, chipSize, file, error);
}

EChipFileLoad LoadChipFile(const std::string& path, std::span<uint8_t> memory, std::string& error) {
    CFileDescriptor file;
    const EChipFileLoad checked = OpenChipFile(path, memory.size(), file, error);
    if (checked == EChipFileLoad::Missing) {
        std::fill(memory.begin(), memory.end(), 0xFF);
    }
    if (checked != EChipFileLoad::Loaded) {
        return checked;
    }
    // One byte of room more than a chip, to notice a file that grew meanwhile.
    std::vector<uint8_t> staging(memory.size() + 1);
    const ssize_t n = ReadFully(file.Get(), staging.data(), staging.size());
    if (n < 0) {
        error = "Cannot read the chip file " + path + ": " + SystemError() +
                ". Check the file and the disk, or give another file name.";
        return EChipFileLoad::Refused;
    }
    if (n != static_cast<ssize_t>(memory.size())) {
        error = WrongSizeMessage(path, n, memory.size(), "Kestrin has not used or changed it.");
        return EChipFileLoad::Refused;
    }
    if (!file.Close()) {
        error = "Cannot close the chip file " + path + ": " + SystemError() +
                ". Check the file and the disk, or give another file name.";
        return EChipFileLoad::Refused;
    }
    std::copy_n(staging.begin(), memory.size(), memory.begin());
    return EChipFileLoad::Loaded;
}

bool SaveChipFile(const std::string& path, std::span<const uint8_t> memory, std::string& error) {
    const char* const verdict = "Kestrin has not overwritten it.";
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            error = NotAFileMessage(path, memory.size(), verdict);
            return false;
        }
        if (existing.st_size != static_cast<off_t>(memory.size())) {
            error = WrongSizeMessage(path, existing.st_size, memory.size(), verdict);
            return false;
        }
        if (existing.st_nlink > 1) {
            error = LinkedMessage(path, existing.st_nlink, verdict);
            return false;
        }
    }
    error = SaveFileSafely(
        path, std::string_view(reinterpret_cast<const char*>(memory.data()), memory.size()));
    return error.empty();
}
