// SPDX-License-Identifier: MIT
#pragma once

#include "core/ChipTypes.h"
#include "port/I2cDevMaster.h"
#include "port/PortFaultText.h"
#include "support/EveryPortFault.h"
#include "support/FakeI2cDev.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

// Everything the port says to a user in the words of `advice`: every fault,
// and the advice a kernel I2C bus gives during a command (no chip answering,
// a transfer the adapter refused).
inline std::vector<std::string> EveryPortText(const SPortAdvice& advice) {
    std::vector<std::string> texts;
    for (const SPortFault& fault : EveryPortFault()) {
        texts.push_back(PortFaultText(fault, advice));
    }
    CFakeI2cDev fake(FindChipType("24C32")->geometry);
    CI2cDevMaster master(fake, CFakeI2cDev::kFd, fake.functions, "/dev/i2c-3", 3, advice);
    EXPECT_FALSE(master.Choose(2, EI2cTransfer::Auto));
    texts.push_back(master.NoAnswerAdvice());
    fake.failRequest = I2C_RDWR;
    fake.failError = EOPNOTSUPP;
    const uint8_t bytes[] = {0, 0, 0x55};
    EXPECT_EQ(master.Write(0xA0, bytes), EI2cStatus::Failed);
    texts.push_back(master.FailureText());
    return texts;
}
