// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>

// A simulated chip's contents kept between runs in a file of exactly the
// chip's size: the span's size below.

enum class EChipFileLoad { Loaded, Missing, Refused };

// Fills `memory` from the chip file at `path`. Missing: no such file (its
// folder exists), and `memory` is erased (all 0xFF). Refused: a file of any
// other size than `memory`'s, not a regular file, one with more than one name
// (hard links), unreadable or read-only, or in a folder that does not exist;
// `memory` is unchanged and `error` says what to do.
EChipFileLoad LoadChipFile(const std::string& path, std::span<uint8_t> memory, std::string& error);

// What LoadChipFile would answer for a chip of `chipSize` bytes, without
// reading the file: Loaded stands for a chip file that can be loaded.
EChipFileLoad CheckChipFile(const std::string& path, size_t chipSize, std::string& error);

// Writes `memory` to `path` through a temporary file in the same folder that
// is renamed over it, so the file is never half written. An existing file
// keeps its permissions; one that is not a regular file of `memory`'s size,
// or has more than one name, is never replaced. False, with `error` for the
// user, when the file was not saved.
bool SaveChipFile(const std::string& path, std::span<const uint8_t> memory, std::string& error);
