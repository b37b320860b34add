// SPDX-License-Identifier: MIT
#pragma once

#include "port/I2cDevMaster.h"

#include <string>

// Which port the front ends drive, from their shared command-line options:
//   --port=/dev/parportN   a parallel port through the kernel's ppdev driver (the default)
//   --port=/dev/i2c-N      an I2C bus through the kernel's i2c-dev driver
//   --port=direct          direct I/O at 0x378-0x37A
//   --simulate[=CHIPFILE]  the simulated chip, kept in CHIPFILE between runs
//   --allow-system-bus     writing on an I2C bus that carries the computer's own EEPROMs
//   --transfer=KIND        how bytes reach an I2C bus: i2c, smbus-block or smbus-byte
struct SPortOptions {
    enum class EKind { Ppdev, Direct, Simulated, I2cDev };
    EKind eKind = EKind::Ppdev;
    std::string strDevice = "/dev/parport0";
    std::string strChipFile;
    bool bAllowSystemBus = false;
    EI2cTransfer eTransfer = EI2cTransfer::Auto;
};

enum class EPortOption { Applied, Invalid };

// Applies the value of --port; on Invalid, `error` says what is wrong with it.
EPortOption ApplyPortValue(const std::string& value, SPortOptions& options, std::string& error);
// Applies --transfer.
EPortOption ApplyTransferValue(const std::string& value, SPortOptions& options, std::string& error);
// Applies --simulate, with its value or without (null).
EPortOption ApplySimulateValue(const char* value, SPortOptions& options, std::string& error);

// The options' lines for --help: the port, the I2C bus's transfer, and the
// chip. Each program words --allow-system-bus for what it does without it.
extern const char* const kPortOptionsHelp;
extern const char* const kTransferOptionHelp;
extern const char* const kChipOptionsHelp;
