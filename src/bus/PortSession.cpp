// SPDX-License-Identifier: MIT
#include "bus/PortSession.h"

IPortSession::~IPortSession() = default;

bool IPortSession::SelectChip(const SChipGeometry&, int, std::string&) {
    return true;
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
