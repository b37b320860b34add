// SPDX-License-Identifier: MIT
#include "port/PortOptions.h"

#include "port/I2cAdapters.h"

const char* const kPortOptionsHelp =
    "  -p, --port=/dev/parportN  use that parallel port through the kernel's ppdev driver\n"
    "                         (default: /dev/parport0, the first parallel port)\n"
    "  -p, --port=/dev/i2c-N  use that I2C bus through the kernel's i2c-dev driver (a USB\n"
    "                         adapter, a board's I2C pins)\n"
    "  -p, --port=direct      use direct I/O at 0x378-0x37A (needs CAP_SYS_RAWIO)\n"
    "  --simulate[=CHIPFILE]  use a simulated chip; CHIPFILE keeps its bytes between\n"
    "                         runs (exactly the chip's size) and is created erased\n";

const char* const kTransferOptionHelp =
    "  --transfer=KIND        on an I2C bus, use only KIND of transfer: i2c, smbus-block\n"
    "                         or smbus-byte (default: the best the adapter offers)\n";

const char* const kChipOptionsHelp =
    "  -c, --chip=NAME        the chip: 24C01, 24C02, 24C04, 24C08 (default), 24C16,\n"
    "                         24C32, 24C64, 24C128, 24C256, 24LC515, 24C512, 24C1024,\n"
    "                         24LC1025, 24CM01 or 24CM02, or a maker's name for one\n"
    "                         (AT24C256, 24LC256-I/P, M24256, AT24CM01, ...)\n"
    "  --address=N            the chip's address pins A2 A1 A0 as 0-7 (default 0); pins\n"
    "                         a chip uses for its block must be 0 (the 24LC515 and\n"
    "                         24LC1025 take 0-3: A1 A0, their pin A2 tied to Vcc)\n";

EPortOption ApplyPortValue(const std::string& value, SPortOptions& options, std::string& error) {
    if (value == "direct") {
        options.eKind = SPortOptions::EKind::Direct;
        return EPortOption::Applied;
    }
    if (value.starts_with("/dev/")) {
        options.eKind =
            I2cBusNumber(value) >= 0 ? SPortOptions::EKind::I2cDev : SPortOptions::EKind::Ppdev;
        options.strDevice = value;
        return EPortOption::Applied;
    }
    error = "--port=" + value +
            " is not a port: give a device such as --port=/dev/parport0 or --port=/dev/i2c-1, "
            "or --port=direct.";
    return EPortOption::Invalid;
}

EPortOption ApplyTransferValue(const std::string& value, SPortOptions& options,
                               std::string& error) {
    if (value == "i2c") {
        options.eTransfer = EI2cTransfer::I2c;
    } else if (value == "smbus-block") {
        options.eTransfer = EI2cTransfer::SmbusBlock;
    } else if (value == "smbus-byte") {
        options.eTransfer = EI2cTransfer::SmbusByte;
    } else {
        error = "--transfer=" + value +
                " is not a kind of transfer: use i2c, smbus-block or "
                "smbus-byte.";
        return EPortOption::Invalid;
    }
    return EPortOption::Applied;
}

EPortOption ApplySimulateValue(const char* value, SPortOptions& options, std::string& error) {
    options.eKind = SPortOptions::EKind::Simulated;
    options.strChipFile = value != nullptr ? value : "";
    if (value != nullptr && options.strChipFile.empty()) {
        error = "--simulate= needs a chip file name, or use --simulate alone for a chip "
                "that is not kept.";
        return EPortOption::Invalid;
    }
    return EPortOption::Applied;
}
