// SPDX-License-Identifier: MIT
#include "port/I2cDevMaster.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <vector>

namespace {

const char* const kCheckAdapter = "Check the adapter's connection and try again";
const char* const kDriverTookIt =
    "A kernel driver has taken the address meanwhile: \"ls /sys/bus/i2c/devices\" lists the "
    "devices the kernel knows; unbind its driver and try again";

// The answers adapters give for a device address nobody acknowledged.
bool NoAcknowledge(int rc) {
    return rc == -ENXIO || rc == -EREMOTEIO || rc == -EIO;
}

void* ArgValue(unsigned long value) {
    return reinterpret_cast<void*>(value);
}

const char* TransferName(EI2cTransfer transfer) {
    switch (transfer) {
    case EI2cTransfer::I2c:
        return "plain I2C";
    case EI2cTransfer::SmbusBlock:
        return "SMBus I2C-block";
    case EI2cTransfer::SmbusByte:
        return "SMBus byte";
    case EI2cTransfer::Auto:
        break;
    }
    return "automatic";
}

// A chip with two address bytes takes the low one as the first byte of an
// SMBus transfer's data; reading it then starts from its current address.
unsigned long ReadNeeds(EI2cTransfer transfer, int addressBytes) {
    if (transfer == EI2cTransfer::I2c) {
        return I2C_FUNC_I2C;
    }
    if (addressBytes == 2) {
        return I2C_FUNC_SMBUS_WRITE_BYTE_DATA | I2C_FUNC_SMBUS_READ_BYTE;
    }
    return transfer == EI2cTransfer::SmbusBlock ? I2C_FUNC_SMBUS_READ_I2C_BLOCK
                                                : I2C_FUNC_SMBUS_READ_BYTE_DATA;
}

// Writing includes polling for the end of the write cycle with the word address.
unsigned long WriteNeeds(EI2cTransfer transfer, int addressBytes) {
    if (transfer == EI2cTransfer::I2c) {
        return I2C_FUNC_I2C;
    }
    const unsigned long poll =
        addressBytes == 2 ? I2C_FUNC_SMBUS_WRITE_BYTE_DATA : I2C_FUNC_SMBUS_WRITE_BYTE;
    if (transfer == EI2cTransfer::SmbusBlock) {
        return poll | I2C_FUNC_SMBUS_WRITE_I2C_BLOCK;
    }
    return poll |
           (addressBytes == 2 ? I2C_FUNC_SMBUS_WRITE_WORD_DATA : I2C_FUNC_SMBUS_WRITE_BYTE_DATA);
}

} // namespace

CI2cDevMaster::CI2cDevMaster(IDeviceCalls& calls, int fd, unsigned long functions,
                             std::string device, int bus, const SPortAdvice& advice)
    : m_calls(calls), m_nFd(fd), m_nFunctions(functions), m_strDevice(std::move(device)),
      m_nBus(bus), m_advice(advice) {}

SPortFault CI2cDevMaster::Choose(int addressBytes, EI2cTransfer forced) {
    const std::array<EI2cTransfer, 3> best = {EI2cTransfer::I2c, EI2cTransfer::SmbusBlock,
                                              EI2cTransfer::SmbusByte};
    const auto offered = [&](EI2cTransfer transfer, unsigned long (*needs)(EI2cTransfer, int)) {
        const unsigned long need = needs(transfer, addressBytes);
        return (forced == EI2cTransfer::Auto || forced == transfer) &&
               (m_nFunctions & need) == need;
    };
    const auto read = std::find_if(best.begin(), best.end(),
                                   [&](EI2cTransfer t) { return offered(t, ReadNeeds); });
    const auto write = std::find_if(best.begin(), best.end(),
                                    [&](EI2cTransfer t) { return offered(t, WriteNeeds); });
    if (read != best.end() && write != best.end()) {
        m_eRead = *read;
        m_eWrite = *write;
        m_nAddressBytes = addressBytes;
        return {};
    }
    SPortFault fault;
    fault.eCause = forced == EI2cTransfer::Auto ? EPortFault::TransferMissing
                                                : EPortFault::ChosenTransferMissing;
    fault.strDevice = m_strDevice;
    fault.nAddressBytes = addressBytes;
    fault.strTransfer = TransferName(forced);
    return fault;
}

