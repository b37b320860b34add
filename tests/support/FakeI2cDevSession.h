// SPDX-License-Identifier: MIT
#pragma once

#include "bus/ChipGeometry.h"
#include "port/I2cDevSession.h"
#include "support/FakeI2cDev.h"
#include "support/MarkedAdvice.h"

#include <gtest/gtest.h>

#include <memory>

// A session on `fake` as /dev/i2c-3 in `transfer`'s kind of transfer, the chip
// of `geometry` chosen at address pins 0, with a short write cycle: still
// polled for, with a few polls instead of fifty. Null, after a test failure,
// where the session does not open or the chip is refused.
inline std::unique_ptr<IPortSession>
OpenFakeI2cDevSession(CFakeI2cDev& fake, const SChipGeometry& geometry, EI2cTransfer transfer) {
    fake.chip.SetWriteCycleTimeNs(200'000);
    SPortFault fault;
    auto session =
        OpenI2cDevSession("/dev/i2c-3", transfer, MarkedAdvice(), fault, fake, "/sys", &fake);
    EXPECT_NE(session, nullptr) << MarkedText(fault);
    if (session == nullptr) {
        return nullptr;
    }
    const SPortFault chosen = session->SelectChip(geometry, 0);
    EXPECT_TRUE(NoFault(chosen));
    return chosen ? nullptr : std::move(session);
}
