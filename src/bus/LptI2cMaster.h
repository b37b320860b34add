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
    EI2cStatus Write(uint8_t device, std::span<const uint8_t> bytes) override;
    EReadHeader ReadSequential(uint8_t device, std::span<const uint8_t> wordAddress, int count,
                               const std::function<bool(int, uint8_t)>& take) override;
    // START and the device address alone: the word address is not needed.
    EI2cStatus Poll(uint8_t device, std::span<const uint8_t> wordAddress) override;
    std::string NoAnswerAdvice() const override;

private:
    CLptI2cBus& m_bus;
};
