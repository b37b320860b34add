// SPDX-License-Identifier: MIT
#include "bus/MicrowireMaster.h"
#include "bus/SpiMaster.h"

ISpiMaster::~ISpiMaster() = default;

int ISpiMaster::MaxTransferBytes() const {
    return 0;
}

std::string ISpiMaster::FailureText() const {
    return {};
}

IMicrowireMaster::~IMicrowireMaster() = default;

std::string IMicrowireMaster::FailureText() const {
    return {};
}
