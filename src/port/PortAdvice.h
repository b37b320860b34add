// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// How a front end tells the user to choose another port or setting, in its
// own words: kestrin-cli names its options, the window its Port menu. The
// port puts them into what it says.
struct SPortAdvice {
    // Ends "..., or `strOtherParport`." after the ppdev driver's advice.
    std::string strOtherParport;
    // A sentence: how to name a parallel port.
    std::string strNameParport;
    // Ends "..., and `strOtherI2cBus`." after the list of buses.
    std::string strOtherI2cBus;
    // A sentence: how to name an I2C bus.
    std::string strNameI2cBus;
    // Ends "The kernel's ppdev driver needs no special rights: `strUsePpdev`."
    std::string strUsePpdev;
    // A sentence: how to try Kestrin without hardware; empty where the front
    // end offers it itself.
    std::string strTrySimulate;
    // A sentence: how to let Kestrin use what the adapter offers.
    std::string strLeaveTransfer;
    // Follows "Another kind of transfer may work: ": how to choose SMBus
    // byte transfers, without the full stop.
    std::string strTryByteTransfer;
    // Names the address pins' setting before its value N in "wired as ... N
    // says"; empty where the user has no such setting: the pins are then
    // given bit by bit, "wired as 1 0 0 (1 to the chip's supply, 0 to ground)".
    std::string strPinsSetting;
    // Ends "..., and see what is attached with "lsusb"; `strListCh341a`." after
    // a CH341A that is not found: how to see the boards Kestrin can use.
    std::string strListCh341a;
    // A sentence: how to name one of several CH341As attached.
    std::string strNameCh341a;
    // A sentence: how to choose another port, or another chip.
    std::string strOtherPortOrChip;
};
