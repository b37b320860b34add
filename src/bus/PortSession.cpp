// SPDX-License-Identifier: MIT
#include "bus/PortSession.h"

IPortSession::~IPortSession() = default;

SPortFault IPortSession::SelectChip(const SChipGeometry&, int) {
    return {};
}

IPortIo* IPortSession::Port() {
    return nullptr;
}

II2cMaster* IPortSession::Master() {
    return nullptr;
}

std::string IPortSession::SystemBusWarning() const {
    return {};
}

bool IPortSession::ReadsWriteTheChip() const {
    return false;
}

void IPortSession::LetReadsWriteTheChip(bool) {}
