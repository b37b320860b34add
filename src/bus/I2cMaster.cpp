// SPDX-License-Identifier: MIT
#include "bus/I2cMaster.h"

II2cMaster::~II2cMaster() = default;

uint64_t II2cMaster::PollIntervalNs() const {
    return 0;
}

int II2cMaster::MaxReadBytes() const {
    return 0;
}

int II2cMaster::MaxWriteBytes(int) const {
    return 0;
}

std::string II2cMaster::FailureText() const {
    return {};
}
