// SPDX-License-Identifier: MIT
#pragma once

#include "port/At24c08.h"

#include <string>

// A simulated chip's contents kept in a file of exactly 1,024 bytes between runs.

enum class EChipFileLoad { Loaded, Missing, Refused };

// Fills `memory` from the chip file at `path`. Missing: no such file (its
// folder exists), and `memory` is erased (all 0xFF). Refused: a file of any
// other size than 1,024 bytes, not a regular file, unreadable, or in a folder
// that does not exist; `memory` is unchanged and `error` says what to do.
EChipFileLoad LoadChipFile(const std::string& path, CAt24c08::Memory_t& memory, std::string& error);

// Writes `memory` to `path` through a temporary file in the same folder that
// is renamed over it, so the file is never half written. An existing file
// keeps its permissions; one that is not a 1,024-byte regular file is never
// replaced. False, with `error` for the user, when the file was not saved.
bool SaveChipFile(const std::string& path, const CAt24c08::Memory_t& memory, std::string& error);
