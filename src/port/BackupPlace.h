// SPDX-License-Identifier: MIT
#pragma once

#include "files/Backups.h"
#include "port/PortOptions.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Where this user's backups of the chip's old contents go:
// $XDG_STATE_HOME/kestrin/backups, or ~/.local/state/kestrin/backups when
// XDG_STATE_HOME is unset or not an absolute path. Empty, with the reason in
// `strError`, when there is no usable home either.
std::string BackupFolder(std::string& strError);

// The port as backup names give it: "parport0", "i2c-1", "direct", "simulated".
std::string BackupPortName(const SPortOptions& port);

// Saves `old`, the contents of the chip `chip` on `port` read before a write
// or erase, as a backup in BackupFolder(), named by the time now.
SBackupSaved SaveChipBackup(std::string_view chip, const SPortOptions& port,
                            std::span<const uint8_t> old);
