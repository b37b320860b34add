// SPDX-License-Identifier: MIT
#pragma once

#include "bus/ChipGeometry.h"

#include <cstdint>
#include <vector>

// A 93Cxx Microwire EEPROM as the datasheets describe it, seen pin by pin:
// chip select (active high), a rising clock edge taking DI, and DO.
//
// The geometry's nWordBits is its ORG pin: words of 8 or 16 bits, and the
// address as wide as MicrowireAddressBits says. Zeros before the start bit
// are ignored while chip select is high. READ puts out a dummy 0 once its
// last address bit is in, then the words from that address on, rolling over
// at the end (one word only on a part with bWordReads, DO floating after
// it). WRITE, ERASE, ERAL and WRAL start their write cycle as chip select
// falls after the whole instruction, if EWEN enabled writes (the chip powers
// up write-disabled; EWDS disables them); during the cycle every instruction
// is ignored. Once a cycle has started, DO shows low while it runs and high
// once it is over whenever chip select is high, until a start bit comes.
// Memory is in the chip's own byte order: word n of 16 bits is bytes 2n (its
// bits 15-8) and 2n+1.
class CEeprom93 {
public:
    static constexpr uint64_t kDefaultWriteCycleNs = 5'000'000;

    // What the chip does with DO.
    enum class EOutput { Low, High, Floating };

    // An erased chip, every byte 0xFF, write-disabled.
    explicit CEeprom93(const SChipGeometry& geometry);

    const SChipGeometry& Geometry() const { return m_geometry; }
    std::vector<uint8_t>& Memory() { return m_memory; }
    const std::vector<uint8_t>& Memory() const { return m_memory; }
    // An empty socket: DO floats whatever is sent.
    void SetPresent(bool bPresent) { m_bPresent = bPresent; }
    void SetWriteCycleTimeNs(uint64_t ns) { m_nWriteCycleNs = ns; }
    bool Busy(uint64_t nowNs) const { return nowNs < m_nBusyUntilNs; }
    bool WritesEnabled() const { return m_bEnabled; }

    // What the chip took: instructions run, and those ignored during a write cycle.
    struct SCounts {
        int reads = 0;
        int writes = 0; // WRITE, ERASE, ERAL and WRAL that started a write cycle
        int enables = 0;
        int disables = 0;
        int ignoredWhileBusy = 0;
    };
    const SCounts& Counts() const { return m_counts; }

    void SetSelect(bool bHigh, uint64_t nowNs);
    // DO as it stands now.
    EOutput DataOut(uint64_t nowNs) const;
    // A rising clock edge with DI at `bDi`.
    void Clock(bool bDi, uint64_t nowNs);

private:
    enum class EState { AwaitStart, Instruction, Reading, Data, Done };
    int AddressBits() const;
    int Words() const { return m_geometry.nSize * 8 / m_geometry.nWordBits; }
    uint32_t Word(int word) const;
    void SetWord(int word, uint32_t value);
    // The instruction complete: READ, EWEN and EWDS act now, the others once
    // their data is in and chip select falls.
    void Decode();
    void StartWriteCycle(uint64_t nowNs);

    SChipGeometry m_geometry;
    std::vector<uint8_t> m_memory;
    bool m_bPresent = true;
    uint64_t m_nWriteCycleNs = kDefaultWriteCycleNs;
    bool m_bSelected = false;
    EState m_eState = EState::AwaitStart;
    // The bits after the start bit, and how many an instruction of this
    // opcode needs (opcode, address, data).
    uint32_t m_nBits = 0;
    uint32_t m_nData = 0;
    int m_nBitsIn = 0;
    int m_nBitsNeeded = 0;
    bool m_bIgnored = false;
    // READ: the word being put out and the bit of it on DO (-1: the dummy 0).
    int m_nReadWord = 0;
    int m_nReadBit = -1;
    bool m_bEnabled = false;
    // Since a write cycle started, until a start bit: DO shows ready or busy.
    bool m_bShowsStatus = false;
    uint64_t m_nBusyUntilNs = 0;
    SCounts m_counts;
};
