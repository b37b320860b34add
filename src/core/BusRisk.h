// SPDX-License-Identifier: MIT
#pragma once

#include "bus/PortSession.h"

#include <string>

// What a chip command can do to the other devices of a bus that also carries
// the computer's own EEPROMs (a PC's SMBus, a display channel), least first:
// leave for one covers those before it.
enum class EBusRisk {
    None,
    // A read that begins with a complete write of the chip's address.
    ReadWritesAddress,
    Write,
};

// What a command does to the chip: Read for read, verify, dump and blank;
// Write for write and erase (whose verify reads).
enum class EChipAccess { Read, Write };

// The risk `access` takes on `session`: None on any bus but a system bus.
EBusRisk BusRisk(const IPortSession& session, EChipAccess access);

// The user's leave to take those risks on one port: --allow-system-bus gives
// all of it, a Yes in the window one risk and those it covers.
class CBusLeave {
public:
    explicit CBusLeave(bool bAll = false) : m_eGranted(bAll ? EBusRisk::Write : EBusRisk::None) {}

    // The risk `access` takes on `session` that the leave does not cover;
    // None when the command may go ahead.
    EBusRisk Lacking(const IPortSession& session, EChipAccess access) const;
    void Grant(EBusRisk risk);
    // Before every command: tells the session whether its reads may write the
    // chip's address should the adapter turn out to need that. When they may
    // not, such a read stops before sending anything, and Lacking() says so
    // after the command.
    void Apply(IPortSession& session) const;

private:
    EBusRisk m_eGranted;
};

// Why a read takes `risk` on a system bus, beyond the session's
// SystemBusWarning(), as a sentence and a space; empty for a write, whose
// risk that warning says. The front ends add their question or refusal.
std::string BusRiskReason(EBusRisk risk);
