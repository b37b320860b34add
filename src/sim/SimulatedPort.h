// SPDX-License-Identifier: MIT
#pragma once

#include "bus/Clock.h"
#include "bus/PortIo.h"
#include "sim/Eeprom24.h"
#include "sim/I2cLineDecoder.h"

#include <cstdint>

// What happened on the simulated port since it was made or the counters were reset.
struct SSimulatedPortCounters : SI2cLineCounts {
    uint64_t nDataWrites = 0;
    uint64_t nDataReads = 0;
    uint64_t nStatusWrites = 0;
    uint64_t nStatusReads = 0;
    uint64_t nControlWrites = 0;
    uint64_t nControlReads = 0;
    // Accesses to any other I/O address.
    uint64_t nOtherAccesses = 0;
    // Times a contention began: the port driving SDA high while the chip
    // pulls it low. The line then reads low, as the chip's pull-down wins;
    // the bus driver's own sequences cause some, so this is a figure to watch.
    uint64_t nContentions = 0;

    uint64_t Accesses() const {
        return nDataWrites + nDataReads + nStatusWrites + nStatusReads + nControlWrites +
               nControlReads + nOtherAccesses;
    }
};

// The first parallel port at 0x378 with a 24Cxx chip on the cable (an AT24C08
// with A2 low unless told otherwise): SDA on D0, SCL on AutoFeed.
//
// - Data register: a latch. Its bit 0 drives SDA only while control bit 5 is
//   clear (output). Reading it in output mode returns the latch, as a port
//   reads back its own outputs; in input mode bit 0 is the SDA level and the
//   unconnected D1-D7 read 1.
// - Control register: bit 1 is AutoFeed, inverted by the port, so bit 1 = 0
//   puts SCL high; bit 5 = 1 switches the data lines to input. Reads return
//   the last value written.
// - Status register: always reads kStatusIdle (nothing drives those pins).
// - SDA is the wired-AND of the port's output and the chip's pull-down; both
//   lines are high when nobody pulls them low.
// - A control write that moves SCL and the data direction at once acts in
//   the order that cannot fake a condition: a falling SCL before the SDA
//   change, a rising SCL after it.
// - Power-on: control 0x0C (what a PC's firmware leaves after initialising a
//   printer: SCL high, data lines output), data latch 0xFF, so both lines are high.
// - Every access advances the simulated clock by the access time (default
//   1 microsecond, an ISA-speed port). The chip's write cycle runs on that
//   clock, and so does Clock(), so waits measured on it are exact.
class CSimulatedPort : public IPortIo {
public:
    static constexpr uint8_t kPowerOnControl = 0x0C;
    static constexpr uint8_t kPowerOnData = 0xFF;
    static constexpr uint8_t kStatusIdle = 0x7F;
    static constexpr uint64_t kDefaultAccessTimeNs = 1000;

    CSimulatedPort() = default;
    // `addressPins`: A2 A1 A0 as 0-7, as CEeprom24 takes them.
    CSimulatedPort(const SChipGeometry& geometry, int addressPins)
        : m_chip(geometry, addressPins) {}
    CSimulatedPort(const CSimulatedPort&) = delete;
    CSimulatedPort& operator=(const CSimulatedPort&) = delete;

    void PortOut(uint16_t port, uint8_t value) override;
    uint8_t PortIn(uint16_t port) override;

    CEeprom24& Chip() { return m_chip; }
    // Another chip in the socket, between commands.
    void InsertChip(CEeprom24 chip) { m_chip = std::move(chip); }
    const CEeprom24& Chip() const { return m_chip; }

    void SetAccessTimeNs(uint64_t ns) { m_nAccessNs = ns; }
    uint64_t NowNs() const { return m_nNowNs; }
    // NowNs() for code that measures time through the clock interface.
    IClock& Clock() { return m_clock; }

    const SSimulatedPortCounters& Counters() const { return m_counters; }
    void ResetCounters();

    // The line levels on the cable.
    bool SclHigh() const { return m_bScl; }
    bool SdaHigh() const { return m_bSda; }

private:
    class CPortClock : public IClock {
    public:
        explicit CPortClock(CSimulatedPort& port) : m_port(port) {}
        uint64_t NowNs() override { return m_port.NowNs(); }
        // The lines stay as they are meanwhile: only the chip's time moves on.
        void Wait(uint64_t ns) override { m_port.m_nNowNs += ns; }

    private:
        CSimulatedPort& m_port;
    };

    void WriteControl(uint8_t value);
    // Recomputes SDA from the port's drive and the chip's pull-down, and
    // reports a change while SCL is high as a START or STOP.
    void SettleSda();

    CEeprom24 m_chip;
    SSimulatedPortCounters m_counters;
    CI2cLineDecoder m_decoder{m_chip, m_counters};
    CPortClock m_clock{*this};
    uint64_t m_nNowNs = 0;
    uint64_t m_nAccessNs = kDefaultAccessTimeNs;
    uint8_t m_nData = kPowerOnData;
    uint8_t m_nControl = kPowerOnControl;
    bool m_bScl = true;
    bool m_bSda = true;
    bool m_bContention = false;
};
