// SPDX-License-Identifier: MIT
#pragma once

#include "bus/ChipGeometry.h"
#include "sim/I2cLineDecoder.h"

#include <cstdint>
#include <vector>

// A 24Cxx serial EEPROM as the family's datasheets describe it, seen through
// bus conditions and bytes; its geometry says which chip of the family.
//
// It answers at device address 1010 A2 A1 A0: the A bits its block takes
// (geometry.nBlockMask) carry the memory address's high bits, those it
// ignores (geometry.nIgnoredBits) may hold anything, those it has no pin for
// (geometry.nZeroBits) must be 0, and the others must equal the address pins
// it is wired to. Bytes its factory protected (geometry.nFactoryBytes) take
// no write: their page is acknowledged, and nothing programmed. After a write address come the word
// address bytes (two, high byte first, on chips that have them; bits above
// the block's size are don't-care), then data. Writes collect in the page
// buffer, rolling over within the page, and reach the memory at STOP, which
// starts the internal write cycle; a START before the STOP drops them. During
// the write cycle the chip acknowledges nothing. Reads run on from the
// address counter (the last address accessed plus one) across blocks,
// rolling over from the last byte to 0, or, on chips whose read wraps in its
// block (geometry.bReadWrapsInBlock), from the block's last byte to its
// first; a current-address read ignores the block bits and uses the counter
// alone.
class CEeprom24 : public II2cTarget {
public:
    static constexpr uint64_t kDefaultWriteCycleNs = 5'000'000;

    // The AT24C08 with A2 tied low, so it answers 0xA0-0xA7.
    CEeprom24() : CEeprom24(SChipGeometry{}, 0) {}
    // `addressPins`: A2 A1 A0 as 0-7; pins its block takes or it lacks are
    // not wired (geometry.TakesAddressPins) and are ignored. A new chip is
    // erased: every byte 0xFF, the factory's bytes too.
    CEeprom24(const SChipGeometry& geometry, int addressPins);

    const SChipGeometry& Geometry() const { return m_geometry; }
    int AddressPins() const { return m_nPins; }
    int Size() const { return m_geometry.nSize; }

    // Always the chip's size: change bytes, never the length.
    std::vector<uint8_t>& Memory() { return m_memory; }
    const std::vector<uint8_t>& Memory() const { return m_memory; }

    // Faults, each to be set between transactions. An absent chip never
    // acknowledges and never pulls SDA low.
    void SetPresent(bool bPresent) { m_bPresent = bPresent; }
    // WP pin high: the chip acknowledges as usual, stores nothing and, with
    // nothing to program, starts no write cycle.
    void SetWriteProtect(bool bProtect) { m_bWriteProtect = bProtect; }
    // How long the internal write cycle lasts; longer than the program
    // waits makes its next transaction go unanswered.
    void SetWriteCycleTimeNs(uint64_t ns) { m_nWriteCycleNs = ns; }

    bool Busy(uint64_t nowNs) const { return nowNs < m_nBusyUntilNs; }
    int AddressCounter() const { return m_nAddress; }

    void Start() override;
    void Stop(uint64_t nowNs) override;
    bool Address(uint8_t value, uint64_t nowNs) override;
    bool Write(uint8_t value) override;
    uint8_t Read() override;

private:
    enum class EMode { Standby, AwaitingHighAddress, AwaitingLowAddress, ReceivingData, Sending };

    SChipGeometry m_geometry;
    // Device-address bits (A2 A1 A0 from bit 0) that must match m_nPins.
    int m_nPinMask;
    int m_nPins = 0;
    std::vector<uint8_t> m_memory;
    std::vector<uint8_t> m_page;
    // Which page-buffer bytes the current write has filled.
    std::vector<bool> m_pageFilled;
    EMode m_eMode = EMode::Standby;
    // The block a write address names, from its block bits (highest A bit first).
    int BlockOf(int aBits) const;

    // The block the last write address named, and its first word-address byte.
    int m_nBlock = 0;
    int m_nHigh = 0;
    int m_nAddress = 0;
    uint64_t m_nBusyUntilNs = 0;
    uint64_t m_nWriteCycleNs = kDefaultWriteCycleNs;
    bool m_bPresent = true;
    bool m_bWriteProtect = false;
};
