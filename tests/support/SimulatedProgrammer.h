// SPDX-License-Identifier: MIT
#pragma once

#include "core/ChipProgrammer.h"
#include "core/ChipTypes.h"
#include "sim/SimulatedSession.h"
#include "support/RecordingSink.h"

#include <cstdint>
#include <memory>
#include <vector>

// A programmer on the simulated cable with `chip` in it, nothing loaded, and
// what it says recorded: the fixture the tests of the core's commands share.
struct SSimulatedProgrammer {
    explicit SSimulatedProgrammer(const char* chip = "24C02") {
        SPortFault fault;
        pSession = CSimulatedSession::Open("", FindChipType(chip)->geometry, 0, fault);
        programmer = std::make_unique<CChipProgrammer>(*pSession, sink);
        programmer->SelectChip(*FindChipType(chip));
    }

    // The simulated chip's memory.
    std::vector<uint8_t>& Chip() { return pSession->SimulatedPort().Chip().Memory(); }

    std::unique_ptr<CSimulatedSession> pSession;
    CRecordingSink sink;
    std::unique_ptr<CChipProgrammer> programmer;
};
