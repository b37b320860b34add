// SPDX-License-Identifier: MIT
#include "sim/SimulatedSpiMaster.h"

// Plays one transfer to the simulated chip, moving the clock on by kByteNs before each byte is
// exchanged; `in` needs room for as many bytes as `out`.
bool CSimulatedSpiMaster::Transfer(std::span<const uint8_t> out, std::span<uint8_t> in) {
    ++m_nTransfers;
    m_pChip->Select(m_clock.NowNs());
    for (size_t i = 0; i < out.size(); ++i) {
        m_clock.Wait(kByteNs);
        in[i] = m_pChip->Exchange(out[i], m_clock.NowNs());
    }
    m_pChip->Deselect(m_clock.NowNs());
    return true;
}

std::string CSimulatedSpiMaster::NoAnswerAdvice() const {
    return "The simulated chip was taken out of its socket: start Kestrin again to put it back.";
}
