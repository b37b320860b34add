// SPDX-License-Identifier: MIT
#pragma once

#include "port/PortFaultText.h"

#include <gtest/gtest.h>

#include <string>

// A front end's advice whose every phrase names itself, so a test sees which
// phrase a message uses, and where.
inline const SPortAdvice& MarkedAdvice() {
    static const SPortAdvice advice{
        .strOtherParport = "<other parport>",
        .strNameParport = "<Name parport.>",
        .strOtherI2cBus = "<other I2C bus>",
        .strNameI2cBus = "<Name I2C bus.>",
        .strUsePpdev = "<use ppdev>",
        .strTrySimulate = "<Try simulate.>",
        .strLeaveTransfer = "<Leave transfer.>",
        .strTryByteTransfer = "<try byte transfer>",
        .strPinsSetting = "<pins setting>",
        .strListCh341a = "<list CH341As>",
        .strNameCh341a = "<Name CH341A.>",
        .strOtherPortOrChip = "<Other port or chip.>",
    };
    return advice;
}

// What the port says of `fault`, with the marked advice.
inline std::string MarkedText(const SPortFault& fault) {
    return PortFaultText(fault, MarkedAdvice());
}

// Success for no fault; else a failure that says what the port said.
inline testing::AssertionResult NoFault(const SPortFault& fault) {
    if (!fault) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << MarkedText(fault);
}
