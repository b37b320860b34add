// SPDX-License-Identifier: MIT
#pragma once

#include "bus/PortFault.h"

#include <cerrno>
#include <vector>

// One fault of every cause, with the details each cause carries.
inline std::vector<SPortFault> EveryPortFault() {
    // Sets just the three details that differ from row to row; the other fields keep their
    // defaults until the loop and the two assignments after the table.
    const auto make = [](EPortFault cause, const char* device, int nErrno) {
        SPortFault fault;
        fault.eCause = cause;
        fault.strDevice = device;
        fault.nErrno = nErrno;
        return fault;
    };
    // Order matters here, since one row is later picked by its index and another by being last. A
    // cause appears more than once where its details vary: DirectRefused with three errno values,
    // Ch341aMissing with and without a port path.
    std::vector<SPortFault> faults = {
        make(EPortFault::ParportMissing, "/dev/parport0", ENOENT),
        make(EPortFault::ParportDenied, "/dev/parport0", EACCES),
        make(EPortFault::ParportOpenFailed, "/dev/parport0", EISDIR),
        make(EPortFault::NotParport, "/dev/null", ENOTTY),
        make(EPortFault::ParportBusy, "/dev/parport0", EBUSY),
        make(EPortFault::ParportClaimFailed, "/dev/parport0", EINTR),
        make(EPortFault::DirectUnavailable, "", ENOSYS),
        make(EPortFault::DirectRefused, "", EPERM),
        make(EPortFault::DirectRefused, "", ENOSYS),
        make(EPortFault::DirectRefused, "", EINVAL),
        make(EPortFault::I2cBusMissing, "/dev/i2c-7", ENOENT),
        make(EPortFault::I2cBusDenied, "/dev/i2c-7", EACCES),
        make(EPortFault::I2cBusOpenFailed, "/dev/i2c-7", EISDIR),
        make(EPortFault::NotI2cBus, "/dev/null", ENOTTY),
        make(EPortFault::AddressHeld, "/dev/i2c-3", EBUSY),
        make(EPortFault::AddressHeld, "/dev/i2c-3", EBUSY),
        make(EPortFault::AddressRefused, "/dev/i2c-3", ENODEV),
        make(EPortFault::TransferMissing, "/dev/i2c-3", 0),
        make(EPortFault::ChosenTransferMissing, "/dev/i2c-3", 0),
        make(EPortFault::Ch341aMissing, "CH341A", 0),
        make(EPortFault::Ch341aMissing, "CH341A 1-1.4", 0),
        make(EPortFault::Ch341aSerialMode, "CH341A 1-1.4", 0),
        make(EPortFault::Ch341aDenied, "CH341A 1-1.4", 0),
        make(EPortFault::Ch341aBusy, "CH341A 1-1.4", 0),
        make(EPortFault::Ch341aSeveral, "CH341A", 0),
        make(EPortFault::Ch341aOpenFailed, "CH341A 1-1.4", 0),
        make(EPortFault::Described, "", 0),
    };
    // Every fault gets these same values whatever its cause, so a filled field does not mean that
    // the cause uses it.
    for (SPortFault& fault : faults) {
        fault.nBus = 3;
        fault.nAddress = 0x50;
        fault.nAddressBytes = 2;
        fault.strTransfer = "SMBus byte";
        fault.strReason = "Input/Output Error";
        fault.boards = {"ch341a:1-1.4", "ch341a:3-2"};
    }
    // Index 14, counted from 0, is the first of the two AddressHeld rows; the second gets no
    // driver name here. A row inserted above it would move the name to another fault.
    faults[14].strDriver = "at24";
    // Described must stay the last row to receive this text.
    faults.back().strText = "The chip file is gone.";
    return faults;
}
