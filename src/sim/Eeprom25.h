// SPDX-License-Identifier: MIT
#pragma once

#include "bus/ChipGeometry.h"
#include "bus/SpiEeprom.h"

#include <cstdint>
#include <vector>

// A 25xxx SPI EEPROM as the datasheets describe it, seen a byte at a time
// between chip select falling (Select) and rising (Deselect).
//
// WREN and WRDI set and clear the write-enable latch (WEL) when chip select
// rises. READ runs on from its address across the whole chip, rolling over
// at the end; WRITE collects its bytes in the page buffer, rolling over
// within the page, and programs them when chip select rises, if WEL was set
// and the page lies outside the blocks BP1 BP0 protect (none, the top
// quarter, half or all). WRSR writes BP1 BP0 and WPEN, unless WPEN is set and
// the WP pin is low. Both start a write cycle, during which the chip takes
// RDSR alone, shows WIP (and WEL) set, and after which WEL is clear. Address
// bits beyond the chip's size are ignored; on a chip of one address byte and
// 512 bytes, A8 rides in bit 3 of READ and WRITE.
class CEeprom25 {
public:
    static constexpr uint64_t kDefaultWriteCycleNs = 5'000'000;

    // An erased chip, every byte 0xFF, status 0.
    explicit CEeprom25(const SChipGeometry& geometry);

    const SChipGeometry& Geometry() const { return m_geometry; }
    std::vector<uint8_t>& Memory() { return m_memory; }
    const std::vector<uint8_t>& Memory() const { return m_memory; }
    // The status register's lasting bits (BP1 BP0, WPEN), as they persist.
    uint8_t LastingStatus() const { return m_nStatus & (kSpiStatusBp | kSpiStatusWpen); }
    void SetLastingStatus(uint8_t status) { m_nStatus = status & (kSpiStatusBp | kSpiStatusWpen); }
    // The WP pin: low makes WRSR ignored while WPEN is set.
    void SetWriteProtectPinLow(bool bLow) { m_bWpLow = bLow; }
    bool WriteProtectPinLow() const { return m_bWpLow; }
    // An empty socket: every byte reads `nFloating` (0xFF with pull-ups, 0x00 without).
    void SetPresent(bool bPresent, uint8_t nFloating = 0xFF) {
        m_bPresent = bPresent;
        m_nFloating = nFloating;
    }
    // Atmel's AT25 parts read 0xFF from RDSR throughout a write cycle.
    void SetStatusAllOnesWhenBusy(bool bOnes) { m_bOnesWhenBusy = bOnes; }
    void SetWriteCycleTimeNs(uint64_t ns) { m_nWriteCycleNs = ns; }
    // A bad contact on the way: from the `n`th WREN on (counted from 0), none is taken.
    void LoseWriteEnablesFrom(int n) { m_nWrensKept = n; }
    bool Busy(uint64_t nowNs) const { return nowNs < m_nBusyUntilNs; }
    // The first address BP1 BP0 protect; the size when they protect none.
    int ProtectedFrom() const;

    void Select(uint64_t nowNs);
    // One byte clocked: `in` from the master; returns what the chip drives back.
    uint8_t Exchange(uint8_t in, uint64_t nowNs);
    void Deselect(uint64_t nowNs);

private:
    enum class EFrame { Instruction, Status, Wrsr, Address, Read, Write, Ignored };
    // The status register as RDSR shows it at `nowNs`.
    uint8_t StatusAt(uint64_t nowNs);

    SChipGeometry m_geometry;
    std::vector<uint8_t> m_memory;
    std::vector<uint8_t> m_page;
    std::vector<bool> m_pageFilled;
    EFrame m_eFrame = EFrame::Ignored;
    uint8_t m_nInstruction = 0;
    int m_nAddressBytesLeft = 0;
    int m_nAddress = 0;
    uint8_t m_nNewStatus = 0;
    bool m_bNewStatus = false;
    uint8_t m_nStatus = 0;
    bool m_bWel = false;
    uint64_t m_nBusyUntilNs = 0;
    uint64_t m_nWriteCycleNs = kDefaultWriteCycleNs;
    bool m_bWpLow = false;
    bool m_bPresent = true;
    uint8_t m_nFloating = 0xFF;
    bool m_bOnesWhenBusy = false;
    int m_nWrensKept = -1;
};
