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
// other size than `memory`'s, not a regular file, unreadable, or in a folder
// that does not exist; `memory` is unchanged and `error` says what to do.
EChipFileLoad LoadChipFile(const std::string& path, std::span<uint8_t> memory, std::string& error);

// Writes `memory` to `path` through a temporary file in the same folder that
// is renamed over it, so the file is never half written. An existing file
// keeps its permissions; one that is not a regular file of `memory`'s size
// is never replaced. False, with `error` for the user, when the file was not saved.
bool SaveChipFile(const std::string& path, std::span<const uint8_t> memory, std::string& error);
