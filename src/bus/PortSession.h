// SPDX-License-Identifier: MIT
#pragma once

#include "bus/ChipGeometry.h"
#include "bus/Clock.h"
#include "bus/I2cMaster.h"
#include "bus/MicrowireMaster.h"
#include "bus/PortFault.h"
#include "bus/PortIo.h"
#include "bus/SpiMaster.h"

#include <cstdint>
#include <optional>
#include <string>

// A port the program owns for its whole run: a real parallel port, the
// simulated chip or a kernel I2C bus. Closing it (destruction) releases it.
class IPortSession {
public:
    virtual ~IPortSession();

    // The parallel port whose lines the core drives bit by bit; null on a
    // kernel I2C bus.
    virtual IPortIo* Port();
    // The transactions of a kernel I2C adapter; null on a parallel port.
    virtual II2cMaster* Master();
    // The transfers of SPI and Microwire chips; null on a port that cannot
    // carry them.
    virtual ISpiMaster* SpiMaster();
    virtual IMicrowireMaster* MicrowireMaster();
    // The time the port's accesses take: real time on a real port, the
    // simulated port's own time on the simulated chip.
    virtual IClock& Clock() = 0;
    // What the user is connected to, for captions and messages ("simulated chip", "/dev/parport0").
    virtual std::string Description() const = 0;
    // Called after every command: reports a port fault met during it and keeps
    // what must outlive the run (the simulated chip's file). No fault when all
    // went well.
    virtual SPortFault FinishCommand() = 0;
    // The user chose another chip. A real port carries whatever chip is in
    // the socket, so this changes nothing there; a kernel I2C bus claims the
    // chip's addresses, and the simulated port puts that chip in. The fault
    // says why it cannot.
    virtual SPortFault SelectChip(const SChipGeometry& geometry, int addressPins);
    // Why writing here could damage the computer itself (a bus that also
    // carries its memory modules' or monitor's EEPROMs), for the user; empty
    // when it cannot.
    virtual std::string SystemBusWarning() const;
    // True when reading the chip begins with a complete write of its address
    // (a chip with two address bytes, over SMBus transfers or an adapter that
    // takes no write and read in one call): on a system bus, an EEPROM with
    // one address byte at the same address would store it as data.
    virtual bool ReadsWriteTheChip() const;
    // Whether the next commands' reads may begin with such a write when the
    // adapter turns out to need it only once a read has begun; the front ends
    // tell this before every command. Without leave that read stops before
    // anything is sent, and ReadsWriteTheChip() is true from then on.
    virtual void LetReadsWriteTheChip(bool bLeave);
    // On a port that counts its accesses (the simulated one), how many the
    // commands made since the last ResetPortAccesses(); none elsewhere.
    virtual std::optional<uint64_t> PortAccesses() const;
    virtual void ResetPortAccesses();
};

// Whether `session` can carry a chip of the family `bus`: it offers that
// family's lines (the parallel port's carry I2C) or master.
bool Carries(IPortSession& session, EChipBus bus);

// The name it had while it carried the class prefix.
using CPortSession = IPortSession;
