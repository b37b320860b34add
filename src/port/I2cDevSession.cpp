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

SPortFault I2cBusOpenFault(const std::string& device, int rc) {
    SPortFault fault;
    fault.strDevice = device;
    fault.nErrno = -rc;
    switch (-rc) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        fault.eCause = EPortFault::I2cBusMissing;
        break;
    case EACCES:
    case EPERM:
        fault.eCause = EPortFault::I2cBusDenied;
        break;
    default:
        fault.eCause = EPortFault::I2cBusOpenFailed;
        break;
    }
    return fault;
}

class CI2cDevSession : public IPortSession {
public:
    CI2cDevSession(IDeviceCalls& calls, int fd, unsigned long functions, std::string device,
                   int bus, EI2cTransfer transfer, const SPortAdvice& advice, std::string sysfs,
                   IClock* clock)
        : m_pClock(clock != nullptr ? clock : &m_realClock), m_calls(calls), m_nFd(fd),
          m_master(calls, fd, functions, device, bus, advice), m_strDevice(std::move(device)),
          m_eTransfer(transfer), m_strSysfs(std::move(sysfs)), m_nBus(bus),
          m_strAdapter(I2cAdapterName(m_nBus, m_strSysfs)) {
        m_master.LetReadsWriteTheChip(!IsSystemBusName(m_strAdapter));
    }
    ~CI2cDevSession() override { m_calls.Close(m_nFd); }

    II2cMaster* Master() override { return &m_master; }
    IClock& Clock() override { return *m_pClock; }
    std::string Description() const override { return m_strDevice; }
    SPortFault FinishCommand() override { return {}; }

    SPortFault SelectChip(const SChipGeometry& geometry, int addressPins) override {
        std::vector<int> addresses;
        for (int block = 0; block < 1 << geometry.BlockBits(); ++block) {
            addresses.push_back(
                geometry.DeviceAddress(addressPins, block * geometry.BlockBytes()) >> 1);
        }
        int refused = 0;
        if (const int rc = m_master.ClaimAll(addresses, refused); rc != 0) {
            SPortFault fault;
            fault.eCause = rc == -EBUSY ? EPortFault::AddressHeld : EPortFault::AddressRefused;
            fault.strDevice = m_strDevice;
            fault.nErrno = -rc;
            fault.nBus = m_nBus;
            fault.nAddress = refused;
            if (rc == -EBUSY) {
                fault.strDriver = I2cDriverAt(m_nBus, refused, m_strSysfs);
            }
            return fault;
        }
        if (SPortFault fault = m_master.Choose(geometry.nAddressBytes, m_eTransfer)) {
            return fault;
        }
        m_master.SetAddressPins(addressPins, geometry.nTiedHighPins);
        return {};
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
    int m_nFd;
    CI2cDevMaster m_master;
    std::string m_strDevice;
    EI2cTransfer m_eTransfer;
    std::string m_strSysfs;
    int m_nBus;
    std::string m_strAdapter;
};

} // namespace

std::unique_ptr<IPortSession> OpenI2cDevSession(const std::string& device, EI2cTransfer transfer,
                                                const SPortAdvice& advice, SPortFault& fault,
                                                IDeviceCalls& calls, const std::string& sysfs,
                                                IClock* clock) {
    const int fd = calls.Open(device);
    if (fd < 0) {
        fault = I2cBusOpenFault(device, fd);
        return nullptr;
    }
    unsigned long functions = 0;
    if (const int rc = calls.Ioctl(fd, I2C_FUNCS, &functions); rc != 0) {
        calls.Close(fd);
        fault = I2cBusOpenFault(device, rc);
        fault.eCause = EPortFault::NotI2cBus;
        return nullptr;
    }
    return std::make_unique<CI2cDevSession>(calls, fd, functions, device,
                                            BusOfDescriptor(calls, fd, device), transfer, advice,
                                            sysfs, clock);
}
