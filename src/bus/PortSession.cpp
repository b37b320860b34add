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

ISpiMaster* IPortSession::SpiMaster() {
    return nullptr;
}

IMicrowireMaster* IPortSession::MicrowireMaster() {
    return nullptr;
}

std::string IPortSession::SystemBusWarning() const {
    return {};
}

bool IPortSession::ReadsWriteTheChip() const {
    return false;
}

void IPortSession::LetReadsWriteTheChip(bool) {}

std::optional<uint64_t> IPortSession::PortAccesses() const {
    return std::nullopt;
}

void IPortSession::ResetPortAccesses() {}

bool Carries(IPortSession& session, EChipBus bus) {
    switch (bus) {
    case EChipBus::I2c:
        return session.Port() != nullptr || session.Master() != nullptr;
    case EChipBus::Spi:
        return session.SpiMaster() != nullptr;
    case EChipBus::Microwire:
        return session.MicrowireMaster() != nullptr;
    }
    return false;
}