int CI2cDevMaster::Rdwr(i2c_rdwr_ioctl_data& transfer) {
    const int rc = m_calls.Ioctl(m_nFd, I2C_RDWR, &transfer);
    if (rc < 0 || rc == static_cast<int>(transfer.nmsgs)) {
        return rc < 0 ? rc : 0;
    }
    // The kernel says how many messages the adapter carried out: a read
    // left undone would hand on a buffer nobody filled.
    m_strFailure = "the adapter on " + m_strDevice + " carried out only " + std::to_string(rc) +
                   " of the " + std::to_string(transfer.nmsgs) + " messages of a transfer.\n" +
                   kCheckAdapter;
    return kPartial;
}

EI2cStatus CI2cDevMaster::Outcome(int rc, const char* what) {
    if (rc == 0) {
        return EI2cStatus::Done;
    }
    if (rc == kPartial) {
        return EI2cStatus::Failed;
    }
    if (NoAcknowledge(rc)) {
        return EI2cStatus::Unanswered;
    }
    const std::string reason = std::string(" (") + std::strerror(-rc) + ").\n";
    if (rc == -EOPNOTSUPP || rc == -EINVAL) {
        m_strFailure = "the adapter on " + m_strDevice + " refused a transfer while " + what +
                       reason + "Another kind of transfer may work: " + m_advice.strTryByteTransfer;
    } else {
        m_strFailure = "the adapter on " + m_strDevice + " reported an error while " + what +
                       reason + kCheckAdapter;
    }
    return EI2cStatus::Failed;
}

int CI2cDevMaster::ClaimAddress(int address) {
    const int rc = m_calls.Ioctl(m_nFd, I2C_SLAVE, ArgValue(static_cast<unsigned long>(address)));
    m_nClaimed = rc == 0 ? address : -1;
    return rc;
}

int CI2cDevMaster::ClaimAll(std::span<const int> addresses, int& refused) {
    for (const int address : addresses) {
        if (const int rc = ClaimAddress(address); rc != 0) {
            refused = address;
            return rc;
        }
    }
    return 0;
}

EI2cStatus CI2cDevMaster::Claim(uint8_t device) {
    const int address = device >> 1;
    if (address == m_nClaimed) {
        return EI2cStatus::Done;
    }
    if (const int rc = ClaimAddress(address); rc != 0) {
        // Never an acknowledge question: a driver holds the address, or the
        // adapter went away.
        m_strFailure = "the adapter on " + m_strDevice + " would not address the chip (" +
                       std::strerror(-rc) + ").\n" +
                       (rc == -EBUSY ? kDriverTookIt : std::string(kCheckAdapter));
        return EI2cStatus::Failed;
    }
    return EI2cStatus::Done;
}

int CI2cDevMaster::Smbus(char readWrite, uint8_t command, int size, void* data) {
    i2c_smbus_ioctl_data args{};
    args.read_write = readWrite;
    args.command = command;
    args.size = size;
    args.data = static_cast<i2c_smbus_data*>(data);
    return m_calls.Ioctl(m_nFd, I2C_SMBUS, &args);
}

