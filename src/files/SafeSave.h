// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// Replaces the file at `strPath` with `bytes` so that no failure leaves a
// half-written file: the bytes go to a new file in the same folder, reach the
// disk, and only then take the old file's place. A symbolic link is followed and
// stays; the file keeps its permission bits (and its owner, where the system
// allows). Where the folder allows no new file but the file itself is writable,
// the file is overwritten in place. Returns "" on success, else the message for
// the user, with the path and the system's reason.
std::string SaveFileSafely(const std::string& strPath, std::string_view bytes);
