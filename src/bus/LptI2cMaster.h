// SPDX-License-Identifier: MIT
#pragma once

#include "bus/I2cMaster.h"
#include "bus/LptI2cBus.h"

// The transactions built from the parallel-port bus driver's primitives, so a
// read is exactly BusReset, START, the header bytes and the received bytes.
class CLptI2cMaster : public II2cMaster {
public:
    explicit CLptI2cMaster(CLptI2cBus& bus) : m_bus(bus) {}

    void Recover() override;
    bool Write(uint8_t device, std::span<const uint8_t> bytes) override;
    EReadHeader ReadSequential(uint8_t device, std::span<const uint8_t> wordAddress, int count,
                               const std::function<bool(int, uint8_t)>& take) override;
    bool Probe(uint8_t device) override;

private:
    CLptI2cBus& m_bus;
};
