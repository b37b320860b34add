// SPDX-License-Identifier: MIT
#pragma once

#include "port/I2cDevMaster.h"

#include <string>

// Which port the front ends drive, from their shared command-line options:
//   --port=/dev/parportN   a parallel port through the kernel's ppdev driver (the default)
//   --port=/dev/i2c-N      an I2C bus through the kernel's i2c-dev driver
//   --port=direct          direct I/O at 0x378-0x37A
//   --port=ch341a[:BUS-PATH]  a CH341A USB programmer: the one attached, or the one
//                          at that USB bus and port path ("1-1.4")
//   --speed=20k|100k|400k|750k  the CH341A's I2C clock
//   --simulate[=CHIPFILE]  the simulated chip, kept in CHIPFILE between runs
//   --allow-system-bus     writing on an I2C bus that carries the computer's own EEPROMs
//   --transfer=KIND        how bytes reach an I2C bus: i2c, smbus-block or smbus-byte
struct SPortOptions {
    enum class EKind { Ppdev, Direct, Simulated, I2cDev, Ch341a };
    EKind eKind = EKind::Ppdev;
    std::string strDevice = "/dev/parport0";
    std::string strChipFile;
    bool bAllowSystemBus = false;
    EI2cTransfer eTransfer = EI2cTransfer::Auto;
    // The I2C clock in kHz where Kestrin sets it (a CH341A); 0 when not given.
    int nSpeedKhz = 0;
};

// The CH341A's clock when --speed is not given: every 24Cxx takes it at any supply.
inline constexpr int kDefaultSpeedKhz = 100;

enum class EPortOption { Applied, Invalid };

// Applies the value of --port; on Invalid, `error` says what is wrong with it.
EPortOption ApplyPortValue(const std::string& value, SPortOptions& options, std::string& error);
// Applies --transfer.
EPortOption ApplyTransferValue(const std::string& value, SPortOptions& options, std::string& error);
// Applies --speed.
EPortOption ApplySpeedValue(const std::string& value, SPortOptions& options, std::string& error);
// After every option: --speed only where Kestrin sets the clock.
EPortOption CheckSpeedOption(const SPortOptions& options, std::string& error);
// After every option: --transfer only on an I2C bus, the one kind of port
// that offers kinds of transfer.
EPortOption CheckTransferOption(const SPortOptions& options, std::string& error);
// Applies --simulate, with its value or without (null).
EPortOption ApplySimulateValue(const char* value, SPortOptions& options, std::string& error);

// The options' lines for --help: the port, the I2C bus's transfer, and the
// chip. Each program words --allow-system-bus for what it does without it.
extern const char* const kPortOptionsHelp;
extern const char* const kTransferOptionHelp;
extern const char* const kSpeedOptionHelp;
extern const char* const kChipOptionsHelp;
