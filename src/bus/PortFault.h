// SPDX-License-Identifier: MIT
#pragma once

#include "bus/ChipGeometry.h"

#include <string>
#include <vector>

// Why a port could not be opened or used. The port says what happened, on
// which device and for what reason; the front ends word it, each with its own
// way of choosing another port (an option, or the window's Port menu).
enum class EPortFault {
    None,
    ParportMissing,        // no parallel port at the device, or no ppdev driver
    ParportDenied,         // the device is the group lp's
    ParportOpenFailed,     // the device would not open for another reason
    NotParport,            // the device refused the parallel-port requests
    ParportBusy,           // another driver or program holds the port
    ParportClaimFailed,    // the claim failed for another reason
    DirectUnavailable,     // direct I/O ports exist only on x86
    DirectRefused,         // the kernel refused the direct I/O permission
    I2cBusMissing,         // no I2C bus at the device, or no i2c-dev driver
    I2cBusDenied,          // the device is the group i2c's
    I2cBusOpenFailed,      // the device would not open for another reason
    NotI2cBus,             // the device refused the request for the adapter's functions
    AddressHeld,           // a kernel driver holds one of the chip's addresses
    AddressRefused,        // the bus refused one of the chip's addresses for another reason
    TransferMissing,       // the adapter lacks the transfers the chip needs
    ChosenTransferMissing, // the adapter lacks the transfer the user chose
    Ch341aMissing,         // no CH341A in its I2C mode attached (there)
    Ch341aSerialMode,      // the CH341A is attached in its serial mode: the jumper
    Ch341aDenied,          // the board's USB device is not the user's
    Ch341aBusy,            // another program or driver has the board's interface
    Ch341aSeveral,         // several boards attached, none named
    Ch341aOpenFailed,      // the board would not open for another reason
    ChipNotCarried,        // the port cannot carry the chip's family (strChip, eBus)
    Described,             // strText says it all, naming no way of choosing a port
};

struct SPortFault {
    EPortFault eCause = EPortFault::None;
    std::string strDevice;
    // The system's reason (an errno value), 0 when there is none.
    int nErrno = 0;
    // AddressHeld and AddressRefused: the bus number and the 7-bit address.
    int nBus = -1;
    int nAddress = 0;
    // AddressHeld: the driver holding the address, empty when not known.
    std::string strDriver;
    // The transfer faults: the chip's address bytes, and the transfer's name.
    int nAddressBytes = 0;
    std::string strTransfer;
    // The system's reason in words where it is no errno value (libusb's).
    std::string strReason;
    // Ch341aSeveral: the boards attached, as --port names them ("ch341a:1-1.4").
    std::vector<std::string> boards;
    // Described: the whole message.
    std::string strText;
    // ChipNotCarried: the chip's name and family.
    std::string strChip;
    EChipBus eBus = EChipBus::I2c;

    explicit operator bool() const { return eCause != EPortFault::None; }
};

// A fault whose message needs no front end's words.
SPortFault DescribedFault(std::string text);
