// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

enum class EReadFile {
    Ok,
    OpenFailed, // nErrno says why
    ReadFailed, // nErrno says why
    NotAFile,   // a device, pipe or socket
    TooLarge,   // the file holds more than the limit
};

struct SReadFile {
    EReadFile eResult = EReadFile::Ok;
    int nErrno = 0;
};

// Reads the whole regular file at `strPath` into `strBytes`, refusing one of more
// than `nMaxBytes` bytes before reading further.
SReadFile ReadWholeFile(const std::string& strPath, size_t nMaxBytes, std::string& strBytes);
