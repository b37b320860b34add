// SPDX-License-Identifier: MIT
#include "core/BusRisk.h"

#include <algorithm>

namespace {

// Why a read is a risk there, after the session's warning about the bus.
const char* const kReadWritesAddress =
    "On this adapter, reading a chip with two address bytes (24C32 and larger) begins with a "
    "write of the address in a transfer of its own, which a memory module's EEPROM at the same "
    "address would store as data.";

} // namespace

EBusRisk BusRisk(const IPortSession& session, EChipAccess access) {
    if (session.SystemBusWarning().empty()) {
        return EBusRisk::None;
    }
    if (access == EChipAccess::Write) {
        return EBusRisk::Write;
    }
    return session.ReadsWriteTheChip() ? EBusRisk::ReadWritesAddress : EBusRisk::None;
}

EBusRisk CBusLeave::Lacking(const IPortSession& session, EChipAccess access) const {
    const EBusRisk risk = BusRisk(session, access);
    return risk <= m_eGranted ? EBusRisk::None : risk;
}

void CBusLeave::Grant(EBusRisk risk) {
    m_eGranted = std::max(m_eGranted, risk);
}

void CBusLeave::Apply(IPortSession& session) const {
    session.LetReadsWriteTheChip(EBusRisk::ReadWritesAddress <= m_eGranted);
}

std::string BusRiskReason(EBusRisk risk) {
    return risk == EBusRisk::ReadWritesAddress ? std::string(kReadWritesAddress) + " " : "";
}
