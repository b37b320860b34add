#include "port/PortSession.h"

#include "port/SimulatedSession.h"

CPortSession::~CPortSession() = default;

std::unique_ptr<CPortSession> OpenPortSession(const SPortOptions& options, std::string& error) {
    const std::string notYet = " this build of Kestrin does not support real parallel ports yet. "
                               "Run it with --simulate to work on a simulated chip instead.";
    switch (options.kind) {
    case SPortOptions::EKind::Simulated:
        return CSimulatedSession::Open(options.chipFile, error);
    case SPortOptions::EKind::Ppdev:
        error = "Cannot use " + options.device + ":" + notYet;
        return nullptr;
    case SPortOptions::EKind::Direct:
        error = "Cannot use direct port I/O:" + notYet;
        return nullptr;
    }
    error = "Unknown kind of port.";
    return nullptr;
}
