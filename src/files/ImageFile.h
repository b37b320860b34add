// SPDX-License-Identifier: MIT
#pragma once

// Loading the image from a file and saving it to one, in Intel HEX or raw binary.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class EImageFormat { Hex, Binary, Other };

// "hex" and "bin" in any case; anything else is Other.
EImageFormat FormatOfExtension(std::string_view ext);

// What follows the last '.' of the path's file name (not of a folder in it), or
// "" when the name has no dot.
std::string ExtensionOf(std::string_view path);

// The largest Intel HEX file loaded: far above the text for a full 256 KiB image
// in one-byte records (under 4 MiB), yet a limit for a device that never ends.
inline constexpr size_t kMaxHexFileBytes = size_t{64} << 20;

// The chip an image is loaded for, by name ("24C08") and size in bytes. A
// binary file too large even for the image is refused in its terms: the chip
// is what the file was chosen for.
struct SImageChip {
    std::string strName;
    size_t nSize = 0;
};

// What a load did: like a save, it fails with the message for the user and
// succeeds without one.
struct SImageLoad {
    int nDataLen = 0;       // on success: the new data length
    std::string strMessage; // on failure: what to tell the user
    // On success: true at every address the file gave a byte for. A data
    // length can reach past these (a HEX record of 0 bytes raises it).
    std::vector<bool> supplied;

    bool Ok() const { return strMessage.empty(); }
    // How many addresses below `limit` the file gave a byte for.
    int SuppliedBelow(int limit) const;
    // The lowest address at or above `limit` the file gave a byte for, or -1.
    int FirstSuppliedFrom(int limit) const;
};

// Loads the file at `path` into `staging`, a copy of the current image, for
// `chip`: the file's bytes land at their offsets and every other byte keeps its
// value. The extension decides the format (any case); a file whose extension
// is neither hex nor bin is refused unread. On failure `staging` may hold part
// of the file and must not be kept.
SImageLoad LoadImageFile(const std::string& path, const std::string& ext,
                         std::span<uint8_t> staging, const SImageChip& chip);

// The same for bytes already in memory (standard input), named `name` in
// messages, in `format` (Hex or Binary).
SImageLoad LoadImageBytes(const std::string& name, std::string_view bytes, EImageFormat format,
                          std::span<uint8_t> staging, const SImageChip& chip);

// Saves `bytes` (image offset 0 onward) at `path` in the format the extension
// names, safely (see SaveFileSafely). Returns "" on success, else the message.
std::string SaveImageFile(const std::string& path, const std::string& ext,
                          std::span<const uint8_t> bytes);
// The same, an Intel HEX file holding only the bytes `given` marks (an image
// from a file with gaps keeps them); a binary file holds them all.
std::string SaveImageFile(const std::string& path, const std::string& ext,
                          std::span<const uint8_t> bytes, const std::vector<bool>& given);
