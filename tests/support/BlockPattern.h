// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

// `n` bytes that differ from their neighbours, and in each 64 KiB block from
// the others: a block read or written as a copy of another shows.
inline std::string BlockPattern(int n) {
    std::string bytes(static_cast<size_t>(n), '\0');
    for (int i = 0; i < n; ++i) {
        bytes[static_cast<size_t>(i)] =
            static_cast<char>((i * 7 + i / 256 + i / 65536 * 101) & 0xFF);
    }
    return bytes;
}
