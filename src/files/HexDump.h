// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>

// `bytes` as `hexdump -C` prints a file of them: offset, 16 bytes in two
// groups of 8, the printable ones between bars; a line that repeats the one
// before it becomes a single "*" line; the total length ends the text.
std::string FormatHexDump(std::span<const uint8_t> bytes);
