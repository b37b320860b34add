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

bool IMicrowireMaster::TransferAll(std::span<const SMicrowireCommand> commands) {
    for (const SMicrowireCommand& command : commands) {
        if (!Transfer(command.out, command.in, command.nBits)) {
            return false;
        }
    }
    return true;
}

bool IMicrowireMaster::Pauses() const {
    return false;
}

int IMicrowireMaster::MaxTransferBits() const {
    return 0;
}

std::string IMicrowireMaster::FailureText() const {
    return {};
}
