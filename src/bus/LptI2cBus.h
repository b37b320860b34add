// SPDX-License-Identifier: MIT
#pragma once

#include "bus/PortIo.h"

#include <cstdint>

// The first parallel port's registers. SDA is data bit D0 (pin 2), SCL the
// AutoFeed line (pin 14), which the port inverts.
inline constexpr uint16_t LPT_DATA = 0x378;
inline constexpr uint16_t LPT_STATUS = 0x379;
inline constexpr uint16_t LPT_CONTROL = 0x37A;

// The only two data values: bit 0 drives SDA, the other bits stay 1.
inline constexpr uint8_t kDataSdaHigh = 0xFF;
inline constexpr uint8_t kDataSdaLow = 0xFE;

// The only four control values. Bit 1 = 1 pulls SCL low (AutoFeed is inverted);
// bit 5 = 1 turns the data lines into inputs so the chip can drive SDA.
inline constexpr uint8_t kCtrlSclHighDrive = 0xC0;
inline constexpr uint8_t kCtrlSclLowDrive = 0xC2;
inline constexpr uint8_t kCtrlSclHighListen = 0xE0;
inline constexpr uint8_t kCtrlSclLowListen = 0xE2;

// Pairs of port writes that stand in for the chip's internal write cycle.
inline constexpr int kWriteCycleWaitPairs = 4000;

// An I2C master made of port accesses. Every delay is a fixed count of port
// reads, so nothing here may be skipped, merged or reordered.
class CLptI2cBus {
public:
    explicit CLptI2cBus(IPortIo& port) : m_port(port) {}

    IPortIo& Port() { return m_port; }

    // Four status reads: the unit of bus time.
    void Delay();
    // Ten clock pulses with SDA high. Leaves SCL high, SDA high.
    void BusReset();
    // SDA falls while SCL is high; also the repeated START. Leaves SCL low, SDA low.
    void Start();
    // Expects SCL low. SDA rises while SCL is high, then one more clock pulse.
    // Leaves SCL high, SDA high.
    void Stop();
    // Expects SCL low. Leaves SCL low, SDA at the bit's level.
    void SendBit(int bit);
    // Expects SCL low. Leaves SCL low, the port driving the last bit's level.
    // Returns 1 when the chip pulled SDA low on the ninth clock (ACK).
    int SendByte(uint8_t value);
    // Expects SCL low. Leaves SCL low, SDA at the acknowledge bit's level.
    uint8_t ReceiveByte(bool ack);
    // ReceiveByte without its acknowledge bit, for a caller that decides it
    // from the byte: SendBit(0) acknowledges, SendBit(1) does not. Expects SCL
    // low; leaves SCL low, the port driving the data lines again.
    uint8_t ReceiveBits();
    // Fixed wait for the chip's internal write; SCL high, SDA high.
    void WriteCycleWait();

private:
    IPortIo& m_port;
};
