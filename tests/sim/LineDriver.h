// SPDX-License-Identifier: MIT
#pragma once

#include "sim/SimulatedPort.h"

#include <cstdint>
#include <vector>

// Drives SDA and SCL of the simulated port one line change per port write,
// following the two-wire bus timing diagrams of the chip's datasheet rather
// than the program's bus driver. Addresses go to the port's chip at its pins.
class CLineDriver {
public:
    static constexpr uint16_t kData = 0x378;
    static constexpr uint16_t kStatus = 0x379;
    static constexpr uint16_t kControl = 0x37A;

    explicit CLineDriver(CSimulatedPort& port)
        : m_port(port), m_geometry(port.Chip().Geometry()), m_nPins(port.Chip().AddressPins()) {}

    void Scl(bool bHigh) {
        m_bSclHigh = bHigh;
        WriteControl();
    }
    // Drives SDA from the port (data lines output).
    void Sda(bool bHigh) {
        m_port.PortOut(kData, bHigh ? 0xFF : 0xFE);
        if (!m_bOutput) {
            m_bOutput = true;
            WriteControl();
        }
    }
    // Lets go of SDA (data lines input) so the chip can drive it.
    void Release() {
        if (m_bOutput) {
            m_bOutput = false;
            WriteControl();
        }
    }
    bool ReadSda() { return (m_port.PortIn(kData) & 1) != 0; }

    // SDA falls while SCL is high; also the repeated START. Leaves SCL low.
    void Start() {
        Sda(true);
        Scl(true);
        Sda(false);
        Scl(false);
    }
    // Expects SCL low. SDA rises while SCL is high.
    void Stop() {
        Sda(false);
        Scl(true);
        Sda(true);
    }
    // Expects SCL low. Eight bits, most significant first, then the ninth
    // clock with SDA released; true when the chip held SDA low (ACK).
    bool SendByte(uint8_t value) {
        for (int bit = 7; bit >= 0; --bit) {
            Sda(((value >> bit) & 1) != 0);
            Scl(true);
            Scl(false);
        }
        Release();
        Scl(true);
        const bool bAck = !ReadSda();
        Scl(false);
        return bAck;
    }
    // Expects SCL low. Eight bits sampled while SCL is high, then ACK (SDA
    // low) or NACK (SDA high) on the ninth clock.
    uint8_t ReceiveByte(bool bAck) {
        Release();
        uint8_t value = 0;
        for (int i = 0; i < 8; ++i) {
            Scl(true);
            value = static_cast<uint8_t>(value << 1 | (ReadSda() ? 1 : 0));
            Scl(false);
        }
        Sda(!bAck);
        Scl(true);
        Scl(false);
        return value;
    }

    // START, device address, then the bytes; STOP only when `bStop`. True
    // when the chip acknowledged every byte.
    bool Transfer(const std::vector<uint8_t>& bytes, bool bStop = true) {
        Start();
        bool bAll = true;
        for (uint8_t b : bytes) {
            bAll = SendByte(b) && bAll;
        }
        if (bStop) {
            Stop();
        }
        return bAll;
    }
    // The device address (R/W = 0) and the word address that select
    // `address`: the block in the device address on one-byte-address chips,
    // two word-address bytes, high first, on the others.
    std::vector<uint8_t> Select(int address) const {
        std::vector<uint8_t> bytes{
            static_cast<uint8_t>(m_geometry.DeviceAddress(m_nPins, address))};
        if (m_geometry.nAddressBytes == 2) {
            bytes.push_back(static_cast<uint8_t>(address >> 8));
        }
        bytes.push_back(static_cast<uint8_t>(address & 0xFF));
        return bytes;
    }
    // Byte or page write.
    bool Write(int address, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> bytes = Select(address);
        bytes.insert(bytes.end(), data.begin(), data.end());
        return Transfer(bytes);
    }
    // Reads `n` bytes from where the chip's address counter stands; ACK
    // after each byte but the last, then STOP.
    std::vector<uint8_t> ReadCurrent(int n) {
        std::vector<uint8_t> out;
        if (!Transfer({static_cast<uint8_t>(m_geometry.DeviceAddress(m_nPins, 0) | 1)}, false)) {
            Stop();
            return out;
        }
        for (int i = 0; i < n; ++i) {
            out.push_back(ReceiveByte(i != n - 1));
        }
        Stop();
        return out;
    }
    // Random read: a write of just the word address sets the counter, then a
    // repeated START begins the read.
    std::vector<uint8_t> ReadAt(int address, int n) {
        if (!Transfer(Select(address), false)) {
            Stop();
            return {};
        }
        return ReadCurrent(n);
    }
    // Lets simulated time pass with status reads, the lines untouched.
    void Wait(uint64_t ns) {
        const uint64_t end = m_port.NowNs() + ns;
        while (m_port.NowNs() < end) {
            m_port.PortIn(kStatus);
        }
    }

private:
    void WriteControl() {
        m_port.PortOut(kControl, static_cast<uint8_t>(0xC0 | (m_bSclHigh ? 0 : 0x02) |
                                                      (m_bOutput ? 0 : 0x20)));
    }

    CSimulatedPort& m_port;
    SChipGeometry m_geometry;
    int m_nPins;
    bool m_bSclHigh = true;
    bool m_bOutput = true;
};
