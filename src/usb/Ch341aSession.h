// SPDX-License-Identifier: MIT
#pragma once

#include "bus/PortSession.h"
#include "usb/Ch341aMaster.h"
#include "usb/UsbCalls.h"

#include <memory>
#include <string>
#include <vector>

// A CH341A attached: its USB bus and port path ("1-1.4"), and whether its
// jumper has it in its serial mode (1a86:5523), where Kestrin cannot use it.
struct SCh341aBoard {
    std::string strPath;
    bool bSerialMode = false;
};

// The CH341As attached, by path. 0, or the libusb error that kept the list
// from being read.
int ListCh341a(IUsbCalls& calls, std::vector<SCh341aBoard>& boards);

// The CH341A's clock for `khz` (20, 100, 400 or 750); 100 kHz for any other value.
ECh341aSpeed Ch341aSpeedOfKhz(int khz);

// Opens the CH341A at the USB bus and port path `path`, or the one attached
// when `path` is empty, for the program's whole run: detaches a kernel
// driver bound to its interface 0, claims the interface and sets the I2C
// clock to `speed`. Description() names the board ("CH341A 1-1.4"). On
// failure returns null with the reason in `fault`. `clock`, when not null,
// is what the session's waits are measured on instead of real time.
std::unique_ptr<IPortSession> OpenCh341aSession(IUsbCalls& calls, const std::string& path,
                                                ECh341aSpeed speed, SPortFault& fault,
                                                IClock* clock = nullptr);
