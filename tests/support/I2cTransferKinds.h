// SPDX-License-Identifier: MIT
#pragma once

#include "port/I2cDevMaster.h"

// The three kinds of transfer a kernel I2C adapter may offer, each with a
// name that fits a test's name.
struct SKind {
    EI2cTransfer transfer;
    const char* name;
};

inline constexpr SKind kKinds[] = {
    {EI2cTransfer::I2c, "i2c"},
    {EI2cTransfer::SmbusBlock, "smbus_block"},
    {EI2cTransfer::SmbusByte, "smbus_byte"},
};
