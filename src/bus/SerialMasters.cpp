// SPDX-License-Identifier: MIT
#include "bus/MicrowireMaster.h"
#include "bus/SpiMaster.h"

ISpiMaster::~ISpiMaster() = default;

bool ISpiMaster::TransferAll(std::span<const SSpiCommand> commands) {
    for (const SSpiCommand& command : commands) {
        if (!Transfer(command.out, command.in)) {
            return false;
        }
    }
    return true;
}

bool ISpiMaster::Pauses() const {
    return false;
}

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
