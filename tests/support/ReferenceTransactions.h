// SPDX-License-Identifier: MIT
#pragma once

#include "bus/LptI2cBus.h"

// The bus primitives of a read transaction, for building expected traces from
// the primitives (each checked against its timing table in the bus tests).
inline void SendReferenceReadHeader(CLptI2cBus& bus) {
    bus.BusReset();
    bus.Start();
    bus.SendByte(0xA0);
    bus.SendByte(0x00);
    bus.Start();
    bus.SendByte(0xA1);
}

// A whole sequential read of n bytes: all acknowledged but the last.
inline void SendReferenceRead(CLptI2cBus& bus, int n) {
    SendReferenceReadHeader(bus);
    for (int i = 0; i < n; ++i) {
        bus.ReceiveByte(i != n - 1);
    }
}
