// SPDX-License-Identifier: MIT
#pragma once

#include "port/At24c08.h"
#include "port/PortSession.h"
#include "port/SimulatedPort.h"

#include <memory>
#include <string>

// The simulated port with its chip, for --simulate. With a chip file the
// chip starts from the file and goes back into it after every command.
class CSimulatedSession : public CPortSession {
public:
    // `chipFile` empty: a fresh erased chip that is not kept. Otherwise the
    // chip is loaded from it (erased when it does not exist yet); null, with
    // `error` for the user, when it cannot be used.
    static std::unique_ptr<CSimulatedSession> Open(const std::string& chipFile, std::string& error);

    IPortIo& Port() override { return m_port; }
    std::string Description() const override;
    // Saves the chip file when the chip changed or the file does not exist yet.
    bool FinishCommand(std::string& error) override;

private:
    explicit CSimulatedSession(std::string chipFile) : m_strChipFile(std::move(chipFile)) {}

    CSimulatedPort m_port;
    std::string m_strChipFile;
    // What the chip file holds, so an unchanged chip is not written again.
    CAt24c08::Memory_t m_saved{};
    bool m_bFileWritten = false;
};
