// SPDX-License-Identifier: MIT
#pragma once

#include "support/RecordingPort.h"

// Passes every access on to another port and records it on the way.
class CTappedPort : public CRecordingPort {
public:
    explicit CTappedPort(IPortIo& inner) : m_inner(inner) {}

    void PortOut(uint16_t port, uint8_t value) override {
        CRecordingPort::PortOut(port, value);
        m_inner.PortOut(port, value);
    }
    uint8_t PortIn(uint16_t port) override {
        const uint8_t value = m_inner.PortIn(port);
        accesses.push_back({false, port, value});
        return value;
    }

private:
    IPortIo& m_inner;
};
