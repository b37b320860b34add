// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The checksums the window shows of an image's bytes, computed here so that
// they match what other tools print: CRC-32 as zlib's crc32() and Python's
// zlib.crc32 (reflected, polynomial 0xEDB88320, starting from and ending
// with all bits inverted), the byte sums modulo 256 and 65,536, and SHA-256
// as sha256sum prints it.
struct SChecksums {
    uint32_t nCrc32 = 0;
    uint8_t nSum8 = 0;
    uint16_t nSum16 = 0;
    std::array<uint8_t, 32> sha256{};

    bool operator==(const SChecksums&) const = default;
};

// The checksums of `bytes`.
SChecksums ComputeChecksums(std::span<const uint8_t> bytes);

// The checksums of `data` followed by 0xFF up to `size` bytes in all, as a
// write of `data` leaves a chip of `size` bytes; no buffer of `size` bytes is
// made. A `size` below the data's length counts the data alone.
SChecksums ComputePaddedChecksums(std::span<const uint8_t> data, size_t size);

// The addresses of the image the window has selected, both ends included.
struct SImageSelection {
    int nFirst = 0;
    int nLast = 0;
};

// One line of the checksums after `what` (its own words and byte count):
//   "<what>: CRC-32 1A2B3C4D, sum8 5E, sum16 1F5E, SHA-256 <64 digits>"
// CRC-32 in eight, sum8 in two and sum16 in four uppercase hex digits; the
// SHA-256 in all its 64 lowercase hex digits, as sha256sum prints it.
std::string ChecksumLine(const std::string& what, const SChecksums& sums);

// The window's "Checksums" text: a line each (as ChecksumLine), joined by
// "\n" with none after the last:
//   "Data (1,024 bytes): ..."                    image bytes 0 to `dataLen` - 1
//   "Whole chip as written (32,768 bytes): ..."  those, then 0xFF to `chipSize`
//   "Selection 0x0010-0x001F (16 bytes): ..."    only with a `selection`
// The counts read as in the core's messages ("1 byte", "65,536 bytes"), the
// selection's addresses as AddressRangeText shows them on this chip. Data
// longer than the chip, which a write refuses, gets this second line (one
// line, wrapped here):
//   "Whole chip as written (256 bytes): none, the data is longer than the
//    chip, which a write refuses; choose the chip the file is for"
// `image` holds at least `dataLen` bytes and the selection's.
std::string ChecksumText(std::span<const uint8_t> image, int dataLen, int chipSize,
                         const std::optional<SImageSelection>& selection);
