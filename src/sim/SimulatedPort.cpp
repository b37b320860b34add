// SPDX-License-Identifier: MIT
#include "sim/SimulatedPort.h"

#include "bus/LptI2cBus.h"

namespace {

constexpr uint8_t kCtrlSclLow = 0x02;      // AutoFeed asserted: the inverted pin 14 goes low
constexpr uint8_t kCtrlDataIn = 0x20;      // data lines switched to input
constexpr uint8_t kDataUnconnected = 0xFE; // D1-D7 float high in input mode

static_assert((CSimulatedPort::kPowerOnControl & (kCtrlSclLow | kCtrlDataIn)) == 0,
              "power-on state: SCL high and the port driving the data lines");
static_assert((CSimulatedPort::kPowerOnData & 1) == 1, "power-on state: SDA high");

} // namespace

void CSimulatedPort::PortOut(uint16_t port, uint8_t value) {
    m_nNowNs += m_nAccessNs;
    switch (port) {
    case LPT_DATA:
        ++m_counters.nDataWrites;
        m_nData = value;
        SettleSda();
        return;
    case LPT_STATUS:
        ++m_counters.nStatusWrites;
        return;
    case LPT_CONTROL:
        ++m_counters.nControlWrites;
        WriteControl(value);
        return;
    default:
        ++m_counters.nOtherAccesses;
        return;
    }
}

uint8_t CSimulatedPort::PortIn(uint16_t port) {
    m_nNowNs += m_nAccessNs;
    switch (port) {
    case LPT_STATUS:
        ++m_counters.nStatusReads;
        return kStatusIdle;
    case LPT_DATA:
        ++m_counters.nDataReads;
        if ((m_nControl & kCtrlDataIn) == 0) {
            return m_nData;
        }
        return kDataUnconnected | (m_bSda ? 1 : 0);
    case LPT_CONTROL:
        ++m_counters.nControlReads;
        return m_nControl;
    default:
        ++m_counters.nOtherAccesses;
        return 0xFF;
    }
}

void CSimulatedPort::ResetCounters() {
    m_counters = SSimulatedPortCounters{};
}

void CSimulatedPort::WriteControl(uint8_t value) {
    m_nControl = value;
    const bool bScl = (value & kCtrlSclLow) == 0;
    if (bScl == m_bScl) {
        SettleSda();
        return;
    }
    if (!bScl) {
        // Falling SCL first: the SDA change then happens while SCL is low,
        // together with whatever the chip puts on SDA after the edge.
        m_bScl = false;
        m_decoder.SclFell(m_nNowNs);
        SettleSda();
        return;
    }
    // Rising SCL last, so SDA is settled before the chip samples it.
    SettleSda();
    m_bScl = true;
    m_decoder.SclRose(m_bSda);
}

void CSimulatedPort::SettleSda() {
    const bool bChipLow = m_decoder.PullsSdaLow();
    const bool bPortDrives = (m_nControl & kCtrlDataIn) == 0;
    const bool bPortLow = bPortDrives && (m_nData & 1) == 0;
    const bool bContention = bPortDrives && !bPortLow && bChipLow;
    m_counters.nContentions += bContention && !m_bContention;
    m_bContention = bContention;
    const bool bSda = !(bPortLow || bChipLow);
    if (bSda == m_bSda) {
        return;
    }
    m_bSda = bSda;
    if (m_bScl) {
        // The chip moves SDA only while SCL is low, so this is the port's
        // doing, and the decoder lets go of SDA for either condition.
        m_decoder.SdaChangedWhileSclHigh(bSda, m_nNowNs);
    }
}
