// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// A device on the two-wire bus as the line decoder sees it: conditions and
// whole bytes, never single edges.
class II2cTarget {
public:
    virtual ~II2cTarget();
    // START, or a repeated START in the middle of a transfer.
    virtual void Start() = 0;
    virtual void Stop(uint64_t nowNs) = 0;
    // The first byte after a START. True acknowledges it; bit 0 set then
    // means the master reads next.
    virtual bool Address(uint8_t value, uint64_t nowNs) = 0;
    // A byte the master wrote after an acknowledged write address. True acknowledges it.
    virtual bool Write(uint8_t value) = 0;
    // The next byte to send after an acknowledged read address or a master ACK.
    virtual uint8_t Read() = 0;
};

// What the decoder has seen on the lines.
struct SI2cLineCounts {
    uint64_t nStarts = 0;
    uint64_t nStops = 0;
    // Address and data bytes the target acknowledged.
    uint64_t nBytesAcked = 0;
};

// Turns SCL and SDA edges into START, STOP, bit and byte events for one
// target, and says when the target pulls SDA low. The caller reports the
// wired line levels: SDA changes while SCL is high are conditions, and data
// bits are sampled on the rising SCL edge. The target only moves SDA right
// after a falling SCL edge, as the chip's datasheet has it.
class CI2cLineDecoder {
public:
    CI2cLineDecoder(II2cTarget& target, SI2cLineCounts& counts)
        : m_target(target), m_counts(counts) {}

    void SclRose(bool bSdaHigh);
    void SclFell(uint64_t nowNs);
    // SDA falling while SCL is high is a START, rising a STOP.
    void SdaChangedWhileSclHigh(bool bSdaHigh, uint64_t nowNs);

    bool PullsSdaLow() const { return m_bPullLow; }

private:
    enum class EState {
        // Waiting for a START; clocks are ignored (also after any NACK).
        Idle,
        // Shifting in a byte from the master, most significant bit first.
        ReceivingBits,
        // The target holds its ACK on SDA through the ninth clock.
        SendingAck,
        // Shifting out a byte to the master, one bit after each falling edge.
        SendingBits,
        // SDA released for the master's ACK or NACK on the ninth clock.
        WaitingForMasterAck,
    };

    void DriveBit();

    II2cTarget& m_target;
    SI2cLineCounts& m_counts;
    EState m_eState = EState::Idle;
    // Clocks (rising edges) of the current byte or acknowledge step.
    int m_nClocks = 0;
    uint8_t m_nShift = 0;
    bool m_bAddressByte = false;
    bool m_bReading = false;
    bool m_bMasterAck = false;
    bool m_bPullLow = false;
};
