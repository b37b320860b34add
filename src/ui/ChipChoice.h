// SPDX-License-Identifier: MIT
#pragma once

#include "core/ChipTypes.h"

#include <QSettings>
#include <QString>

// The chip the window remembers between runs (QSettings, in the user's
// configuration folder), and how captions name it.

// Where the window's choices are kept between runs.
QSettings RememberedSettings();

// The chip chosen last in the window's Chip menu; the AT24C08 at first, or
// when what is remembered names no chip.
const SChipType& RememberedChip();
// True when RememberedChip is a chip chosen in the menu, not the first one.
bool IsChipRemembered();
void RememberChip(const SChipType& chip);

// Whether Write keeps a backup of the chip's old contents first, as the
// window menu's item last said; off at first.
bool RememberedBackupBeforeWrite();
void RememberBackupBeforeWrite(bool bOn);

// "AT24C08" for the default chip, as the caption has always said; else the
// family name ("24C256").
QString ChipCaptionName(const SChipType& chip);
