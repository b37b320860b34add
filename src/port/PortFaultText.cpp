// SPDX-License-Identifier: MIT
#include "port/PortFaultText.h"

#include "port/I2cAdapters.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// `text`, then `sentence` on a line of its own unless the front end has none.
std::string Then(const std::string& text, const std::string& sentence) {
    return sentence.empty() ? text : text + "\n" + sentence;
}

std::string Reason(const SPortFault& fault) {
    return std::strerror(fault.nErrno);
}

std::string CannotOpen(const SPortFault& fault) {
    return "Cannot open " + fault.strDevice + ": " + Reason(fault) + ".\n";
}

std::string DirectText(const SPortFault& fault, const SPortAdvice& advice) {
    const std::string usePpdev =
        Then("The kernel's ppdev driver needs no special rights: " + advice.strUsePpdev + ".",
             advice.strTrySimulate);
    if (fault.eCause == EPortFault::DirectUnavailable) {
        return "Direct I/O is not available on this machine: direct I/O ports exist only on x86 "
               "PCs.\n" +
               usePpdev;
    }
    const std::string head = "Direct I/O at 0x378-0x37A was refused: " + Reason(fault) + ".\n";
    switch (fault.nErrno) {
    case EPERM:
        return head +
               "It needs the CAP_SYS_RAWIO capability: run Kestrin as root, or give the program "
               "file the capability with \"sudo setcap cap_sys_rawio+ep\". A locked-down kernel "
               "(for example under Secure Boot) refuses it to everyone.\n" +
               usePpdev;
    case ENOSYS:
        return head + "This kernel was built without direct port I/O (ioperm).\n" + usePpdev;
    default:
        return head + usePpdev;
    }
}

std::string AddressText(const SPortFault& fault) {
    const std::string client = I2cClientName(fault.nBus, fault.nAddress);
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", static_cast<unsigned>(fault.nAddress));
    if (fault.eCause == EPortFault::AddressRefused) {
        return fault.strDevice + " would not let Kestrin address " + hex + " (" + Reason(fault) +
               ").\nCheck that the adapter is still connected, then try again.";
    }
    const std::string& driver = fault.strDriver;
    std::string text = "The chip's address " + std::string(hex) + " on " + fault.strDevice +
                       " is held by the kernel's " + (driver.empty() ? "" : driver + " ") +
                       "driver, so Kestrin leaves it alone: both would use the chip at once.\n";
    if (driver.empty()) {
        return text + "See which driver with \"ls -l /sys/bus/i2c/devices/" + client +
               "/driver\", and unbind it with \"echo " + client +
               " | sudo tee /sys/bus/i2c/devices/" + client +
               "/driver/unbind\" (until the next "
               "boot), then try again.";
    }
    return text + "To free it until the next boot, unbind the driver: \"echo " + client +
           " | sudo tee /sys/bus/i2c/drivers/" + driver + "/unbind\", then try again.";
}

std::string TransferText(const SPortFault& fault, const SPortAdvice& advice) {
    const std::string chip = fault.nAddressBytes == 2
                                 ? "a chip with two address bytes (24C32 and larger)"
                                 : "a chip with one address byte";
    if (fault.eCause == EPortFault::ChosenTransferMissing) {
        return "The adapter on " + fault.strDevice + " does not offer the " + fault.strTransfer +
               " transfers that reading and writing " + chip + " need.\n" + advice.strLeaveTransfer;
    }
    return "The adapter on " + fault.strDevice +
           " offers neither plain I2C nor the SMBus transfers that reading and writing " + chip +
           " need, so Kestrin cannot program such a chip on it.\nUse another adapter.";
}

// The rule the kestrin-cli package installs; the README shows it for adding by hand.
constexpr const char* kUdevRule = "/usr/lib/udev/rules.d/70-kestrin-ch341a.rules";

std::string Ch341aText(const SPortFault& fault, const SPortAdvice& advice) {
    const std::string& board = fault.strDevice;
    switch (fault.eCause) {
    case EPortFault::Ch341aMissing: {
        // "CH341A 1-1.4" names where it was looked for; "CH341A" alone, anywhere.
        const size_t space = board.find(' ');
        const std::string head =
            space == std::string::npos
                ? "Cannot find a " + board + ": no USB device 1a86:5512 is attached."
                : "Cannot find the " + board + ": no USB device 1a86:5512 is attached at " +
                      board.substr(space + 1) + ".";
        return Then(head +
                        "\nPlug the board in with its jumper set for I2C/SPI (set for the serial "
                        "port it shows up as 1a86:5523 instead), and see what is attached with "
                        "\"lsusb\"; " +
                        advice.strListCh341a + ".",
                    advice.strTrySimulate);
    }
    case EPortFault::Ch341aSerialMode:
        return "The " + board +
               " is in its serial mode (USB 1a86:5523), not its I2C mode.\nUnplug it, move its "
               "jumper to I2C/SPI (not UART), and plug it back in.";
    case EPortFault::Ch341aDenied:
        return "Cannot open the " + board + ": " + fault.strReason +
               ".\nA USB device belongs to root unless a udev rule gives it to you: the "
               "kestrin-cli package installs " +
               kUdevRule +
               ", which gives the board to the user at the computer's own screen and to the "
               "group plugdev (for SSH: \"sudo usermod -aG plugdev $USER\", then log out and "
               "back in). Without the package, add that rule by hand as the README shows, then "
               "plug the board in again.";
    case EPortFault::Ch341aBusy:
        return "The " + board + " is busy: another program has its interface (" + fault.strReason +
               ").\nClose the other program (flashrom, another Kestrin, ...), then try again.";
    case EPortFault::Ch341aSeveral: {
        std::string list;
        for (const std::string& name : fault.boards) {
            list += (list.empty() ? "" : ", ") + name;
        }
        return "Several " + board + "s are attached: " + list + ".\n" + advice.strNameCh341a;
    }
    default:
        return "Cannot open the " + board + ": " + fault.strReason +
               ".\nUnplug the board and plug it back in, then try again.";
    }
}

} // namespace

