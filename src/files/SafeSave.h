// SPDX-License-Identifier: MIT
#pragma once

#include "files/SafeSaveCalls.h"

#include <string>
#include <string_view>

// Replaces the file at `strPath` with `bytes` so that no failure leaves a
// half-written file: the bytes go to a new file in the same folder, reach the
// disk, and only then take the old file's place; a file another program puts
// in that place meanwhile is left alone. The new file has no name while it is
// written where the file system allows (O_TMPFILE); it is named
// .kestrin-save-PID-N only for the moment before the rename, and each save
// removes such files in its folder whose process is gone. The kernel resolves
// the path, so a symbolic link it would refuse to follow (fs.protected_symlinks)
// is refused here too; a link it follows stays a link and its target is replaced.
// The file keeps its permission bits (and its owner, where the system allows).
// SIGINT, SIGTERM and SIGHUP are held while a temporary file exists, so they
// never leave one behind. Where the folder allows no new file but the file itself is writable,
// the file is overwritten in place. Returns "" on success, else the message for
// the user, with the path and the system's reason. `calls` are the file calls it makes.
std::string SaveFileSafely(const std::string& strPath, std::string_view bytes,
                           ISaveCalls& calls = SystemSaveCalls());

// Makes the new file `strName` in the folder open as `nFolder`, holding
// `bytes`, with permissions `mode` (less the umask): it appears under that
// name whole, its bytes on the disk, or not at all, and it never replaces
// anything. The termination signals are held as in SaveFileSafely. Returns 0,
// or the system's reason: EEXIST when a file or link took the name first.
int SaveNewFile(int nFolder, const std::string& strName, std::string_view bytes, mode_t mode,
                ISaveCalls& calls = SystemSaveCalls());
