// SPDX-License-Identifier: MIT
#include "files/FileMessages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char* OpenAdvice(int nErrno) {
    switch (nErrno) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return "Check the file's name and folder, then open it again.";
    case EACCES:
    case EPERM:
        return "Check the file's permissions, or copy it to a place where you may read it.";
    case EISDIR:
        return "Choose a file, not a folder.";
    case EBADF:
        // Only standard input can be a descriptor that is not open: it was closed.
        return "It is closed; give the file by name, or pipe or redirect it in.";
    default:
        return "Check the disk or medium, then open the file again.";
    }
}

const char* SaveAdvice(int nErrno) {
    switch (nErrno) {
    case ENOENT:
    case ENOTDIR:
        return "choose a folder that exists";
    case EACCES:
    case EPERM:
        return "check the permissions of the file and its folder, or choose another folder";
    case ENOSPC:
    case EDQUOT:
        return "free some space or choose another disk";
    case EFBIG:
        return "raise the file size limit (ulimit -f) or choose another disk";
    case EROFS:
        return "choose a folder on a disk that is not read-only";
    case EISDIR:
        return "choose a file name, not a folder";
    case ELOOP:
        return "fix the symbolic link or choose another name";
    case ENAMETOOLONG:
        return "choose a shorter name";
    case EINVAL:
        // What FAT and similar file systems answer to a name with : ? * or ".
        return "choose a name the disk's file system allows, without characters such as : ? * "
               "or \"";
    default:
        return "check the disk and choose another folder if it happens again";
    }
}

// "0x0000 to 0xFFFF" for an image of `nImageSize` bytes: both addresses as wide
// as the last one needs, at least four digits.
std::string ImageRange(size_t nImageSize) {
    char last[24];
    std::snprintf(last, sizeof last, "%04zX", nImageSize - 1);
    return "0x" + std::string(std::strlen(last), '0') + " to 0x" + last;
}

std::string HexAdvice(EHexFault eKind, size_t nImageSize) {
    switch (eKind) {
    case EHexFault::NotHex:
        return "This is not an Intel HEX file; choose the .hex file your tool wrote.";
    case EHexFault::Unsupported:
        return "Export the file again as plain Intel HEX (record types 00 to 05).";
    case EHexFault::OutsideImage:
        return "The image holds addresses " + ImageRange(nImageSize) +
               " only; export just the data for the chip.";
    case EHexFault::CrossesSegment:
        return "Export the file again from the tool that made it, with extended linear address "
               "records (type 04) if it offers them.";
    case EHexFault::ByteOrderMark:
        return "Save the file again as plain ASCII text without a byte-order mark.";
    case EHexFault::NoEnd:
        return "A whole Intel HEX file ends with the end-of-file record :00000001FF; download "
               "or export the file again.";
    case EHexFault::Contradicts:
        return "The file does not say which byte the chip should hold there; export it again "
               "from the tool that made it.";
    case EHexFault::AfterEnd:
        return "Only blank lines (or Ctrl+Z padding) may follow the end-of-file record (two "
               "files joined into one look like this); export the file again from the tool that "
               "made it.";
    case EHexFault::Damaged:
        break;
    }
    return "The file is damaged; export it again from the tool that made it.";
}

std::string ExtensionText(const std::string& strExt) {
    return strExt.empty() ? "the name has no extension" : "the name ends in ." + strExt;
}

} // namespace

std::string OpenFailedMessage(const std::string& strPath, int nErrno) {
    return "Cannot open " + strPath + ": " + std::strerror(nErrno) + ". " + OpenAdvice(nErrno);
}

std::string ReadFailedMessage(const std::string& strPath, int nErrno) {
    return "Cannot read " + strPath + ": " + std::strerror(nErrno) + ". " + OpenAdvice(nErrno);
}

std::string NotAFileMessage(const std::string& strPath) {
    return "Cannot open " + strPath +
           ": it is a device, pipe or socket, not a file. Choose a .hex or .bin file.";
}

std::string HexRefusedMessage(const std::string& strPath, const SHexFault& fault,
                              size_t nImageSize) {
    return "Cannot load " + strPath + ": line " + std::to_string(fault.nLine) + ": " +
           fault.strReason + ". " + HexAdvice(fault.eKind, nImageSize);
}

std::string BinaryTooLargeMessage(const std::string& strPath, const std::string& strChip,
                                  size_t nChipSize) {
    const std::string size = GroupedNumber(static_cast<long long>(nChipSize));
    return "Cannot load " + strPath + ": it holds more than the " + strChip + "'s " + size +
           " bytes. Choose a binary file made for this chip, of at most " + size + " bytes.";
}

std::string HexTooLargeMessage(const std::string& strPath, size_t nMaxBytes, size_t nImageSize) {
    return "Cannot load " + strPath + ": the file holds more than " +
           std::to_string(nMaxBytes >> 20) + " MiB, far more than Intel HEX text for a " +
           GroupedNumber(static_cast<long long>(nImageSize >> 10)) +
           " KiB image. Check that this is the right file.";
}

std::string OpenExtensionMessage(const std::string& strPath, const std::string& strExt) {
    return "Cannot open " + strPath +
           ": Kestrin reads .hex (Intel HEX) and .bin (raw binary) "
           "files only, and " +
           ExtensionText(strExt) + ". Choose a .hex or .bin file, or rename this one.";
}

std::string SaveExtensionMessage(const std::string& strPath, const std::string& strExt) {
    return "Cannot save " + strPath +
           ": Kestrin writes .hex (Intel HEX) and .bin (raw binary) "
           "files only, and " +
           ExtensionText(strExt) + ". Nothing was saved; choose a name ending in .hex or .bin.";
}

std::string SaveFailedMessage(const std::string& strPath, const std::string& strReason, int nErrno,
                              ESaveOutcome eOutcome, bool bExisted) {
    std::string text = "Cannot save " + strPath + ": " + strReason + ". ";
    if (eOutcome == ESaveOutcome::InPlace) {
        text += "The file was being overwritten and may now be incomplete; ";
    } else if (bExisted) {
        text += "The file was left as it was; ";
    } else {
        text += "No file was created; ";
    }
    return text + SaveAdvice(nErrno) + ", then save again.";
}

std::string SaveNotAFileMessage(const std::string& strPath) {
    return "Cannot save " + strPath +
           ": it is a device, pipe or socket, not a file, and Kestrin saves only into files. "
           "Nothing was written to it; choose a file's name, then save again.";
}

std::string TemporaryLeftNote(const std::string& strTemporary, int nErrno) {
    return " The temporary file " + strTemporary + " could not be removed (" +
           std::strerror(nErrno) + "); delete it by hand.";
}

std::string SaveNotFlushedMessage(const std::string& strPath, int nErrno) {
    return "Saved " + strPath +
           ", but its folder could not be flushed to disk: " + std::strerror(nErrno) +
           ". Check the disk, then save again.";
}

std::string GroupedNumber(long long n) {
    const std::string digits = std::to_string(n);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && digits[i - 1] != '-' && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return text;
}
