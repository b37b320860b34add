// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

// What the kernel tells about its I2C buses in sysfs. `sysfs` is the root the
// kernel's sysfs is mounted at ("/sys"; tests give a folder of their own).

// The number N of /dev/i2c-N, or -1 when `device` (after following links)
// is no such name.
int I2cBusNumber(const std::string& device);

// The adapter's name (/sys/class/i2c-dev/i2c-N/name), or "" when unknown.
std::string I2cAdapterName(int bus, const std::string& sysfs = "/sys");

// True for an adapter that, on a PC, also carries the computer's own
// EEPROMs at 0x50-0x57: an SMBus controller (the memory modules' SPD) or a
// graphics card's display channel (the monitor's EDID).
bool IsSystemBusName(const std::string& adapterName);

// The kernel driver bound to the device at 7-bit address `address` on bus
// `bus` (at24, eeprom, ee1004, ...), or "" when none is.
std::string I2cDriverAt(int bus, int address, const std::string& sysfs = "/sys");

// The kernel's name for the client at `address` on bus `bus`: "1-0050".
std::string I2cClientName(int bus, int address);

// A bus the kernel offers: its device and its adapter's name.
struct SI2cBus {
    std::string strDevice; // /dev/i2c-N
    std::string strName;
};

// Every I2C bus with a /dev/i2c-N node, by number.
std::vector<SI2cBus> ListI2cBuses(const std::string& sysfs = "/sys",
                                  const std::string& dev = "/dev");
