// SPDX-License-Identifier: MIT
#include "bus/LptI2cMaster.h"

std::unique_ptr<CLptI2cMaster> MakeLptI2cMaster(IPortIo& port) {
    return std::make_unique<CLptI2cMaster>(port);
}

void CLptI2cMaster::ReleaseSda() {
    m_bus.Port().PortOut(LPT_DATA, kDataSdaHigh);
}

bool CLptI2cMaster::WriteFixedPage(uint8_t device, uint8_t wordAddress,
                                   std::span<const uint8_t> page, bool requireAnswer) {
    m_bus.Start();
    const int answered = m_bus.SendByte(device);
    if (requireAnswer && !answered) {
        m_bus.Stop();
        return false;
    }
    m_bus.SendByte(wordAddress);
    for (const uint8_t byte : page) {
        m_bus.SendByte(byte);
    }
    m_bus.Stop();
    m_bus.WriteCycleWait();
    return true;
}

void CLptI2cMaster::Recover() {
    m_bus.BusReset();
}

EI2cStatus CLptI2cMaster::Write(uint8_t device, std::span<const uint8_t> bytes) {
    m_bus.Start();
    if (!m_bus.SendByte(device)) {
        m_bus.Stop();
        return EI2cStatus::Unanswered;
    }
    for (const uint8_t byte : bytes) {
        m_bus.SendByte(byte);
    }
    m_bus.Stop();
    return EI2cStatus::Done;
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

EI2cStatus CLptI2cMaster::ReadCurrent(uint8_t device, int count,
                                      const std::function<bool(int, uint8_t)>& take) {
    m_bus.Start();
    // A port that cannot switch its data lines to input reads back its own
    // latch, which the address's last bit left high: it finds no chip.
    if (!m_bus.SendByte(static_cast<uint8_t>(device | 1))) {
        m_bus.Stop();
        return EI2cStatus::Unanswered;
    }
    for (int i = 0;; ++i) {
        const uint8_t value = m_bus.ReceiveBits();
        const bool bMore = i < count && take(i, value) && i + 1 < count;
        m_bus.SendBit(bMore ? 0 : 1);
        if (!bMore) {
            break;
        }
    }
    m_bus.Stop();
    return EI2cStatus::Done;
}

EI2cStatus CLptI2cMaster::Poll(uint8_t device, std::span<const uint8_t>) {
    m_bus.Start();
    // Unanswered, the next START serves as a repeated START; no STOP is needed.
    if (!m_bus.SendByte(device)) {
        return EI2cStatus::Unanswered;
    }
    m_bus.Stop();
    return EI2cStatus::Done;
}

std::string CLptI2cMaster::NoAnswerAdvice() const {
    return "Check the cable (SDA on pin 2, SCL on pin 14, ground on one of pins 18-25), the "
           "chip's power supply, and that the parallel port is set to a bidirectional mode "
           "(PS/2, EPP or ECP) in the firmware settings.";
}
