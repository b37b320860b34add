// SPDX-License-Identifier: MIT
#pragma once

#include "bus/PortSession.h"
#include "bus/SpiMaster.h"

#include <cstdint>
#include <span>
#include <string>

// An SPI master that answers nothing and counts what it was asked to send.
class CCountingSpiMaster : public ISpiMaster {
public:
    bool Transfer(std::span<const uint8_t> out, std::span<uint8_t>) override {
        ++transfers;
        bytes += static_cast<int>(out.size());
        return true;
    }
    std::string NoAnswerAdvice() const override { return "Check the SPI wiring."; }

    int transfers = 0;
    int bytes = 0;
};

// A port that carries SPI chips and nothing else, as a board without its I2C
// side would: none of the 24Cxx family can go there.
class CSpiOnlySession : public IPortSession {
public:
    ISpiMaster* SpiMaster() override { return &spi; }
    IClock& Clock() override { return clock; }
    std::string Description() const override { return "the SPI-only board"; }
    SPortFault FinishCommand() override {
        ++finished;
        return {};
    }

    CCountingSpiMaster spi;
    CMonotonicClock clock;
    int finished = 0;
};
