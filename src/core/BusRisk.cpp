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
    return risk <= m_granted ? EBusRisk::None : risk;
}

void CBusLeave::Grant(EBusRisk risk) {
    m_granted = std::max(m_granted, risk);
}

void CBusLeave::Apply(IPortSession& session) const {
    session.LetReadsWriteTheChip(EBusRisk::ReadWritesAddress <= m_granted);
}

std::string BusRiskQuestion(const IPortSession& session, EBusRisk risk) {
    const std::string warning = session.SystemBusWarning() + "\n\n";
    if (risk == EBusRisk::Write) {
        return warning + "Write to the chip at this address anyway? Choose Yes only when you are "
                         "sure it is the chip you mean to program: what it holds now is lost.";
    }
    return warning + kReadWritesAddress +
           " Read the chip at this address anyway? Choose Yes only when you are sure it is the "
           "chip you mean.";
}

std::string BusRiskRefusal(const IPortSession& session, EBusRisk risk, const std::string& notDone) {
    const std::string warning = session.SystemBusWarning() + "\n";
    const std::string tail = "\nThe chip was not " + notDone + ".";
    if (risk == EBusRisk::Write) {
        return warning +
               "kestrin-cli writes and erases on such a bus only with --allow-system-bus, once "
               "you are sure the chip at those addresses is the one you mean to program." +
               tail;
    }
    return warning + kReadWritesAddress +
           " kestrin-cli reads such a chip on this bus only with --allow-system-bus, once you are "
           "sure the chip at that address is the one you mean." +
           tail;
}
