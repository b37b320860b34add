// SPDX-License-Identifier: MIT
#pragma once

#include "bus/ChipGeometry.h"
#include "bus/PortSession.h"
#include "sim/ChipFileLock.h"
#include "sim/Eeprom25.h"
#include "sim/Eeprom93.h"
#include "sim/SimulatedMicrowireMaster.h"
#include "sim/SimulatedPort.h"
#include "sim/SimulatedSpiMaster.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The simulated socket with its chip, for --simulate: a 24Cxx on the simulated
// parallel port, a 25xxx on its SPI side or a 93Cxx on its Microwire side
// (its ORG pin as the geometry's words say), whichever was put in. With a
// chip file the chip starts from the file and goes back into it after every
// command; a 25xxx's status register goes into FILE.status beside it (its
// lasting bits BP1 BP0 and WPEN as two hex digits, then "wp-low" when its WP
// pin is to be wired low), read again whenever the chip is put in.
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
    ISpiMaster* SpiMaster() override { return &m_spi; }
    IMicrowireMaster* MicrowireMaster() override { return &m_microwire; }
    IClock& Clock() override { return m_port.Clock(); }
    std::string Description() const override;
    // Saves the chip file when the chip changed or the file does not exist yet.
    SPortFault FinishCommand() override;
    // Puts that chip in: erased, or as the chip file holds it, which must
    // then be exactly the chip's size.
    SPortFault SelectChip(const SChipGeometry& geometry, int addressPins) override;

    // None with a 25xxx or 93Cxx in: they take no port accesses.
    std::optional<uint64_t> PortAccesses() const override;
    void ResetPortAccesses() override { m_port.ResetCounters(); }

    CSimulatedPort& SimulatedPort() { return m_port; }
    // The 25xxx in the socket, when one was put in.
    CEeprom25& SpiChip() { return m_spiChip; }
    const CSimulatedSpiMaster& SimulatedSpi() const { return m_spi; }
    // The 93Cxx in the socket, when one was put in.
    CEeprom93& MicrowireChip() { return m_microwireChip; }
    CSimulatedMicrowireMaster& SimulatedMicrowire() { return m_microwire; }

private:
    CSimulatedSession(std::string chipFile, const SChipGeometry& geometry, int addressPins);

    // Loads the chip file, when there is one, into `memory`; false, with
    // the reason in `error`, for one that cannot be used.
    bool LoadChip(std::vector<uint8_t>& memory, std::string& error);
    // The memory of the chip in the socket.
    const std::vector<uint8_t>& Memory() const;
    bool SpiChipIn() const { return m_spiChip.Geometry().eBus == EChipBus::Spi; }
    bool MicrowireChipIn() const { return m_microwireChip.Geometry().eBus == EChipBus::Microwire; }
    std::string StatusFile() const { return m_strChipFile + ".status"; }

    CSimulatedPort m_port;
    CEeprom25 m_spiChip{SChipGeometry{}};
    CSimulatedSpiMaster m_spi{m_spiChip, m_port.Clock()};
    CEeprom93 m_microwireChip{SChipGeometry{}};
    CSimulatedMicrowireMaster m_microwire{m_microwireChip, m_port.Clock()};
    // What the status file holds, so an unchanged status is not written again.
    std::string m_strSavedStatus;
    std::string m_strChipFile;
    std::unique_ptr<CChipFileLock> m_pLock;
    // What the chip file holds, so an unchanged chip is not written again.
    std::vector<uint8_t> m_saved;
    bool m_bFileWritten = false;
};
