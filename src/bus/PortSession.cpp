// SPDX-License-Identifier: MIT
#include "bus/PortSession.h"

CPortSession::~CPortSession() = default;

bool CPortSession::SelectChip(const SChipGeometry&, int, std::string&) {
    return true;
}

IPortIo* CPortSession::Port() {
    return nullptr;
}

II2cMaster* CPortSession::Master() {
    return nullptr;
}

std::string CPortSession::SystemBusWarning() const {
    return {};
}

bool CPortSession::ReadsWriteTheChip() const {
    return false;
}

void CPortSession::LetReadsWriteTheChip(bool) {}
