// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// An Intel HEX data record of `bytes` at `address`, for files with gaps.
inline std::string HexRecord(int address, const std::string& bytes) {
    char text[16];
    std::snprintf(text, sizeof text, ":%02X%04X00", static_cast<unsigned>(bytes.size()),
                  static_cast<unsigned>(address));
    std::string line = text;
    // The address counts as two separate bytes; the record type 00 adds nothing.
    unsigned sum = static_cast<unsigned>(bytes.size()) + static_cast<unsigned>(address >> 8) +
                   static_cast<unsigned>(address & 0xFF);
    for (const char c : bytes) {
        // Without the cast, a negative char would print as eight digits.
        std::snprintf(text, sizeof text, "%02X", static_cast<uint8_t>(c));
        line += text;
        sum += static_cast<uint8_t>(c);
    }
    // For "A" at 0x0100 the sum is 0x43, giving BD; the outer mask turns 0x100 into 00.
    std::snprintf(text, sizeof text, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + text;
}

inline const std::string kHexEndRecord = ":00000001FF\r\n";
