// SPDX-License-Identifier: MIT
#include "bus/LptI2cMaster.h"

void CLptI2cMaster::Recover() {
    m_bus.BusReset();
}

bool CLptI2cMaster::Write(uint8_t device, std::span<const uint8_t> bytes) {
    m_bus.Start();
    if (!m_bus.SendByte(device)) {
        m_bus.Stop();
        return false;
    }
    for (const uint8_t byte : bytes) {
        m_bus.SendByte(byte);
    }
    m_bus.Stop();
    return true;
}

EReadHeader CLptI2cMaster::ReadSequential(uint8_t device, std::span<const uint8_t> wordAddress,
                                          int count,
                                          const std::function<bool(int, uint8_t)>& take) {
    m_bus.Start();
    const int ackDevice = m_bus.SendByte(device);
    int ackAddress = 1;
    for (const uint8_t byte : wordAddress) {
        ackAddress &= m_bus.SendByte(byte);
    }
    m_bus.Start();
    // A port that cannot switch its data lines to input reads back its own
    // latch; the read address ends in a 1, so only this flag shows that.
    const int ackRead = m_bus.SendByte(static_cast<uint8_t>(device | 1));
    if (!ackDevice) {
        return EReadHeader::DeviceUnanswered;
    }
    if (!ackAddress) {
        return EReadHeader::AddressUnanswered;
    }
    if (!ackRead) {
        return EReadHeader::ReadUnanswered;
    }
    for (int i = 0; i < count; ++i) {
        if (!take(i, m_bus.ReceiveByte(i != count - 1))) {
            break;
        }
    }
    return EReadHeader::Answered;
}

bool CLptI2cMaster::Probe(uint8_t device) {
    m_bus.Start();
    // Unanswered, the next START serves as a repeated START; no STOP is needed.
    if (!m_bus.SendByte(device)) {
        return false;
    }
    m_bus.Stop();
    return true;
}
