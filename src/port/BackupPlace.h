// SPDX-License-Identifier: MIT
#pragma once

#include "port/PortOptions.h"

#include <string>

// Where this user's backups of the chip's old contents go:
// $XDG_STATE_HOME/kestrin/backups, or ~/.local/state/kestrin/backups when
// XDG_STATE_HOME is unset or not an absolute path. Empty, with the reason in
// `strError`, when there is no usable home either.
std::string BackupFolder(std::string& strError);

// The port as backup names give it: "parport0", "i2c-1", "direct", "simulated".
std::string BackupPortName(const SPortOptions& port);
