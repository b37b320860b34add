// SPDX-License-Identifier: MIT
#pragma once

#include "files/IntelHex.h"

#include <cstddef>
#include <string>

// The texts shown when a file cannot be loaded or saved: what happened, where,
// and what to do, one sentence each.

// The file could not be opened or read; `nErrno` is the system's reason.
std::string OpenFailedMessage(const std::string& strPath, int nErrno);
std::string ReadFailedMessage(const std::string& strPath, int nErrno);

// The path names a device, pipe or socket.
std::string NotAFileMessage(const std::string& strPath);

// The reader refused the file's text, meant for an image of `nImageSize` bytes.
std::string HexRefusedMessage(const std::string& strPath, const SHexFault& fault,
                              size_t nImageSize);

// A raw binary file with more bytes than the image holds, told in terms of the
// chip it was meant for, the `strChip` of `nChipSize` bytes.
std::string BinaryTooLargeMessage(const std::string& strPath, const std::string& strChip,
                                  size_t nChipSize);

// A file larger than any Intel HEX text for an image of `nImageSize` bytes could be.
std::string HexTooLargeMessage(const std::string& strPath, size_t nMaxBytes, size_t nImageSize);

// Open File or Save File with an extension other than hex or bin.
std::string OpenExtensionMessage(const std::string& strPath, const std::string& strExt);
std::string SaveExtensionMessage(const std::string& strPath, const std::string& strExt);

// What became of the file when a save failed.
enum class ESaveOutcome {
    Kept,    // the file as it was before, or still no file where there was none
    InPlace, // it was being overwritten in place and may now be incomplete
};

// A save failed. `strReason` is the system's text for `nErrno`, or a plain clause
// such as "it is a folder"; `nErrno` also picks the advice (0: general advice).
std::string SaveFailedMessage(const std::string& strPath, const std::string& strReason, int nErrno,
                              ESaveOutcome eOutcome, bool bExisted);

// A save to a device, pipe or socket, which is refused untouched.
std::string SaveNotAFileMessage(const std::string& strPath);

// Added to a save failure when the temporary file could not be removed either.
std::string TemporaryLeftNote(const std::string& strTemporary, int nErrno);

// The new file is in place, but its folder entry may not have reached the disk.
std::string SaveNotFlushedMessage(const std::string& strPath, int nErrno);

// A count as people write it: "65,536".
std::string GroupedNumber(long long n);
