// SPDX-License-Identifier: MIT
#include "files/ImageFile.h"

#include "files/FileMessages.h"
#include "files/IntelHex.h"
#include "files/SafeSave.h"
#include "files/WholeFile.h"

#include <algorithm>
#include <cctype>

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

EImageFormat FormatOfExtension(std::string_view ext) {
    if (EqualsIgnoringCase(ext, "hex")) {
        return EImageFormat::Hex;
    }
    if (EqualsIgnoringCase(ext, "bin")) {
        return EImageFormat::Binary;
    }
    return EImageFormat::Other;
}

std::string ExtensionOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

SImageLoad LoadImageFile(const std::string& path, const std::string& ext,
                         std::span<uint8_t> staging) {
    EImageFormat format = FormatOfExtension(ext);
    std::string bytes;
    const SReadFile read = ReadWholeFile(
        path, format == EImageFormat::Binary ? staging.size() : kMaxHexFileBytes, bytes);
    switch (read.eResult) {
    case EReadFile::OpenFailed:
        return {false, 0, OpenFailedMessage(path, read.nErrno)};
    case EReadFile::ReadFailed:
        return {false, 0, ReadFailedMessage(path, read.nErrno)};
    case EReadFile::NotAFile:
        return {false, 0, NotAFileMessage(path)};
    case EReadFile::TooLarge:
        return {false, 0,
                format == EImageFormat::Hex ? HexTooLargeMessage(path, kMaxHexFileBytes)
                                            : BinaryTooLargeMessage(path, staging.size())};
    case EReadFile::Ok:
        break;
    }
    if (format == EImageFormat::Other) {
        format = !bytes.empty() && bytes[0] == ':' ? EImageFormat::Hex : EImageFormat::Binary;
    }
    if (format == EImageFormat::Hex) {
        const SHexLoad load = LoadHex(bytes, staging);
        if (!load.bOk) {
            return {false, 0, HexRefusedMessage(path, load.fault)};
        }
        return {true, load.nDataLen, {}};
    }
    if (bytes.size() > staging.size()) {
        return {false, 0, BinaryTooLargeMessage(path, staging.size())};
    }
    std::copy(bytes.begin(), bytes.end(), staging.begin());
    return {true, static_cast<int>(bytes.size()), {}};
}

std::string SaveImageFile(const std::string& path, const std::string& ext,
                          std::span<const uint8_t> bytes) {
    switch (FormatOfExtension(ext)) {
    case EImageFormat::Hex:
        return SaveFileSafely(path, FormatHex(bytes));
    case EImageFormat::Binary:
        return SaveFileSafely(
            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    case EImageFormat::Other:
        break;
    }
    return SaveExtensionMessage(path, ext);
}
