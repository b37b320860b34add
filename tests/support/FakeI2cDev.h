// SPDX-License-Identifier: MIT
#pragma once

#include "bus/Clock.h"
#include "port/DeviceCalls.h"
#include "sim/Eeprom24.h"
#include "support/I2cWireLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <map>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

// Stands in for the kernel's i2c-dev driver and an adapter with one 24Cxx
// chip on its bus. Transfers reach the chip model as the adapter would put
// them on the wires (START, address, bytes, STOP), so its write cycle, page
// roll-over and address counter behave as on a real bus; `wire` can list
// them as a bus analyser would. Time advances by a byte's time at 100 kHz
// for every byte; the chip's write cycle runs on it.
//
// What the adapter offers is `functions` (I2C_FUNCS). Like real adapters it
// refuses, with EOPNOTSUPP, a transfer it does not offer, more messages per
// I2C_RDWR call than `maxMessages` or a message longer than `maxMessageBytes`;
// and, like the kernel, more than 42 messages or 8,192 bytes with EINVAL. A
// missing acknowledge comes back as `nackErrno`. Addresses in `held` are
// bound to a kernel driver: I2C_SLAVE refuses them with EBUSY. `intercept`
// sees every ioctl first and may fail it with an errno of its choosing. As a
// clock it gives the bus's time, so the program's waits run on it too, and
// waiting only moves that time on. fstat says the file opened is of
// `fileType`, bus `minor`'s device; by default the N of the i2c-N it was
// opened as.
//
// With `bRealDescriptor`, Open hands out a real descriptor (a memfd) that
// takes the lowest free number, as the kernel's open does; whatever the
// program writes to what it takes for the bus lands there (DescriptorBytes).
class CFakeI2cDev : public IDeviceCalls, public IClock {
public:
    static constexpr int kFd = 9;
    static constexpr uint64_t kByteNs = 90'000;
    // What i2c-i801 offers: SMBus transfers, no plain I2C.
    static constexpr unsigned long kSmbusFunctions =
        I2C_FUNC_SMBUS_BYTE | I2C_FUNC_SMBUS_BYTE_DATA | I2C_FUNC_SMBUS_WORD_DATA |
        I2C_FUNC_SMBUS_I2C_BLOCK;

    explicit CFakeI2cDev(const SChipGeometry& geometry, int addressPins = 0)
        : chip(geometry, addressPins) {}
    CFakeI2cDev(const CFakeI2cDev&) = delete;
    CFakeI2cDev& operator=(const CFakeI2cDev&) = delete;
    ~CFakeI2cDev() override {
        if (bRealDescriptor && openedFd >= 0) {
            ::close(openedFd);
        }
    }

    CEeprom24 chip;
    unsigned long functions = I2C_FUNC_I2C | kSmbusFunctions;
    int maxMessages = 42;
    int maxMessageBytes = 8192;
    int nackErrno = ENXIO;
    std::set<int> held;
    int openError = 0;
    // Makes the n-th (from 0) ioctl of `failRequest` fail with `failError`.
    unsigned long failRequest = 0;
    int failOccurrence = 0;
    int failError = EIO;
    // An errno to fail this call with, or 0 to let it through.
    std::function<int(unsigned long request, const void* arg)> intercept;
    // When 0 or more: I2C_RDWR carries out at most that many messages of a
    // call and says so, as a driver that stops early does.
    int rdwrCarriedOut = -1;
    bool bRealDescriptor = false;
    // The descriptor Open handed out; a real one stays open until the fake goes.
    int openedFd = kFd;

    unsigned fileType = S_IFCHR;
    int minor = -1;

    uint64_t nowNs = 0;
    std::string openedPath;
    int closes = 0;
    // Calls per request, the SMBus transfers by size, and every 7-bit
    // address I2C_SLAVE was asked for, refused or not.
    std::map<unsigned long, int> calls;
    std::map<int, int> smbusSizes;
    std::vector<int> claims;
    // I2C_RDWR calls refused with EOPNOTSUPP for the adapter's limits.
    int refusals = 0;
    // STARTs put on the wires: transfers that reached the bus.
    int starts = 0;
    // With `bLogWire`, everything those transfers put on the wires; off,
    // it does not grow over a bench's thousands of commands.
    bool bLogWire = false;
    std::vector<SWireEvent> wire;

