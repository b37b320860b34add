// SPDX-License-Identifier: MIT
#include "files/HexDump.h"

#include <algorithm>
#include <cstdio>

std::string FormatHexDump(std::span<const uint8_t> bytes) {
    std::string text;
    bool bRepeating = false;
    for (size_t offset = 0; offset < bytes.size(); offset += 16) {
        const std::span<const uint8_t> line =
            bytes.subspan(offset, std::min<size_t>(16, bytes.size() - offset));
        if (offset >= 16 && line.size() == 16 &&
            std::equal(line.begin(), line.end(),
                       bytes.begin() + static_cast<ptrdiff_t>(offset - 16))) {
            if (!bRepeating) {
                text += "*\n";
                bRepeating = true;
            }
            continue;
        }
        bRepeating = false;
        char field[32];
        std::snprintf(field, sizeof field, "%08zx  ", offset);
        text += field;
        for (size_t i = 0; i < 16; ++i) {
            if (i < line.size()) {
                std::snprintf(field, sizeof field, "%02x ", line[i]);
                text += field;
            } else {
                text += "   ";
            }
            if (i == 7) {
                text += ' ';
            }
        }
        text += " |";
        for (const uint8_t byte : line) {
            text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
        }
        text += "|\n";
    }
    if (!bytes.empty()) {
        char field[32];
        std::snprintf(field, sizeof field, "%08zx\n", bytes.size());
        text += field;
    }
    return text;
}
