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

// How a Microwire chip's words are taken, as the Chip menu chooses it: the
// organisation (8 or 16 bits a word, 0 for the one the chip shows) and
// whether the image holds each 16-bit word low byte first.
struct SWordChoice {
    int nWordBits = 0;
    bool bSwapBytes = false;

    bool operator==(const SWordChoice&) const = default;
};
// What `chip` takes of `choice`, as kestrin-cli takes --org and
// --swap-bytes: an organisation of a Microwire chip that can have it,
// swapped bytes where its words may have 16 bits. The rest falls back to
// as the chip shows and unswapped.
SWordChoice WordChoiceFor(const SChipType& chip, SWordChoice choice);
// The choice made last in the Chip menu, as far as `chip` takes it; as the
// chip shows and unswapped at first.
SWordChoice RememberedWordChoice(const SChipType& chip);
void RememberWordChoice(const SWordChoice& choice);

// Whether Write keeps a backup of the chip's old contents first, as the
// window menu's item last said; off at first.
bool RememberedBackupBeforeWrite();
void RememberBackupBeforeWrite(bool bOn);

// "AT24C08" for the default chip, as the caption has always said; else the
// family name ("24C256").
QString ChipCaptionName(const SChipType& chip);
