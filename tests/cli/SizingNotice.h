// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// What kestrin-cli detect says on standard error before it reads a port that
// carries I2C.
inline const std::string kSizingNotice =
    "Sizing a chip reads it until its contents repeat: up to 512 KiB for the largest, some two "
    "minutes on a parallel port or a 100 kHz bus.\n";
