// SPDX-License-Identifier: MIT
#pragma once

#include "bus/PortIo.h"
#include "port/PortOptions.h"

#include <memory>
#include <string>

// A port the program owns for its whole run: a real parallel port or the
// simulated chip. Closing it (destruction) releases the port.
class CPortSession {
public:
    virtual ~CPortSession();

    virtual IPortIo& Port() = 0;
    // What the user is connected to, for captions and messages ("simulated chip", "/dev/parport0").
    virtual std::string Description() const = 0;
    // Called after every command: reports a port fault met during it and keeps
    // what must outlive the run (the simulated chip's file). False, with a
    // message for the user in `error`, when something went wrong.
    virtual bool FinishCommand(std::string& error) = 0;
};

// Opens the port the options name; on failure returns null and says why, and
// what to do, in `error`.
std::unique_ptr<CPortSession> OpenPortSession(const SPortOptions& options, std::string& error);
