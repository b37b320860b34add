// SPDX-License-Identifier: MIT
#include "port/PortSession.h"

#include "port/DirectPort.h"
#include "port/PpdevSession.h"

std::unique_ptr<CPortSession> OpenPortSession(const SPortOptions& options, std::string& error,
                                              const FOpenSimulated& openSimulated) {
    switch (options.kind) {
    case SPortOptions::EKind::Simulated:
        return openSimulated(error);
    case SPortOptions::EKind::Ppdev:
        return OpenPpdevSession(options.device, error);
    case SPortOptions::EKind::Direct:
        return OpenDirectSession(error);
    }
    error = "Unknown kind of port.";
    return nullptr;
}
