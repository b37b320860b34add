// SPDX-License-Identifier: MIT
#pragma once

#include "port/I2cLineDecoder.h"

#include <array>
#include <cstdint>

// The AT24C08 serial EEPROM as its datasheet describes it, seen through bus
// conditions and bytes: 1,024 bytes in four 256-byte blocks, 16-byte pages,
// device address 1010 A2 P1 P0 R/W with the A2 pin tied low, so it answers
// 0xA0-0xA7 and P1 P0 select the block.
//
// Writes collect in the page buffer, rolling over within the 16-byte page,
// and reach the memory at STOP, which starts the internal write cycle; a
// START before the STOP drops them. During the write cycle the chip
// acknowledges nothing. Reads run on from the address counter (the last
// address accessed plus one), rolling over from 1023 to 0; a current-address
// read ignores P1 P0 and uses the counter alone.
class CAt24c08 : public II2cTarget {
public:
    static constexpr int kSize = 1024;
    static constexpr int kPageBytes = 16;
    static constexpr uint64_t kDefaultWriteCycleNs = 5'000'000;

    using Memory_t = std::array<uint8_t, kSize>;

    // A new chip is erased: every byte 0xFF.
    CAt24c08();

    Memory_t& Memory() { return m_memory; }
    const Memory_t& Memory() const { return m_memory; }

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
    enum class EMode { Standby, AwaitingWordAddress, ReceivingData, Sending };

    Memory_t m_memory;
    std::array<uint8_t, kPageBytes> m_page{};
    // Which page-buffer bytes the current write has filled, one bit each.
    uint32_t m_nPageFilled = 0;
    EMode m_eMode = EMode::Standby;
    int m_nBlock = 0;
    int m_nAddress = 0;
    uint64_t m_nBusyUntilNs = 0;
    uint64_t m_nWriteCycleNs = kDefaultWriteCycleNs;
    bool m_bPresent = true;
    bool m_bWriteProtect = false;
};
