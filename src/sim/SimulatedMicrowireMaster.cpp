// SPDX-License-Identifier: MIT
#include "sim/SimulatedMicrowireMaster.h"
#include "bus/MicrowireEeprom.h"

#include <algorithm>

// Clocks a bit string through the simulated chip, sampling DO into `in` before each rising edge,
// so bit i of `in` shows the output after i clocks. `in` needs room for nBits bits.
bool CSimulatedMicrowireMaster::Transfer(std::span<const uint8_t> out, std::span<uint8_t> in,
                                         int nBits) {
    ++m_nTransfers;
    std::fill(in.begin(), in.end(), 0);
    m_pChip->SetSelect(true, m_clock.NowNs());
    for (int i = 0; i < nBits; ++i) {
        m_clock.Wait(kBitNs);
        const CEeprom93::EOutput level = m_pChip->DataOut(m_clock.NowNs());
        if (level == CEeprom93::EOutput::High ||
            (level == CEeprom93::EOutput::Floating && m_bPullUp)) {
            // Bits fill each byte from the top: i = 10 sets 0x20 in byte 1.
            in[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(0x80 >> (i % 8));
        }
        m_pChip->Clock(BitAt(out.data(), i), m_clock.NowNs());
    }
    m_clock.Wait(kBitNs);
    m_pChip->SetSelect(false, m_clock.NowNs());
    return true;
}

std::string CSimulatedMicrowireMaster::NoAnswerAdvice() const {
    return "The simulated chip was taken out of its socket: start Kestrin again to put it back.";
}
