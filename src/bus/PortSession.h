// SPDX-License-Identifier: MIT
#pragma once

#include "bus/ChipGeometry.h"
#include "bus/Clock.h"
#include "bus/PortIo.h"

#include <string>

// A port the program owns for its whole run: a real parallel port or the
// simulated chip. Closing it (destruction) releases the port.
class CPortSession {
public:
    virtual ~CPortSession();

    virtual IPortIo& Port() = 0;
    // The time the port's accesses take: real time on a real port, the
    // simulated port's own time on the simulated chip.
    virtual IClock& Clock() = 0;
    // What the user is connected to, for captions and messages ("simulated chip", "/dev/parport0").
    virtual std::string Description() const = 0;
    // Called after every command: reports a port fault met during it and keeps
    // what must outlive the run (the simulated chip's file). False, with a
    // message for the user in `error`, when something went wrong.
    virtual bool FinishCommand(std::string& error) = 0;
    // The user chose another chip. A real port carries whatever chip is in
    // the socket, so this changes nothing there; the simulated port puts that
    // chip in. False, with the reason in `error`, when it cannot.
    virtual bool SelectChip(const SChipGeometry& geometry, int addressPins, std::string& error);
};
