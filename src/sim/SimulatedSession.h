// SPDX-License-Identifier: MIT
#pragma once

#include "bus/ChipGeometry.h"
#include "bus/PortSession.h"
#include "sim/ChipFileLock.h"
#include "sim/SimulatedPort.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The simulated port with its chip, for --simulate. With a chip file the
// chip starts from the file and goes back into it after every command.
class CSimulatedSession : public IPortSession {
public:
    // The chip is `geometry`'s, wired to `addressPins` (A2 A1 A0 as 0-7, as
    // CEeprom24 takes them). `chipFile` empty: a fresh erased chip that is
    // not kept. Otherwise the chip file is locked for the session's whole
    // life and the chip loaded from it (erased when it does not exist yet);
    // null, with the reason in `fault`, when it cannot be used, does not hold
    // exactly the chip's size, has more than one name (hard links), or another
    // program holds it. A chip file refused for itself is refused before its
    // lock file is made, so it leaves none behind.
    static std::unique_ptr<CSimulatedSession> Open(const std::string& chipFile,
                                                   const SChipGeometry& geometry, int addressPins,
                                                   SPortFault& fault);

    IPortIo* Port() override { return &m_port; }
    IClock& Clock() override { return m_port.Clock(); }
    std::string Description() const override;
    // Saves the chip file when the chip changed or the file does not exist yet.
    SPortFault FinishCommand() override;
    // Puts that chip in: erased, or as the chip file holds it, which must
    // then be exactly the chip's size.
    SPortFault SelectChip(const SChipGeometry& geometry, int addressPins) override;

    std::optional<uint64_t> PortAccesses() const override { return m_port.Counters().Accesses(); }
    void ResetPortAccesses() override { m_port.ResetCounters(); }

    CSimulatedPort& SimulatedPort() { return m_port; }

private:
    CSimulatedSession(std::string chipFile, const SChipGeometry& geometry, int addressPins)
        : m_port(geometry, addressPins), m_strChipFile(std::move(chipFile)) {}

    CSimulatedPort m_port;
    std::string m_strChipFile;
    std::unique_ptr<CChipFileLock> m_pLock;
    // What the chip file holds, so an unchanged chip is not written again.
    std::vector<uint8_t> m_saved;
    bool m_bFileWritten = false;
};