EI2cStatus CI2cDevMaster::Write(uint8_t device, std::span<const uint8_t> bytes) {
    const int dataBytes = static_cast<int>(bytes.size()) - m_nAddressBytes;
    if (m_eWrite == EI2cTransfer::I2c) {
        std::vector<uint8_t> buffer(bytes.begin(), bytes.end());
        i2c_msg message{static_cast<uint16_t>(device >> 1), 0, static_cast<uint16_t>(buffer.size()),
                        buffer.data()};
        i2c_rdwr_ioctl_data transfer{&message, 1};
        const int rc = Rdwr(transfer);
        if (rc == -EOPNOTSUPP && dataBytes > 1) {
            m_nWriteLimit = dataBytes / 2;
            return EI2cStatus::Shorter;
        }
        return Outcome(rc, "writing");
    }
    if (const EI2cStatus claim = Claim(device); claim != EI2cStatus::Done) {
        return claim;
    }
    i2c_smbus_data data{};
    if (m_eWrite == EI2cTransfer::SmbusBlock) {
        data.block[0] = static_cast<uint8_t>(bytes.size() - 1);
        std::copy(bytes.begin() + 1, bytes.end(), data.block + 1);
        return Outcome(Smbus(I2C_SMBUS_WRITE, bytes[0], I2C_SMBUS_I2C_BLOCK_DATA, &data),
                       "writing");
    }
    if (m_nAddressBytes == 2) {
        data.word = static_cast<uint16_t>(bytes[1] | bytes[2] << 8);
        return Outcome(Smbus(I2C_SMBUS_WRITE, bytes[0], I2C_SMBUS_WORD_DATA, &data), "writing");
    }
    data.byte = bytes[1];
    return Outcome(Smbus(I2C_SMBUS_WRITE, bytes[0], I2C_SMBUS_BYTE_DATA, &data), "writing");
}

EI2cStatus CI2cDevMaster::Poll(uint8_t device, std::span<const uint8_t> wordAddress) {
    if (m_eWrite == EI2cTransfer::I2c) {
        std::vector<uint8_t> buffer(wordAddress.begin(), wordAddress.end());
        i2c_msg message{static_cast<uint16_t>(device >> 1), 0, static_cast<uint16_t>(buffer.size()),
                        buffer.data()};
        i2c_rdwr_ioctl_data transfer{&message, 1};
        return Outcome(Rdwr(transfer), "waiting for the write cycle");
    }
    return SetAddressPointer(device, wordAddress);
}

EI2cStatus CI2cDevMaster::SetAddressPointer(uint8_t device, std::span<const uint8_t> wordAddress) {
    if (const EI2cStatus claim = Claim(device); claim != EI2cStatus::Done) {
        return claim;
    }
    if (wordAddress.size() == 2) {
        i2c_smbus_data data{};
        data.byte = wordAddress[1];
        return Outcome(Smbus(I2C_SMBUS_WRITE, wordAddress[0], I2C_SMBUS_BYTE_DATA, &data),
                       "addressing the chip");
    }
    return Outcome(Smbus(I2C_SMBUS_WRITE, wordAddress[0], I2C_SMBUS_BYTE, nullptr),
                   "addressing the chip");
}

EReadHeader CI2cDevMaster::ReadSequential(uint8_t device, std::span<const uint8_t> wordAddress,
                                          int count,
                                          const std::function<bool(int, uint8_t)>& take) {
    // A read of nothing still reads one byte: that shows whether a chip answers.
    const auto taking = [&](int i, uint8_t byte) { return i < count && take(i, byte); };
    const int n = std::max(count, 1);
    const EI2cStatus status = m_eRead == EI2cTransfer::I2c
                                  ? I2cRead(device, wordAddress, n, taking)
                                  : SmbusRead(device, wordAddress, n, taking);
    switch (status) {
    case EI2cStatus::Unanswered:
        return EReadHeader::DeviceUnanswered;
    case EI2cStatus::Failed:
        return EReadHeader::Failed;
    case EI2cStatus::Done:
    case EI2cStatus::Shorter:
        break;
    }
    return EReadHeader::Answered;
}