    int Open(const std::string& path) override {
        openedPath = path;
        if (openError != 0) {
            return -openError;
        }
        if (bRealDescriptor) {
            openedFd = ::memfd_create("fake-i2c-dev", MFD_CLOEXEC);
            return openedFd >= 0 ? openedFd : -errno;
        }
        return kFd;
    }
    // What was written to the real descriptor.
    std::string DescriptorBytes() const {
        std::string bytes;
        char chunk[4096];
        for (ssize_t n;
             (n = ::pread(openedFd, chunk, sizeof chunk, static_cast<off_t>(bytes.size()))) > 0;) {
            bytes.append(chunk, static_cast<size_t>(n));
        }
        return bytes;
    }
    void Close(int) override { ++closes; }
    int Fstat(int fd, struct stat& status) override {
        if (fd != openedFd || closes != 0) {
            return -EBADF;
        }
        const size_t name = openedPath.rfind("i2c-");
        const int number = name == std::string::npos ? 0 : std::atoi(&openedPath[name + 4]);
        status = {};
        status.st_mode = fileType | 0660;
        // i2c-dev's major.
        status.st_rdev = makedev(89, minor >= 0 ? minor : number);
        return 0;
    }
    uint64_t NowNs() override { return nowNs; }
    void Wait(uint64_t ns) override { nowNs += ns; }

    int Ioctl(int fd, unsigned long request, void* arg) override {
        if (fd != openedFd || closes != 0) {
            return -EBADF;
        }
        if (request == failRequest && calls[request] == failOccurrence) {
            ++calls[request];
            return -failError;
        }
        ++calls[request];
        if (intercept) {
            if (const int error = intercept(request, arg); error != 0) {
                return -error;
            }
        }
        switch (request) {
        case I2C_FUNCS:
            *static_cast<unsigned long*>(arg) = functions;
            return 0;
        case I2C_SLAVE: {
            const auto address = static_cast<int>(reinterpret_cast<unsigned long>(arg));
            claims.push_back(address);
            if (held.count(address) != 0) {
                return -EBUSY;
            }
            m_nClaimed = address;
            return 0;
        }
        case I2C_RDWR:
            return Rdwr(*static_cast<i2c_rdwr_ioctl_data*>(arg));
        case I2C_SMBUS:
            return Smbus(*static_cast<i2c_smbus_ioctl_data*>(arg));
        default:
            return -ENOTTY;
        }
    }

private:
    void Log(const SWireEvent& event) {
        if (bLogWire) {
            wire.push_back(event);
        }
    }

    // One message on the wires after a (repeated) START; false when the chip
    // did not acknowledge its address or a written byte.
    bool Message(int address, bool bRead, uint8_t* bytes, int n) {
        ++starts;
        Log({SWireEvent::EKind::Start});
        chip.Start();
        nowNs += kByteNs;
        const auto device = static_cast<uint8_t>(address << 1 | (bRead ? 1 : 0));
        const bool bAddressed = chip.Address(device, nowNs);
        Log({SWireEvent::EKind::Sent, device, bAddressed});
        if (!bAddressed) {
            return false;
        }
        for (int i = 0; i < n; ++i) {
            nowNs += kByteNs;
            if (bRead) {
                // The adapter NACKs a read message's last byte.
                bytes[i] = chip.Read();
                Log({SWireEvent::EKind::Read, bytes[i], i + 1 < n});
                continue;
            }
            const bool bAcked = chip.Write(bytes[i]);
            Log({SWireEvent::EKind::Sent, bytes[i], bAcked});
            if (!bAcked) {
                return false;
            }
        }
        return true;
    }

    int Finish(bool bAcked) {
        Log({SWireEvent::EKind::Stop});
        chip.Stop(nowNs);
        return bAcked ? 0 : -nackErrno;
    }

