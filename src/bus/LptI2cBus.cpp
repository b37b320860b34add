// SPDX-License-Identifier: MIT
#include "bus/LptI2cBus.h"

void CLptI2cBus::Delay() {
    for (int i = 0; i < 4; ++i) {
        m_port.PortIn(LPT_STATUS);
    }
}

void CLptI2cBus::BusReset() {
    m_port.PortOut(LPT_DATA, kDataSdaHigh);
    for (int i = 0; i < 10; ++i) {
        m_port.PortOut(LPT_CONTROL, kCtrlSclLowDrive);
        Delay();
        Delay();
        m_port.PortOut(LPT_CONTROL, kCtrlSclHighDrive);
        Delay();
        Delay();
    }
}

void CLptI2cBus::Start() {
    m_port.PortOut(LPT_CONTROL, kCtrlSclLowDrive);
    m_port.PortOut(LPT_DATA, kDataSdaHigh);
    Delay();
    Delay();
    m_port.PortOut(LPT_CONTROL, kCtrlSclHighDrive);
    Delay();
    m_port.PortOut(LPT_DATA, kDataSdaLow);
    Delay();
    m_port.PortOut(LPT_CONTROL, kCtrlSclLowDrive);
    Delay();
}

void CLptI2cBus::Stop() {
    m_port.PortOut(LPT_DATA, kDataSdaLow);
    Delay();
    m_port.PortOut(LPT_CONTROL, kCtrlSclHighDrive);
    Delay();
    m_port.PortOut(LPT_DATA, kDataSdaHigh);
    Delay();
    m_port.PortOut(LPT_CONTROL, kCtrlSclLowDrive);
    Delay();
    Delay();
    m_port.PortOut(LPT_CONTROL, kCtrlSclHighDrive);
    Delay();
}

void CLptI2cBus::SendBit(int bit) {
    m_port.PortOut(LPT_DATA, bit ? kDataSdaHigh : kDataSdaLow);
    Delay();
    m_port.PortOut(LPT_CONTROL, kCtrlSclHighDrive);
    Delay();
    Delay();
    m_port.PortOut(LPT_CONTROL, kCtrlSclLowDrive);
    Delay();
}

int CLptI2cBus::SendByte(uint8_t value) {
    for (int bit = 7; bit >= 0; --bit) {
        SendBit((value >> bit) & 1);
    }
    m_port.PortOut(LPT_CONTROL, kCtrlSclLowDrive);
    // Ninth clock with the data lines released: the chip answers on SDA.
    m_port.PortOut(LPT_CONTROL, kCtrlSclLowListen);
    Delay();
    m_port.PortOut(LPT_CONTROL, kCtrlSclHighListen);
    Delay();
    const uint8_t level = m_port.PortIn(LPT_DATA);
    Delay();
    m_port.PortOut(LPT_CONTROL, kCtrlSclLowListen);
    Delay();
    m_port.PortOut(LPT_CONTROL, kCtrlSclLowDrive);
    return (level & 1) == 0 ? 1 : 0;
}

uint8_t CLptI2cBus::ReceiveByte(bool ack) {
    const uint8_t value = ReceiveBits();
    SendBit(ack ? 0 : 1);
    return value;
}

uint8_t CLptI2cBus::ReceiveBits() {
    m_port.PortOut(LPT_CONTROL, kCtrlSclLowListen);
    uint8_t value = 0;
    for (int i = 0; i < 8; ++i) {
        Delay();
        m_port.PortOut(LPT_CONTROL, kCtrlSclHighListen);
        Delay();
        const uint8_t level = m_port.PortIn(LPT_DATA);
        Delay();
        m_port.PortOut(LPT_CONTROL, kCtrlSclLowListen);
        Delay();
        value = static_cast<uint8_t>((value << 1) | (level & 1));
    }
    m_port.PortOut(LPT_CONTROL, kCtrlSclLowDrive);
    return value;
}

void CLptI2cBus::WriteCycleWait() {
    for (int i = 0; i < kWriteCycleWaitPairs; ++i) {
        m_port.PortOut(LPT_DATA, kDataSdaHigh);
        m_port.PortOut(LPT_CONTROL, kCtrlSclHighDrive);
    }
}
