// SPDX-License-Identifier: MIT
#pragma once

#include "bus/PortSession.h"
#include "port/DeviceCalls.h"

#include <memory>
#include <string>
#include <vector>

// Opens `device` (/dev/parportN) through the kernel's ppdev driver for the
// program's whole run. Description() is the device path; FinishCommand()
// reports an ioctl that failed during the command. On failure returns null
// with the reason in `fault`.
std::unique_ptr<IPortSession> OpenPpdevSession(const std::string& device, SPortFault& fault,
                                               IDeviceCalls& calls = SystemDeviceCalls());

// The ppdev nodes (parportN) in `dev`, by number.
std::vector<std::string> ListParallelPorts(const std::string& dev = "/dev");
