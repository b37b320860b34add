// SPDX-License-Identifier: MIT
#include "port/I2cDevSession.h"

#include "port/I2cAdapters.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/i2c-dev.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace {

// i2c-dev's character devices: this major, and the bus's number as the minor.
constexpr unsigned kI2cDevMajor = 89;

// The number of the bus open at `fd`: a name a udev rule gave the device
// (/dev/i2c-usbadapter) need not say it. From the name only when the
// descriptor does not tell; -1 when neither does.
int BusOfDescriptor(IDeviceCalls& calls, int fd, const std::string& device) {
    struct stat status {};
    if (calls.Fstat(fd, status) == 0 && S_ISCHR(status.st_mode) &&
        major(status.st_rdev) == kI2cDevMajor) {
        return static_cast<int>(minor(status.st_rdev));
    }
    return I2cBusNumber(device);
}

std::string OpenError(const std::string& device, int rc) {
    const std::string head = "Cannot open " + device + ": " + std::strerror(-rc) + ".\n";
    switch (-rc) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return head +
               "There is no such I2C bus, or the kernel's i2c-dev driver is not loaded: load it "
               "with \"sudo modprobe i2c-dev\", then see which buses there are with \"ls "
               "/sys/bus/i2c/devices\" (they are the i2c-N there; a USB adapter's bus appears "
               "once it is plugged in), and name one with --port=/dev/i2c-N.";
    case EACCES:
    case EPERM:
        return head +
               "I2C buses belong to the group i2c once Debian's i2c-tools package is installed "
               "(it brings the rule that sets this up): run \"sudo apt install i2c-tools\", then "
               "add yourself to the group with \"sudo usermod -aG i2c $USER\", and log out and "
               "back in.";
    default:
        return head + "Name an I2C bus device, such as --port=/dev/i2c-1.";
    }
}

std::string HeldMessage(const std::string& device, int bus, int address, int rc,
                        const std::string& sysfs) {
    const std::string client = I2cClientName(bus, address);
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", static_cast<unsigned>(address));
    if (rc != -EBUSY) {
        return device + " would not let Kestrin address " + hex + " (" + std::strerror(-rc) +
               ").\nCheck that the adapter is still connected, then try again.";
    }
    const std::string driver = I2cDriverAt(bus, address, sysfs);
    std::string text = "The chip's address " + std::string(hex) + " on " + device +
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

class CI2cDevSession : public IPortSession {
public:
    CI2cDevSession(IDeviceCalls& calls, int fd, unsigned long functions, std::string device,
                   int bus, EI2cTransfer transfer, std::string sysfs, IClock* clock)
        : m_pClock(clock != nullptr ? clock : &m_realClock), m_calls(calls), m_fd(fd),
          m_master(calls, fd, functions, device, bus), m_strDevice(std::move(device)),
          m_transfer(transfer), m_strSysfs(std::move(sysfs)), m_nBus(bus),
          m_strAdapter(I2cAdapterName(m_nBus, m_strSysfs)) {
        m_master.LetReadsWriteTheChip(!IsSystemBusName(m_strAdapter));
    }
    ~CI2cDevSession() override { m_calls.Close(m_fd); }

    II2cMaster* Master() override { return &m_master; }
    IClock& Clock() override { return *m_pClock; }
    std::string Description() const override { return m_strDevice; }
    bool FinishCommand(std::string&) override { return true; }

    bool SelectChip(const SChipGeometry& geometry, int addressPins, std::string& error) override {
        std::vector<int> addresses;
        for (int block = 0; block < 1 << geometry.BlockBits(); ++block) {
            addresses.push_back(geometry.DeviceAddress(addressPins, block << 8) >> 1);
        }
        int refused = 0;
        if (const int rc = m_master.ClaimAll(addresses, refused); rc != 0) {
            error = HeldMessage(m_strDevice, m_nBus, refused, rc, m_strSysfs);
            return false;
        }
        if (!m_master.Choose(geometry.nAddressBytes, m_transfer, error)) {
            return false;
        }
        m_master.SetAddressPins(addressPins);
        return true;
    }

    bool ReadsWriteTheChip() const override { return m_master.ReadsWriteTheChip(); }
    // Only a system bus needs leave: elsewhere the chip is the user's own.
    void LetReadsWriteTheChip(bool bLeave) override {
        m_master.LetReadsWriteTheChip(bLeave || !IsSystemBusName(m_strAdapter));
    }

    std::string SystemBusWarning() const override {
        if (!IsSystemBusName(m_strAdapter)) {
            return {};
        }
        return m_strDevice + " is a system bus (its adapter is \"" + m_strAdapter +
               "\"): on a PC the SMBus also carries the memory modules' SPD EEPROMs at "
               "0x50-0x57, and a graphics card's display channel the monitor's EDID at 0x50, the "
               "very addresses a 24Cxx chip uses. Writing there can leave the computer unable to "
               "start, or the monitor without its settings.";
    }

private:
    CMonotonicClock m_realClock;
    IClock* m_pClock;
    IDeviceCalls& m_calls;
    int m_fd;
    CI2cDevMaster m_master;
    std::string m_strDevice;
    EI2cTransfer m_transfer;
    std::string m_strSysfs;
    int m_nBus;
    std::string m_strAdapter;
};

} // namespace

std::unique_ptr<IPortSession> OpenI2cDevSession(const std::string& device, EI2cTransfer transfer,
                                                std::string& error, IDeviceCalls& calls,
                                                const std::string& sysfs, IClock* clock) {
    const int fd = calls.Open(device);
    if (fd < 0) {
        error = OpenError(device, fd);
        return nullptr;
    }
    unsigned long functions = 0;
    if (const int rc = calls.Ioctl(fd, I2C_FUNCS, &functions); rc != 0) {
        calls.Close(fd);
        error = device +
                " is not an I2C bus: it refused the request for the adapter's functions (" +
                std::strerror(-rc) + ").\nName an I2C bus device, such as --port=/dev/i2c-1.";
        return nullptr;
    }
    return std::make_unique<CI2cDevSession>(
        calls, fd, functions, device, BusOfDescriptor(calls, fd, device), transfer, sysfs, clock);
}
