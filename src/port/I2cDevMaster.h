// SPDX-License-Identifier: MIT
#pragma once

#include "bus/I2cMaster.h"
#include "bus/PortFault.h"
#include "port/DeviceCalls.h"
#include "port/PortAdvice.h"

#include <linux/i2c-dev.h>
#include <string>

// How bytes reach the chip on a kernel I2C adapter, best first.
enum class EI2cTransfer {
    Auto,       // the best the adapter offers, for reads and writes apart
    I2c,        // plain I2C messages (I2C_RDWR)
    SmbusBlock, // SMBus I2C-block transfers, at most 32 bytes each
    SmbusByte,  // SMBus byte transfers, one byte each
};

// The transactions over an open /dev/i2c-N, in the kinds of transfer the
// adapter offers (I2C_FUNCS). SMBus transfers go to the address last claimed
// with I2C_SLAVE, which the master claims again whenever the device changes;
// plain I2C messages carry their own address.
class CI2cDevMaster : public II2cMaster {
public:
    // The kernel's limit on one message of an I2C_RDWR call.
    static constexpr int kMaxMessageBytes = 8192;
    // The SMBus limit on one block.
    static constexpr int kMaxBlockBytes = 32;

    // How long polls for the end of a write cycle leave the bus alone: it is
    // shared with other devices (on a PC, its sensors and memory modules), and
    // a write cycle takes milliseconds. The kernel's at24 driver waits 1-1.5 ms.
    static constexpr uint64_t kPollIntervalNs = 500'000;

    // `fd` stays open, and owned by the caller, while the master is used;
    // `functions` is what I2C_FUNCS reported; `device` names the bus in
    // messages, and `bus` is its number (-1 when unknown).
    CI2cDevMaster(IDeviceCalls& calls, int fd, unsigned long functions, std::string device, int bus,
                  const SPortAdvice& advice);

    // Chooses how to read, write and poll a chip with `addressBytes` address
    // bytes: `forced` when the adapter offers it, else the best it offers.
    // A fault when it offers nothing that reaches such a chip.
    SPortFault Choose(int addressBytes, EI2cTransfer forced);
    EI2cTransfer ReadTransfer() const { return m_eRead; }
    EI2cTransfer WriteTransfer() const { return m_eWrite; }
    // Reads of a chip with two address bytes set its address pointer with a
    // complete write of their own: over SMBus always, over plain I2C once the
    // adapter has refused a write and a read in one call (the kernel does not
    // tell that beforehand, so it is learned on the first read).
    bool ReadsWriteTheChip() const {
        return m_nAddressBytes == 2 && (m_eRead != EI2cTransfer::I2c || !m_bReadPairs);
    }
    // Whether a read may send that write of its own when the adapter turns out
    // to need it; without leave the read fails before sending anything.
    void LetReadsWriteTheChip(bool bLeave) { m_bSplitReadsAllowed = bLeave; }
    // Claims every address in `addresses`, in order, with I2C_SLAVE (never
    // I2C_SLAVE_FORCE): it is what refuses an address a kernel driver holds,
    // which I2C_RDWR would not check. 0, or the -errno of the first address
    // refused, which is put in `refused`.
    int ClaimAll(std::span<const int> addresses, int& refused);
    // The advice when no chip answers names these address pins.
    void SetAddressPins(int pins, int tiedHighPins = 0) {
        m_nAddressPins = pins;
        m_nTiedHighPins = tiedHighPins;
    }

    // Nothing to free: the adapter's driver ends every transfer with a STOP.
    void Recover() override {}
    EI2cStatus Write(uint8_t device, std::span<const uint8_t> bytes) override;
    EReadHeader ReadSequential(uint8_t device, std::span<const uint8_t> wordAddress, int count,
                               const std::function<bool(int, uint8_t)>& take) override;
    // Read messages alone where plain I2C is chosen (before Choose, where the
    // adapter offers it), else SMBus receive byte, and Failed on an adapter
    // without it: the other SMBus reads all begin by writing a command byte.
    EI2cStatus ReadCurrent(uint8_t device, int count,
                           const std::function<bool(int, uint8_t)>& take) override;
    // Sends the word address alone: many adapters refuse a message of no bytes.
    EI2cStatus Poll(uint8_t device, std::span<const uint8_t> wordAddress) override;
    uint64_t PollIntervalNs() const override { return kPollIntervalNs; }
    int MaxReadBytes() const override;
    int MaxWriteBytes(int addressBytes) const override;
    std::string FailureText() const override { return m_strFailure; }
    std::string NoAnswerAdvice() const override;

private:
    // Result of one ioctl: done, no acknowledge, or a failure (FailureText set).
    EI2cStatus Outcome(int rc, const char* what);
    // One I2C_RDWR call: 0 once every message was carried out, -errno, or
    // kPartial (FailureText set).
    int Rdwr(i2c_rdwr_ioctl_data& transfer);
    static constexpr int kPartial = -0x10000;
    // Claims `device` for the SMBus transfers that follow.
    EI2cStatus Claim(uint8_t device);
    // I2C_SLAVE for `address`: 0 or -errno.
    int ClaimAddress(int address);
    int Smbus(char readWrite, uint8_t command, int size, void* data);
    EI2cStatus I2cRead(uint8_t device, std::span<const uint8_t> wordAddress, int count,
                       const std::function<bool(int, uint8_t)>& take);
    EI2cStatus SmbusRead(uint8_t device, std::span<const uint8_t> wordAddress, int count,
                         const std::function<bool(int, uint8_t)>& take);
    // SMBus receive byte, `count` times: each goes on from the chip's own
    // address counter. Sent to the address claimed.
    EI2cStatus ReceiveBytes(int count, const std::function<bool(int, uint8_t)>& take);
    EI2cStatus SetAddressPointer(uint8_t device, std::span<const uint8_t> wordAddress);

    IDeviceCalls& m_calls;
    int m_nFd;
    unsigned long m_nFunctions;
    std::string m_strDevice;
    int m_nBus;
    SPortAdvice m_advice;
    EI2cTransfer m_eRead = EI2cTransfer::Auto;
    EI2cTransfer m_eWrite = EI2cTransfer::Auto;
    // Learned from the adapter's EOPNOTSUPP: how long a message it takes,
    // and whether it takes a write and a read in one call.
    int m_nReadLimit = kMaxMessageBytes;
    int m_nWriteLimit = kMaxMessageBytes;
    bool m_bReadPairs = true;
    bool m_bSplitReadsAllowed = true;
    int m_nAddressBytes = 1;
    int m_nClaimed = -1;
    int m_nAddressPins = 0;
    int m_nTiedHighPins = 0;
    std::string m_strFailure;
};
