// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

// The texts the core shows the user.

// The first difference Verify found, as three lines.
std::string VerifyMismatchMessage(int address, uint8_t read, uint8_t expected);

// The chip did not acknowledge `unanswered` (for example "device address
// 0xA0"), so the chip was not `action` (for example "read").
std::string NoChipMessage(const std::string& action, const std::string& unanswered);

// Write was asked for before any file was opened.
std::string NoFileToWriteMessage();
