// SPDX-License-Identifier: MIT
#include "sim/Eeprom93.h"
#include "bus/MicrowireEeprom.h"

#include <algorithm>

// Runs the chip as a state machine stepped by rising clock edges. Clock gathers opcode and address
// bits after a start bit, Decode then starts a read, switches the write enable or opens a data
// phase, and SetSelect changes memory only when chip select falls on a complete instruction.
// DataOut changes nothing, so a master can sample it before each Clock. Time comes from the
// caller, and must not run backwards for the busy check to hold.
CEeprom93::CEeprom93(const SChipGeometry& geometry)
    : m_geometry(geometry), m_memory(static_cast<size_t>(geometry.nSize), 0xFF) {}

int CEeprom93::AddressBits() const {
    return MicrowireAddressBits(m_geometry.nSize, m_geometry.nWordBits);
}

uint32_t CEeprom93::Word(int word) const {
    if (m_geometry.nWordBits == 8) {
        return m_memory[static_cast<size_t>(word)];
    }
    const auto at = static_cast<size_t>(word) * 2;
    return static_cast<uint32_t>(m_memory[at] << 8 | m_memory[at + 1]);
}

void CEeprom93::SetWord(int word, uint32_t value) {
    if (m_geometry.nWordBits == 8) {
        m_memory[static_cast<size_t>(word)] = static_cast<uint8_t>(value);
        return;
    }
    const auto at = static_cast<size_t>(word) * 2;
    m_memory[at] = static_cast<uint8_t>(value >> 8);
    m_memory[at + 1] = static_cast<uint8_t>(value);
}

void CEeprom93::SetSelect(bool bHigh, uint64_t nowNs) {
    // Only a change of level is an edge: without this, raising an already high select would drop a
    // half-received instruction.
    if (bHigh == m_bSelected) {
        return;
    }
    m_bSelected = bHigh;
    if (bHigh) {
        m_eState = EState::AwaitStart;
        return;
    }
    // Done means every needed bit came in. With 15 of 16 data bits the state is still Data, so the
    // write is dropped here.
    if (m_eState != EState::Done || m_bIgnored || !m_bEnabled) {
        m_eState = EState::AwaitStart;
        return;
    }
    const int bits = AddressBits();
    const unsigned opcode = m_nBits >> bits;
    // With 128 words, a sent address of 133 wraps to word 5.
    const int address = static_cast<int>(m_nBits & ((1U << bits) - 1)) % Words();
    // The top two bits as sent: a 93C56's or 93C76's top address bit is no
    // memory address, yet tells ERAL from WRAL.
    const unsigned special = (m_nBits >> (bits - 2)) & 0b11;
    m_eState = EState::AwaitStart;
    if (opcode == kMicrowireWrite) {
        SetWord(address, m_nData);
    } else if (opcode == kMicrowireErase) {
        // On a chip of 8-bit words SetWord keeps just the low byte, 0xFF.
        SetWord(address, 0xFFFF);
    } else if (opcode == kMicrowireSpecial && special == kMicrowireEral) {
        std::fill(m_memory.begin(), m_memory.end(), 0xFF);
    } else if (opcode == kMicrowireSpecial && special == kMicrowireWral) {
        for (int word = 0; word < Words(); ++word) {
            SetWord(word, m_nData);
        }
    } else {
        return;
    }
    StartWriteCycle(nowNs);
}

void CEeprom93::StartWriteCycle(uint64_t nowNs) {
    ++m_counts.writes;
    // A cycle begun at 1,000,000 ns with the default time ends at 6,000,000 ns, and Busy is
    // already false at that instant.
    m_nBusyUntilNs = nowNs + m_nWriteCycleNs;
    m_bShowsStatus = true;
}

CEeprom93::EOutput CEeprom93::DataOut(uint64_t nowNs) const {
    if (!m_bPresent || !m_bSelected) {
        return EOutput::Floating;
    }
    if (m_eState == EState::Reading) {
        if (m_nReadBit < 0) {
            return EOutput::Low;
        }
        // Words go out most significant bit first: with 16 bits, m_nReadBit 0 picks bit 15 and 15
        // picks bit 0.
        const int bit = m_geometry.nWordBits - 1 - m_nReadBit;
        return (Word(m_nReadWord) >> bit & 1) != 0 ? EOutput::High : EOutput::Low;
    }
    if (m_eState == EState::AwaitStart && m_bShowsStatus) {
        return Busy(nowNs) ? EOutput::Low : EOutput::High;
    }
    return EOutput::Floating;
}

void CEeprom93::Clock(bool bDi, uint64_t nowNs) {
    if (!m_bPresent || !m_bSelected) {
        return;
    }
    switch (m_eState) {
    case EState::AwaitStart:
        if (bDi) {
            m_bShowsStatus = false;
            m_eState = EState::Instruction;
            m_nBits = 0;
            m_nBitsIn = 0;
            m_nBitsNeeded = 2 + AddressBits();
            // Settled once, at the start bit, so an instruction begun during a write cycle stays
            // ignored even if the cycle ends before its last bit.
            m_bIgnored = Busy(nowNs);
            m_counts.ignoredWhileBusy += m_bIgnored ? 1 : 0;
        }
        return;
    case EState::Instruction:
        m_nBits = m_nBits << 1 | (bDi ? 1U : 0U);
        if (++m_nBitsIn == m_nBitsNeeded) {
            Decode();
        }
        return;
    case EState::Data:
        m_nData = m_nData << 1 | (bDi ? 1U : 0U);
        if (++m_nBitsIn == m_nBitsNeeded) {
            m_eState = EState::Done;
        }
        return;
    case EState::Reading:
        if (++m_nReadBit == m_geometry.nWordBits) {
            if (m_geometry.bWordReads) {
                m_eState = EState::Done;
                return;
            }
            m_nReadWord = (m_nReadWord + 1) % Words();
            m_nReadBit = 0;
        }
        return;
    case EState::Done:
        return;
    }
}

void CEeprom93::Decode() {
    const int bits = AddressBits();
    const unsigned opcode = m_nBits >> bits;
    const unsigned special = (m_nBits >> (bits - 2)) & 0b11;
    // Stands for instructions without further bits, such as ERASE, which then wait for chip select
    // to fall; READ and those with data override it below.
    m_eState = EState::Done;
    if (m_bIgnored) {
        return;
    }
    const bool bData =
        opcode == kMicrowireWrite || (opcode == kMicrowireSpecial && special == kMicrowireWral);
    if (opcode == kMicrowireRead) {
        ++m_counts.reads;
        m_eState = EState::Reading;
        m_nReadWord = static_cast<int>(m_nBits & ((1U << bits) - 1)) % Words();
        m_nReadBit = -1;
    } else if (bData) {
        // Data is taken in even while writes are disabled, as SetSelect checks the enable.
        m_eState = EState::Data;
        m_nData = 0;
        m_nBitsIn = 0;
        m_nBitsNeeded = m_geometry.nWordBits;
    } else if (opcode == kMicrowireSpecial && special == kMicrowireEwen) {
        ++m_counts.enables;
        m_bEnabled = true;
    } else if (opcode == kMicrowireSpecial && special == kMicrowireEwds) {
        ++m_counts.disables;
        m_bEnabled = false;
    }
}