    int Rdwr(const i2c_rdwr_ioctl_data& transfer) {
        if (transfer.nmsgs > I2C_RDWR_IOCTL_MAX_MSGS) {
            return -EINVAL;
        }
        for (uint32_t i = 0; i < transfer.nmsgs; ++i) {
            if (transfer.msgs[i].len > 8192) {
                return -EINVAL;
            }
        }
        if ((functions & I2C_FUNC_I2C) == 0) {
            return -EOPNOTSUPP;
        }
        bool bTooMuch = static_cast<int>(transfer.nmsgs) > maxMessages;
        for (uint32_t i = 0; i < transfer.nmsgs; ++i) {
            bTooMuch = bTooMuch || transfer.msgs[i].len > maxMessageBytes;
        }
        if (bTooMuch) {
            ++refusals;
            return -EOPNOTSUPP;
        }
        int carried = static_cast<int>(transfer.nmsgs);
        if (rdwrCarriedOut >= 0) {
            carried = std::min(carried, rdwrCarriedOut);
        }
        for (int i = 0; i < carried; ++i) {
            const i2c_msg& m = transfer.msgs[i];
            if (!Message(m.addr, (m.flags & I2C_M_RD) != 0, m.buf, m.len)) {
                return Finish(false);
            }
        }
        // Like the kernel: how many messages were carried out.
        Finish(true);
        return carried;
    }

    int Smbus(const i2c_smbus_ioctl_data& args) {
        ++smbusSizes[static_cast<int>(args.size)];
        const bool bRead = args.read_write == I2C_SMBUS_READ;
        uint8_t command = args.command;
        i2c_smbus_data* data = args.data;
        switch (args.size) {
        case I2C_SMBUS_BYTE:
            if (!Offers(bRead ? I2C_FUNC_SMBUS_READ_BYTE : I2C_FUNC_SMBUS_WRITE_BYTE)) {
                return -EOPNOTSUPP;
            }
            return Finish(bRead ? Message(m_nClaimed, true, &data->byte, 1)
                                : Message(m_nClaimed, false, &command, 1));
        case I2C_SMBUS_BYTE_DATA:
            if (!Offers(bRead ? I2C_FUNC_SMBUS_READ_BYTE_DATA : I2C_FUNC_SMBUS_WRITE_BYTE_DATA)) {
                return -EOPNOTSUPP;
            }
            return Finish(WriteThen(command, bRead, &data->byte, 1));
        case I2C_SMBUS_WORD_DATA: {
            if (bRead || !Offers(I2C_FUNC_SMBUS_WRITE_WORD_DATA)) {
                return -EOPNOTSUPP;
            }
            uint8_t word[2] = {static_cast<uint8_t>(data->word & 0xFF),
                               static_cast<uint8_t>(data->word >> 8)};
            return Finish(WriteThen(command, false, word, 2));
        }
        case I2C_SMBUS_I2C_BLOCK_DATA:
            if (!Offers(bRead ? I2C_FUNC_SMBUS_READ_I2C_BLOCK : I2C_FUNC_SMBUS_WRITE_I2C_BLOCK)) {
                return -EOPNOTSUPP;
            }
            if (data->block[0] == 0 || data->block[0] > I2C_SMBUS_BLOCK_MAX) {
                return -EINVAL;
            }
            return Finish(WriteThen(command, bRead, data->block + 1, data->block[0]));
        default:
            return -EOPNOTSUPP;
        }
    }

    // The command byte, then `n` bytes written or, after a repeated START, read.
    bool WriteThen(uint8_t command, bool bRead, uint8_t* bytes, int n) {
        if (!bRead) {
            std::vector<uint8_t> message{command};
            message.insert(message.end(), bytes, bytes + n);
            return Message(m_nClaimed, false, message.data(), static_cast<int>(message.size()));
        }
        return Message(m_nClaimed, false, &command, 1) && Message(m_nClaimed, true, bytes, n);
    }

    bool Offers(unsigned long function) const { return (functions & function) == function; }

    int m_nClaimed = 0;
};
