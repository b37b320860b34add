// SPDX-License-Identifier: MIT
#include "port/PortOptions.h"

#include "port/I2cAdapters.h"

#include <algorithm>

const char* const kPortOptionsHelp =
    "  -p, --port=/dev/parportN  use that parallel port through the kernel's ppdev driver\n"
    "                         (default: /dev/parport0, the first parallel port)\n"
    "  -p, --port=/dev/i2c-N  use that I2C bus through the kernel's i2c-dev driver (a USB\n"
    "                         adapter, a board's I2C pins)\n"
    "  -p, --port=direct      use direct I/O at 0x378-0x37A (needs CAP_SYS_RAWIO)\n"
    "  -p, --port=ch341a      use the CH341A USB programmer attached (its jumper set for\n"
    "                         I2C/SPI)\n"
    "  -p, --port=ch341a:BUS-PATH  use the CH341A at that USB bus and port path, as\n"
    "                         kestrin-cli ports lists it (ch341a:1-1.4)\n"
    "  --simulate[=CHIPFILE]  use a simulated chip; CHIPFILE keeps its bytes between\n"
    "                         runs (exactly the chip's size) and is created erased\n";

const char* const kTransferOptionHelp =
    "  --transfer=KIND        on an I2C bus, use only KIND of transfer: i2c, smbus-block\n"
    "                         or smbus-byte (default: the best the adapter offers)\n";

const char* const kSpeedOptionHelp =
    "  --speed=CLOCK          a CH341A's I2C clock: 20k, 100k (default), 400k or 750k\n";

const char* const kChipOptionsHelp =
    "  -c, --chip=NAME        the chip: 24C01, 24C02, 24C04, 24C08 (default), 24C16,\n"
    "                         24C32, 24C64, 24C128, 24C256, 24LC515, 24C512, 24C1024,\n"
    "                         24LC1025, 24CM01 or 24CM02, or a maker's name for one\n"
    "                         (AT24C256, 24LC256-I/P, M24256, AT24CM01, ...)\n"
    "  --address=N            the chip's address pins A2 A1 A0 as 0-7 (default 0); pins\n"
    "                         a chip uses for its block must be 0 (the 24LC515 and\n"
    "                         24LC1025 take 0-3: A1 A0, their pin A2 tied to Vcc)\n";

namespace {

// "1-1.4": a bus number, a dash, then port numbers joined by dots.
bool IsUsbPath(const std::string& path) {
    bool bDigit = false;
    bool bDash = false;
    for (const char c : path) {
        if (c >= '0' && c <= '9') {
            bDigit = true;
        } else if (!bDigit || (c == '-' ? bDash : c != '.' || !bDash)) {
            return false;
        } else {
            bDash = bDash || c == '-';
            bDigit = false;
        }
    }
    return bDash && bDigit;
}

} // namespace

EPortOption ApplyPortValue(const std::string& value, SPortOptions& options, std::string& error) {
    if (value == "ch341a" || value.starts_with("ch341a:")) {
        const std::string path = value.substr(std::min(value.size(), sizeof "ch341a"));
        if (value != "ch341a" && !IsUsbPath(path)) {
            error = "--port=" + value +
                    " names no USB bus and port path: give one as kestrin-cli ports lists it, "
                    "such as --port=ch341a:1-1.4, or --port=ch341a for the one attached.";
            return EPortOption::Invalid;
        }
        options.eKind = SPortOptions::EKind::Ch341a;
        options.strDevice = path;
        return EPortOption::Applied;
    }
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
            "--port=direct or --port=ch341a.";
    return EPortOption::Invalid;
}

EPortOption ApplySpeedValue(const std::string& value, SPortOptions& options, std::string& error) {
    for (const int khz : {20, 100, 400, 750}) {
        if (value == std::to_string(khz) + "k") {
            options.nSpeedKhz = khz;
            return EPortOption::Applied;
        }
    }
    error = "--speed=" + value + " is not a clock the CH341A offers: use 20k, 100k, 400k or 750k.";
    return EPortOption::Invalid;
}

EPortOption CheckSpeedOption(const SPortOptions& options, std::string& error) {
    if (options.nSpeedKhz == 0 || options.eKind == SPortOptions::EKind::Ch341a) {
        return EPortOption::Applied;
    }
    error = options.eKind == SPortOptions::EKind::I2cDev
                ? "--speed sets a CH341A's clock; the clock of " + options.strDevice +
                      " is its kernel driver's to set (often a module option or the device "
                      "tree). Leave out --speed."
                : "--speed sets a CH341A's clock; on a parallel port or the simulated chip "
                  "Kestrin times the bus itself, as every 24Cxx needs. Leave out --speed, or "
                  "use --port=ch341a.";
    return EPortOption::Invalid;
}

EPortOption CheckTransferOption(const SPortOptions& options, std::string& error) {
    if (options.eTransfer == EI2cTransfer::Auto || options.eKind == SPortOptions::EKind::I2cDev) {
        return EPortOption::Applied;
    }
    error =
        std::string("--transfer chooses the kind of transfer on an I2C bus (--port=/dev/i2c-N); ") +
        (options.eKind == SPortOptions::EKind::Ch341a
             ? "a CH341A takes Kestrin's own I2C commands"
             : "on a parallel port or the simulated chip Kestrin drives the bus itself") +
        ", with no kinds to choose from. Leave out --transfer.";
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
