// SPDX-License-Identifier: MIT
#include "bus/I2cMaster.h"

II2cMaster::~II2cMaster() = default;
