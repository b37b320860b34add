// SPDX-License-Identifier: MIT
#pragma once

#include "bus/I2cMaster.h"
#include "port/DeviceCalls.h"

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

    // `fd` stays open, and owned by the caller, while the master is used;
    // `functions` is what I2C_FUNCS reported; `device` names the bus in messages.
    CI2cDevMaster(IDeviceCalls& calls, int fd, unsigned long functions, std::string device);

    // Chooses how to read, write and poll a chip with `addressBytes` address
    // bytes: `forced` when the adapter offers it, else the best it offers.
    // False, with the reason for the user in `error`, when it offers nothing
    // that reaches such a chip.
    bool Choose(int addressBytes, EI2cTransfer forced, std::string& error);
    EI2cTransfer ReadTransfer() const { return m_read; }
    EI2cTransfer WriteTransfer() const { return m_write; }
    // Reads set the chip's address pointer with a write of their own.
    bool ReadsWriteTheChip() const { return m_read != EI2cTransfer::I2c && m_nAddressBytes == 2; }
    // Someone else set the descriptor's address with I2C_SLAVE: claim it
    // again before the next SMBus transfer.
    void ForgetClaim() { m_nClaimed = -1; }
    // The advice when no chip answers names these address pins.
    void SetAddressPins(int pins) { m_nAddressPins = pins; }

    // Nothing to free: the adapter's driver ends every transfer with a STOP.
    void Recover() override {}
    EI2cStatus Write(uint8_t device, std::span<const uint8_t> bytes) override;
    EReadHeader ReadSequential(uint8_t device, std::span<const uint8_t> wordAddress, int count,
                               const std::function<bool(int, uint8_t)>& take) override;
    // Sends the word address alone: many adapters refuse a message of no bytes.
    EI2cStatus Poll(uint8_t device, std::span<const uint8_t> wordAddress) override;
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
    int Smbus(char readWrite, uint8_t command, int size, void* data);
    EI2cStatus I2cRead(uint8_t device, std::span<const uint8_t> wordAddress, int count,
                       const std::function<bool(int, uint8_t)>& take);
    EI2cStatus SmbusRead(uint8_t device, std::span<const uint8_t> wordAddress, int count,
                         const std::function<bool(int, uint8_t)>& take);
    EI2cStatus SetAddressPointer(uint8_t device, std::span<const uint8_t> wordAddress);

    IDeviceCalls& m_calls;
    int m_fd;
    unsigned long m_functions;
    std::string m_strDevice;
    EI2cTransfer m_read = EI2cTransfer::Auto;
    EI2cTransfer m_write = EI2cTransfer::Auto;
    // Learned from the adapter's EOPNOTSUPP: how long a message it takes,
    // and whether it takes a write and a read in one call.
    int m_nReadLimit = kMaxMessageBytes;
    int m_nWriteLimit = kMaxMessageBytes;
    bool m_bReadPairs = true;
    int m_nAddressBytes = 1;
    int m_nClaimed = -1;
    int m_nAddressPins = 0;
    std::string m_strFailure;
};
