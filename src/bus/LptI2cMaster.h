// SPDX-License-Identifier: MIT
#pragma once

#include "bus/I2cMaster.h"
#include "bus/LptI2cBus.h"

#include <cstdint>
#include <memory>
#include <span>

// The transactions built from the parallel-port bus driver's primitives, so a
// read is exactly BusReset, START, the header bytes and the received bytes.
// It owns the driver, and with it every access to the port's registers.
class CLptI2cMaster : public II2cMaster {
public:
    explicit CLptI2cMaster(IPortIo& port) : m_bus(port) {}

    // SDA released (data register 0xFF), as the port starts a session.
    void ReleaseSda();
    // Ten clocks with SDA released, before a run of fixed-wait page writes.
    void BusReset() { m_bus.BusReset(); }
    // One page in the fixed-wait style: START, `device`, the word address,
    // the page's bytes, STOP, then the fixed wait for the write cycle. With
    // `requireAnswer`, an unanswered device address ends it with STOP and false.
    bool WriteFixedPage(uint8_t device, uint8_t wordAddress, std::span<const uint8_t> page,
                        bool requireAnswer);

    void Recover() override;
    EI2cStatus Write(uint8_t device, std::span<const uint8_t> bytes) override;
    EReadHeader ReadSequential(uint8_t device, std::span<const uint8_t> wordAddress, int count,
                               const std::function<bool(int, uint8_t)>& take) override;
    // Each acknowledge waits for `take`'s answer, so the byte it refuses is
    // the last the chip sends.
    EI2cStatus ReadCurrent(uint8_t device, int count,
                           const std::function<bool(int, uint8_t)>& take) override;
    // START and the device address alone: the word address is not needed.
    EI2cStatus Poll(uint8_t device, std::span<const uint8_t> wordAddress) override;
    std::string NoAnswerAdvice() const override;

private:
    CLptI2cBus m_bus;
};

// The master a programmer on a parallel port owns.
std::unique_ptr<CLptI2cMaster> MakeLptI2cMaster(IPortIo& port);
