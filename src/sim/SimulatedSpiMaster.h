// SPDX-License-Identifier: MIT
#pragma once

#include "bus/Clock.h"
#include "bus/SpiMaster.h"
#include "sim/Eeprom25.h"

#include <cstdint>
#include <span>
#include <string>

// The simulated socket's SPI side: each transfer selects the chip, clocks
// its bytes through at a modelled 1 MHz (8 microseconds a byte, on the
// session's clock) and deselects it.
class CSimulatedSpiMaster : public ISpiMaster {
public:
    static constexpr uint64_t kByteNs = 8000;

    CSimulatedSpiMaster(CEeprom25& chip, IClock& clock) : m_pChip(&chip), m_clock(clock) {}

    // Another chip in the socket.
    void InsertChip(CEeprom25& chip) { m_pChip = &chip; }
    bool Transfer(std::span<const uint8_t> out, std::span<uint8_t> in) override;
    std::string NoAnswerAdvice() const override;
    uint64_t Transfers() const { return m_nTransfers; }

private:
    CEeprom25* m_pChip;
    IClock& m_clock;
    uint64_t m_nTransfers = 0;
};