EI2cStatus CI2cDevMaster::I2cRead(uint8_t device, std::span<const uint8_t> wordAddress, int count,
                                  const std::function<bool(int, uint8_t)>& take) {
    const auto address = static_cast<uint16_t>(device >> 1);
    std::vector<uint8_t> header(wordAddress.begin(), wordAddress.end());
    std::vector<uint8_t> buffer;
    // Without a word address every piece is a read alone.
    bool bAddressed = wordAddress.empty();
    for (int pos = 0; pos < count;) {
        const int n = std::min(count - pos, m_nReadLimit);
        buffer.resize(static_cast<size_t>(n));
        std::array<i2c_msg, 2> messages{{
            {address, 0, static_cast<uint16_t>(header.size()), header.data()},
            {address, I2C_M_RD, static_cast<uint16_t>(n), buffer.data()},
        }};
        // After the first piece, a read alone goes on from the chip's own
        // address counter.
        i2c_rdwr_ioctl_data pair{messages.data(), 2};
        i2c_rdwr_ioctl_data write{messages.data(), 1};
        i2c_rdwr_ioctl_data read{messages.data() + 1, 1};
        int rc;
        if (bAddressed) {
            rc = Rdwr(read);
        } else if (m_bReadPairs) {
            rc = Rdwr(pair);
        } else if (ReadsWriteTheChip() && !m_bSplitReadsAllowed) {
            m_strFailure = "the adapter on " + m_strDevice +
                           " takes no write and read in one call, so reading this chip would "
                           "begin with a write of its address in a transfer of its own, which "
                           "Kestrin sends on a system bus only with leave";
            return EI2cStatus::Failed;
        } else {
            rc = Rdwr(write);
            if (rc == 0) {
                rc = Rdwr(read);
            }
        }
        if (rc == -EOPNOTSUPP) {
            // The adapter takes less: shorter reads first, then a write and
            // a read in calls of their own.
            if (m_nReadLimit > 1) {
                m_nReadLimit = std::max(1, n / 2);
                continue;
            }
            if (m_bReadPairs && !bAddressed) {
                m_bReadPairs = false;
                m_nReadLimit = kMaxMessageBytes;
                continue;
            }
        }
        if (const EI2cStatus status = Outcome(rc, "reading"); status != EI2cStatus::Done) {
            return status;
        }
        bAddressed = true;
        for (int i = 0; i < n; ++i) {
            if (!take(pos + i, buffer[static_cast<size_t>(i)])) {
                return EI2cStatus::Done;
            }
        }
        pos += n;
    }
    return EI2cStatus::Done;
}

EI2cStatus CI2cDevMaster::SmbusRead(uint8_t device, std::span<const uint8_t> wordAddress, int count,
                                    const std::function<bool(int, uint8_t)>& take) {
    if (wordAddress.size() == 2) {
        if (const EI2cStatus status = SetAddressPointer(device, wordAddress);
            status != EI2cStatus::Done) {
            return status;
        }
        return ReceiveBytes(count, take);
    }
    if (const EI2cStatus claim = Claim(device); claim != EI2cStatus::Done) {
        return claim;
    }
    const bool bBlock = m_eRead == EI2cTransfer::SmbusBlock;
    i2c_smbus_data data{};
    for (int pos = 0; pos < count;) {
        const int n = bBlock ? std::min(count - pos, kMaxBlockBytes) : 1;
        const auto command = static_cast<uint8_t>(wordAddress[0] + pos);
        data.block[0] = static_cast<uint8_t>(n);
        const int rc = bBlock ? Smbus(I2C_SMBUS_READ, command, I2C_SMBUS_I2C_BLOCK_DATA, &data)
                              : Smbus(I2C_SMBUS_READ, command, I2C_SMBUS_BYTE_DATA, &data);
        if (const EI2cStatus status = Outcome(rc, "reading"); status != EI2cStatus::Done) {
            return status;
        }
        for (int i = 0; i < n; ++i) {
            if (!take(pos + i, bBlock ? data.block[i + 1] : data.byte)) {
                return EI2cStatus::Done;
            }
        }
        pos += n;
    }
    return EI2cStatus::Done;
}

EI2cStatus CI2cDevMaster::ReceiveBytes(int count, const std::function<bool(int, uint8_t)>& take) {
    i2c_smbus_data data{};
    for (int i = 0; i < count; ++i) {
        const EI2cStatus status =
            Outcome(Smbus(I2C_SMBUS_READ, 0, I2C_SMBUS_BYTE, &data), "reading");
        if (status != EI2cStatus::Done) {
            return status;
        }
        if (!take(i, data.byte)) {
            break;
        }
    }
    return EI2cStatus::Done;
}

