// SPDX-License-Identifier: MIT
#pragma once

#include "bus/Clock.h"
#include "bus/MicrowireMaster.h"
#include "sim/Eeprom93.h"

#include <cstdint>
#include <span>
#include <string>

// The simulated socket's Microwire side: each transfer raises chip select,
// clocks its bits through at a modelled 1 MHz (a microsecond a bit, on the
// session's clock) and lowers it. A floating DO reads high, as on a board
// that pulls it up, unless the pull-up is taken away.
class CSimulatedMicrowireMaster : public IMicrowireMaster {
public:
    static constexpr uint64_t kBitNs = 1000;

    CSimulatedMicrowireMaster(CEeprom93& chip, IClock& clock) : m_pChip(&chip), m_clock(clock) {}

    // Another chip in the socket.
    void InsertChip(CEeprom93& chip) { m_pChip = &chip; }
    void SetPullUp(bool bPullUp) { m_bPullUp = bPullUp; }
    bool Transfer(std::span<const uint8_t> out, std::span<uint8_t> in, int nBits) override;
    std::string NoAnswerAdvice() const override;
    uint64_t Transfers() const { return m_nTransfers; }

private:
    CEeprom93* m_pChip;
    IClock& m_clock;
    bool m_bPullUp = true;
    uint64_t m_nTransfers = 0;
};
