// SPDX-License-Identifier: MIT
#pragma once

#include "core/ChipTypes.h"
#include "core/Messages.h"

#include <string>
#include <vector>

// How detection words sizes and lists: "512 bytes", "32 KiB".
std::string DetectSizeText(int nBytes);
// "24C1024, 24CM01 or AT24C1024", the last joined by `last`.
std::string DetectNames(const std::vector<const SChipType*>& chips, const char* last = " or ");