std::string PortFaultText(const SPortFault& fault, const SPortAdvice& advice) {
    switch (fault.eCause) {
    case EPortFault::None:
        return {};
    case EPortFault::ParportMissing:
        return Then(
            CannotOpen(fault) +
                "There is no parallel port there, or the kernel's ppdev driver is not loaded: load "
                "it with \"sudo modprobe ppdev\", check that the port is enabled in the firmware "
                "settings, or " +
                advice.strOtherParport + ".",
            advice.strTrySimulate);
    case EPortFault::ParportDenied:
        return Then(CannotOpen(fault) +
                        "Parallel ports belong to the group lp: add yourself to it with \"sudo "
                        "usermod -aG lp $USER\", then log out and back in.",
                    advice.strTrySimulate);
    case EPortFault::ParportOpenFailed:
        return Then(CannotOpen(fault) + advice.strNameParport, advice.strTrySimulate);
    case EPortFault::NotParport:
        return Then(fault.strDevice +
                        " is not a parallel port: it refused the parallel-port request (" +
                        Reason(fault) + ").\n" + advice.strNameParport,
                    advice.strTrySimulate);
    case EPortFault::ParportBusy:
        return Then(
            fault.strDevice + " is busy: the kernel would not give it to Kestrin alone (" +
                Reason(fault) +
                ").\nAnother driver or program is using the port: the printer driver lp, the "
                "i2c-parport driver, or another program with the port open. Unload the drivers "
                "with \"sudo modprobe -r lp i2c-parport\" or close the other program, then try "
                "again.",
            advice.strTrySimulate);
    case EPortFault::ParportClaimFailed:
        return Then("Cannot claim " + fault.strDevice + ": " + Reason(fault) +
                        ".\nCheck that no other program is using the port, then try again.",
                    advice.strTrySimulate);
    case EPortFault::DirectUnavailable:
    case EPortFault::DirectRefused:
        return DirectText(fault, advice);
    case EPortFault::I2cBusMissing:
        return CannotOpen(fault) +
               "There is no such I2C bus, or the kernel's i2c-dev driver is not loaded: load it "
               "with \"sudo modprobe i2c-dev\", then see which buses there are with \"ls "
               "/sys/bus/i2c/devices\" (they are the i2c-N there; a USB adapter's bus appears "
               "once it is plugged in), and " +
               advice.strOtherI2cBus + ".";
    case EPortFault::I2cBusDenied:
        return CannotOpen(fault) +
               "I2C buses belong to the group i2c once Debian's i2c-tools package is installed "
               "(it brings the rule that sets this up): run \"sudo apt install i2c-tools\", then "
               "add yourself to the group with \"sudo usermod -aG i2c $USER\", and log out and "
               "back in.";
    case EPortFault::I2cBusOpenFailed:
        return CannotOpen(fault) + advice.strNameI2cBus;
    case EPortFault::NotI2cBus:
        return fault.strDevice +
               " is not an I2C bus: it refused the request for the adapter's functions (" +
               Reason(fault) + ").\n" + advice.strNameI2cBus;
    case EPortFault::AddressHeld:
    case EPortFault::AddressRefused:
        return AddressText(fault);
    case EPortFault::TransferMissing:
    case EPortFault::ChosenTransferMissing:
        return TransferText(fault, advice);
    case EPortFault::Ch341aMissing:
    case EPortFault::Ch341aSerialMode:
    case EPortFault::Ch341aDenied:
    case EPortFault::Ch341aBusy:
    case EPortFault::Ch341aSeveral:
    case EPortFault::Ch341aOpenFailed:
        return Ch341aText(fault, advice);
    case EPortFault::ChipNotCarried:
        return "The " + fault.strChip + " is " +
               (fault.eBus == EChipBus::Microwire ? "a " : "an ") + ChipBusName(fault.eBus) +
               " EEPROM, which Kestrin cannot drive on " + fault.strDevice +
               ": nothing was sent to the chip.\n" + advice.strOtherPortOrChip;
    case EPortFault::Described:
        break;
    }
    return fault.strText;
}
