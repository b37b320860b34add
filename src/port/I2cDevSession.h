// SPDX-License-Identifier: MIT
#pragma once

#include "bus/PortSession.h"
#include "port/DeviceCalls.h"
#include "port/I2cDevMaster.h"
#include "port/PortAdvice.h"

#include <memory>
#include <string>

// Opens `device` (/dev/i2c-N) through the kernel's i2c-dev driver for the
// program's whole run, reading and writing in `transfer` (Auto: the best the
// adapter offers). Description() is the device path. SelectChip claims every
// address the chip answers at, so an address a kernel driver holds is
// refused before any transfer. What it says names the front end's ways of
// choosing, from `advice`. On failure returns null with the reason in
// `fault`. `sysfs` is where the kernel's sysfs is mounted; `clock`,
// when not null, what the session's waits are measured on instead of real time.
std::unique_ptr<IPortSession> OpenI2cDevSession(const std::string& device, EI2cTransfer transfer,
                                                const SPortAdvice& advice, SPortFault& fault,
                                                IDeviceCalls& calls = SystemDeviceCalls(),
                                                const std::string& sysfs = "/sys",
                                                IClock* clock = nullptr);
