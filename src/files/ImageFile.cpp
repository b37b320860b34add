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
                         std::span<uint8_t> staging, const SImageChip& chip) {
    const EImageFormat format = FormatOfExtension(ext);
    if (format == EImageFormat::Other) {
        return {0, OpenExtensionMessage(path, ext), {}};
    }
    std::string bytes;
    const SReadFile read = ReadWholeFile(
        path, format == EImageFormat::Binary ? staging.size() : kMaxHexFileBytes, bytes);
    switch (read.eResult) {
    case EReadFile::OpenFailed:
        return {0, OpenFailedMessage(path, read.nErrno), {}};
    case EReadFile::ReadFailed:
        return {0, ReadFailedMessage(path, read.nErrno), {}};
    case EReadFile::NotAFile:
        return {0, NotAFileMessage(path), {}};
    case EReadFile::TooLarge:
        return {0,
                format == EImageFormat::Hex
                    ? HexTooLargeMessage(path, kMaxHexFileBytes, staging.size())
                    : BinaryTooLargeMessage(path, chip.strName, chip.nSize),
                {}};
    case EReadFile::Ok:
        break;
    }
    return LoadImageBytes(path, bytes, format, staging, chip);
}

SImageLoad LoadImageBytes(const std::string& name, std::string_view bytes, EImageFormat format,
                          std::span<uint8_t> staging, const SImageChip& chip) {
    if (format == EImageFormat::Hex) {
        SHexLoad load = LoadHex(bytes, staging);
        if (!load.bOk) {
            return {0, HexRefusedMessage(name, load.fault, staging.size()), {}};
        }
        return {load.nDataLen, {}, std::move(load.supplied)};
    }
    if (bytes.size() > staging.size()) {
        return {0, BinaryTooLargeMessage(name, chip.strName, chip.nSize), {}};
    }
    std::copy(bytes.begin(), bytes.end(), staging.begin());
    std::vector<bool> supplied(staging.size(), false);
    std::fill_n(supplied.begin(), bytes.size(), true);
    return {static_cast<int>(bytes.size()), {}, std::move(supplied)};
}

int SImageLoad::SuppliedBelow(int limit) const {
    const auto end = supplied.begin() + std::clamp<ptrdiff_t>(limit, 0, std::ssize(supplied));
    return static_cast<int>(std::count(supplied.begin(), end, true));
}

int SImageLoad::FirstSuppliedFrom(int limit) const {
    const auto from = supplied.begin() + std::clamp<ptrdiff_t>(limit, 0, std::ssize(supplied));
    const auto found = std::find(from, supplied.end(), true);
    return found == supplied.end() ? -1 : static_cast<int>(found - supplied.begin());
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

std::string SaveImageFile(const std::string& path, const std::string& ext,
                          std::span<const uint8_t> bytes, const std::vector<bool>& given) {
    if (FormatOfExtension(ext) == EImageFormat::Hex) {
        return SaveFileSafely(path, FormatHexGiven(bytes, given));
    }
    return SaveImageFile(path, ext, bytes);
}
