// SPDX-License-Identifier: MIT
#pragma once

#include "bus/PortSession.h"
#include "port/DeviceCalls.h"
#include "port/PortAdvice.h"
#include "port/PortOptions.h"

#include <functional>
#include <memory>
#include <string>

// Opens the simulated chip for --simulate; null, with the reason in `fault`,
// when it cannot. The front ends supply it, so the operating system's ports
// need not know the simulator.
using FOpenSimulated = std::function<std::unique_ptr<IPortSession>(SPortFault& fault)>;

// Opens the CH341A the options name, for --port=ch341a; null, with the
// reason in `fault`, when it cannot. The front ends supply it from the USB
// layer, which the ports below it cannot see; empty in a build without it.
using FOpenCh341a = std::function<std::unique_ptr<IPortSession>(SPortFault& fault)>;

// How the kernel's devices are reached; tests stand in for the kernel.
struct SDeviceAccess {
    IDeviceCalls* pCalls = &SystemDeviceCalls();
    std::string strSysfs = "/sys";
    // What an I2C bus's or a CH341A's waits are measured on; null for real time.
    IClock* pClock = nullptr;
    // Where the device nodes are, for listing the ports.
    std::string strDev = "/dev";
};

// `port` as opened on `session`: a CH341A opened without a path, the one
// attached, gets the path of the board it is, so the window's Port menu
// shows that board once, and a choice remembered or a backup's name names it.
SPortOptions OpenedPort(SPortOptions port, const IPortSession& session);

// Opens the port the options name, the simulated chip through `openSimulated`
// and a CH341A through `openCh341a`,
// for the chip `geometry` wired to `addressPins` (an I2C bus claims its
// addresses); on failure returns null and says why in `fault`. What the port
// says names the front end's ways of choosing, from `advice`.
std::unique_ptr<IPortSession>
OpenPortSession(const SPortOptions& options, const SChipGeometry& geometry, int addressPins,
                const SPortAdvice& advice, SPortFault& fault, const FOpenSimulated& openSimulated,
                const SDeviceAccess& access = {}, const FOpenCh341a& openCh341a = {});
