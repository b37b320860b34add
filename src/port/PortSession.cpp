// SPDX-License-Identifier: MIT
#include "port/PortSession.h"

#include "port/DirectPort.h"
#include "port/PpdevSession.h"
#include "port/SimulatedSession.h"

CPortSession::~CPortSession() = default;

std::unique_ptr<CPortSession> OpenPortSession(const SPortOptions& options, std::string& error) {
    switch (options.kind) {
    case SPortOptions::EKind::Simulated:
        return CSimulatedSession::Open(options.chipFile, error);
    case SPortOptions::EKind::Ppdev:
        return OpenPpdevSession(options.device, error);
    case SPortOptions::EKind::Direct:
        return OpenDirectSession(error);
    }
    error = "Unknown kind of port.";
    return nullptr;
}
