// SPDX-License-Identifier: MIT
#pragma once

#include "bus/PortIo.h"
#include "sim/SimulatedPort.h"
#include "support/I2cWireLog.h"

#include <cstdint>
#include <vector>

// Passes every access on to a simulated port and after each one reads its
// two lines, as a bus analyser clipped to the cable would, into `wire`: SDA
// moving while SCL is high is a START or STOP, each rising SCL edge samples
// a bit, and nine make a byte and its answer. The byte after a START is the
// master's; after an acknowledged read address the chip sends, until the
// master NACKs a byte. Clocks outside a transfer (a bus reset's, those after
// a NACK) show nothing.
class CLineWatchedPort : public IPortIo {
public:
    explicit CLineWatchedPort(CSimulatedPort& port)
        : m_port(port), m_bScl(port.SclHigh()), m_bSda(port.SdaHigh()) {}

    void PortOut(uint16_t port, uint8_t value) override {
        m_port.PortOut(port, value);
        Watch();
    }
    uint8_t PortIn(uint16_t port) override {
        const uint8_t value = m_port.PortIn(port);
        Watch();
        return value;
    }

    std::vector<SWireEvent> wire;

private:
    enum class EState { Idle, Address, Writing, Reading };

    void Watch() {
        const bool bScl = m_port.SclHigh();
        const bool bSda = m_port.SdaHigh();
        // When one access moves both lines, the simulated port moves SDA
        // while SCL is low: that is never a condition.
        if (bScl && m_bScl && bSda != m_bSda) {
            Condition(bSda);
        } else if (bScl && !m_bScl) {
            Clock(bSda);
        }
        m_bScl = bScl;
        m_bSda = bSda;
    }

    void Condition(bool bSdaHigh) {
        wire.push_back({bSdaHigh ? SWireEvent::EKind::Stop : SWireEvent::EKind::Start});
        m_eState = bSdaHigh ? EState::Idle : EState::Address;
        m_nBits = 0;
        m_nByte = 0;
    }

    void Clock(bool bSdaHigh) {
        if (m_eState == EState::Idle) {
            return;
        }
        if (++m_nBits <= 8) {
            m_nByte = static_cast<uint8_t>(m_nByte << 1 | (bSdaHigh ? 1 : 0));
            return;
        }
        const bool bAck = !bSdaHigh;
        wire.push_back(
            {m_eState == EState::Reading ? SWireEvent::EKind::Read : SWireEvent::EKind::Sent,
             m_nByte, bAck});
        if (!bAck) {
            m_eState = EState::Idle;
        } else if (m_eState == EState::Address) {
            m_eState = (m_nByte & 1) != 0 ? EState::Reading : EState::Writing;
        }
        m_nBits = 0;
        m_nByte = 0;
    }

    CSimulatedPort& m_port;
    bool m_bScl;
    bool m_bSda;
    EState m_eState = EState::Idle;
    int m_nBits = 0;
    uint8_t m_nByte = 0;
};
