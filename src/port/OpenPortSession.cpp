// SPDX-License-Identifier: MIT
#include "port/OpenPortSession.h"

#include "port/DirectPort.h"
#include "port/I2cDevSession.h"
#include "port/PpdevSession.h"

std::unique_ptr<IPortSession> OpenPortSession(const SPortOptions& options,
                                              const SChipGeometry& geometry, int addressPins,
                                              std::string& error,
                                              const FOpenSimulated& openSimulated,
                                              const SDeviceAccess& access) {
    switch (options.kind) {
    case SPortOptions::EKind::Simulated:
        return openSimulated(error);
    case SPortOptions::EKind::Ppdev:
        return OpenPpdevSession(options.device, error, *access.pCalls);
    case SPortOptions::EKind::Direct:
        return OpenDirectSession(error);
    case SPortOptions::EKind::I2cDev: {
        std::unique_ptr<IPortSession> session = OpenI2cDevSession(
            options.device, options.transfer, error, *access.pCalls, access.sysfs, access.pClock);
        if (session && !session->SelectChip(geometry, addressPins, error)) {
            return nullptr;
        }
        return session;
    }
    }
    error = "Unknown kind of port.";
    return nullptr;
}
