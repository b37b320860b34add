// SPDX-License-Identifier: MIT
#include "port/OpenPortSession.h"

#include "port/DirectPort.h"
#include "port/I2cDevSession.h"
#include "port/PpdevSession.h"

std::unique_ptr<IPortSession>
OpenPortSession(const SPortOptions& options, const SChipGeometry& geometry, int addressPins,
                const SPortAdvice& advice, SPortFault& fault, const FOpenSimulated& openSimulated,
                const SDeviceAccess& access, const FOpenCh341a& openCh341a) {
    switch (options.eKind) {
    case SPortOptions::EKind::Simulated:
        return openSimulated(fault);
    case SPortOptions::EKind::Ppdev:
        return OpenPpdevSession(options.strDevice, fault, *access.pCalls);
    case SPortOptions::EKind::Direct:
        return OpenDirectSession(fault);
    case SPortOptions::EKind::I2cDev:
    case SPortOptions::EKind::Ch341a: {
        if (options.eKind == SPortOptions::EKind::Ch341a && !openCh341a) {
            fault = DescribedFault("This build of Kestrin cannot drive a CH341A: it was built "
                                   "without libusb. Use a parallel port or an I2C bus instead.");
            return nullptr;
        }
        std::unique_ptr<IPortSession> session =
            options.eKind == SPortOptions::EKind::Ch341a
                ? openCh341a(fault)
                : OpenI2cDevSession(options.strDevice, options.eTransfer, advice, fault,
                                    *access.pCalls, access.strSysfs, access.pClock);
        if (session && (fault = session->SelectChip(geometry, addressPins))) {
            return nullptr;
        }
        return session;
    }
    }
    fault = DescribedFault("Unknown kind of port.");
    return nullptr;
}

SPortOptions OpenedPort(SPortOptions port, const IPortSession& session) {
    // The session names the board "CH341A 1-1.4".
    const std::string description = session.Description();
    const std::string prefix = "CH341A ";
    if (port.eKind == SPortOptions::EKind::Ch341a && port.strDevice.empty() &&
        description.starts_with(prefix)) {
        port.strDevice = description.substr(prefix.size());
    }
    return port;
}
