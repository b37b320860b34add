// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>

// The font both dialogs are laid out in: SimSun 9 pt where it is installed,
// otherwise the free AR PL UMing face, which has SimSun's metrics at that size.
QFont DialogFont();