EI2cStatus CI2cDevMaster::ReadCurrent(uint8_t device, int count,
                                      const std::function<bool(int, uint8_t)>& take) {
    // A read of nothing still reads one byte, as ReadSequential's does.
    const auto taking = [&](int i, uint8_t byte) { return i < count && take(i, byte); };
    const int n = std::max(count, 1);
    const bool bI2c = m_eRead == EI2cTransfer::I2c ||
                      (m_eRead == EI2cTransfer::Auto && (m_nFunctions & I2C_FUNC_I2C) != 0);
    if (bI2c) {
        return I2cRead(device, {}, n, taking);
    }
    if ((m_nFunctions & I2C_FUNC_SMBUS_READ_BYTE) == 0) {
        m_strFailure = "the adapter on " + m_strDevice +
                       " cannot read without first writing an address to the chip: it offers no "
                       "SMBus receive-byte transfer" +
                       ((m_nFunctions & I2C_FUNC_I2C) != 0
                            ? ".\nIts plain I2C transfers can: leave the choice of transfer to "
                              "Kestrin"
                            : ".\nUse an adapter that offers plain I2C or SMBus receive byte");
        return EI2cStatus::Failed;
    }
    if (const EI2cStatus claim = Claim(device); claim != EI2cStatus::Done) {
        return claim;
    }
    return ReceiveBytes(n, taking);
}

int CI2cDevMaster::MaxReadBytes() const {
    if (m_eRead == EI2cTransfer::I2c) {
        return kMaxMessageBytes;
    }
    // SMBus commands carry one address byte: a piece must stay within it.
    return m_eRead == EI2cTransfer::SmbusBlock && m_nAddressBytes == 1 ? kMaxBlockBytes : 256;
}

int CI2cDevMaster::MaxWriteBytes(int addressBytes) const {
    switch (m_eWrite) {
    case EI2cTransfer::I2c:
        return m_nWriteLimit;
    case EI2cTransfer::SmbusBlock:
        return kMaxBlockBytes - (addressBytes - 1);
    default:
        return 1;
    }
}

std::string CI2cDevMaster::NoAnswerAdvice() const {
    // Named by the front end's setting, or else bit by bit.
    std::string pins;
    if (!m_advice.strPinsSetting.empty()) {
        pins = m_advice.strPinsSetting + std::to_string(m_nAddressPins) + " says";
        std::string high;
        for (int bit = 2; bit >= 0; --bit) {
            if (((m_nTiedHighPins >> bit) & 1) != 0) {
                high += (high.empty() ? "A" : " A") + std::to_string(bit);
            }
        }
        if (!high.empty()) {
            pins += ", with " + high + " to the chip's supply (this chip stays silent without)";
        }
    } else {
        const int wired = m_nAddressPins | m_nTiedHighPins;
        for (int bit = 2; bit >= 0; --bit) {
            pins += std::string(bit == 2 ? "" : " ") + (((wired >> bit) & 1) ? "1" : "0");
        }
        pins += " (1 to the chip's supply, 0 to ground)";
    }
    const std::string wiring =
        "Check the wiring from the adapter to the chip (SDA to SDA, SCL to SCL, and ground), the "
        "pull-up resistors on SDA and SCL (most adapters and boards have them; otherwise fit 4.7 "
        "kOhm from each line to the chip's supply), the chip's power supply, and the chip's "
        "address pins A2 A1 A0, which must be wired as " +
        pins + ".\n";
    if (m_nBus < 0) {
        return wiring +
               "\"i2cdetect -l\" (from the i2c-tools package) lists the I2C buses by number, and "
               "\"sudo i2cdetect -y N\", with the number N of the bus " +
               m_strDevice + " opens, lists the addresses that answer on it.";
    }
    return wiring + "\"sudo i2cdetect -y " + std::to_string(m_nBus) +
           "\" (from the i2c-tools package) lists the addresses that answer on " + m_strDevice +
           ".";
}
