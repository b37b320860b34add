// SPDX-License-Identifier: MIT
#include "usb/Ch341aMaster.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace {

// The I2C stream command and its sub-commands.
constexpr uint8_t kStream = 0xAA;
constexpr uint8_t kStart = 0x74;
constexpr uint8_t kStop = 0x75;
// 0x80 | n sends n bytes; 0x80 with n = 0 sends the one byte after it and
// answers with a status byte whose bit 7 says NACK.
constexpr uint8_t kOut = 0x80;
// 0xC0 | n reads n bytes, acknowledging each; 0xC0 with n = 0 reads one and
// does not acknowledge it, which every read must end with.
constexpr uint8_t kIn = 0xC0;
constexpr uint8_t kSet = 0x60;
// 0x50 | n: the adapter waits n ms (0-15) before the next command.
constexpr uint8_t kDelayMs = 0x50;
// The longest write cycle the family's datasheets give (tWR), waited on the
// adapter after each write before it asks whether the chip has finished.
constexpr uint8_t kWriteCycleMs = 5;
constexpr uint8_t kNack = 0x80;
// Reads of one command stay below 0xE0, the range every source agrees on.
constexpr int kMaxReadCommand = 31;

// A chain of command packets, each beginning with the stream command and
// ending at a 0x00 or its last byte. A command never straddles two packets,
// and no packet asks for more answer bytes than one IN packet holds, so the
// answer arrives in whole packets, the last one aside.
class CPackets {
public:
    void Add(std::initializer_list<uint8_t> command, int replyBytes = 0) {
        if (Room() < static_cast<int>(command.size()) || ReplyRoom() < replyBytes) {
            NewPacket();
        }
        m_bytes.insert(m_bytes.end(), command);
        if (m_nPacketReply == 0 && replyBytes > 0) {
            ++m_nAnswerPackets;
        }
        m_nPacketReply += replyBytes;
        m_nReply += replyBytes;
    }
    // Sends `bytes`, in as few send commands as the packets take.
    void Send(std::span<const uint8_t> bytes) {
        while (!bytes.empty()) {
            if (Room() < 2) {
                NewPacket();
            }
            const size_t n = std::min<size_t>(bytes.size(), static_cast<size_t>(Room() - 1));
            m_bytes.push_back(static_cast<uint8_t>(kOut | n));
            m_bytes.insert(m_bytes.end(), bytes.begin(),
                           bytes.begin() + static_cast<std::ptrdiff_t>(n));
            bytes = bytes.subspan(n);
        }
    }
    // Reads `count` bytes, acknowledging each.
    void Read(int count) {
        while (count > 0) {
            if (Room() < 1 || ReplyRoom() < 1) {
                NewPacket();
            }
            const int n = std::min({count, kMaxReadCommand, ReplyRoom()});
            Add({static_cast<uint8_t>(kIn | n)}, n);
            count -= n;
        }
    }
    int ReplyBytes() const { return m_nReply; }
    // The packets that ask for an answer: the adapter answers each in an IN packet of its own.
    int AnswerPackets() const { return m_nAnswerPackets; }
    // The chain, its last packet filled up with 0x00.
    const std::vector<uint8_t>& Chain() {
        Pad();
        return m_bytes;
    }

private:
    // What is left of the last packet: none before the first or after a full one.
    int Room() const {
        const int used = static_cast<int>(m_bytes.size()) % CCh341aDevice::kPacketBytes;
        return used == 0 ? 0 : CCh341aDevice::kPacketBytes - used;
    }
    int ReplyRoom() const { return CCh341aDevice::kPacketBytes - m_nPacketReply; }
    void Pad() { m_bytes.resize(m_bytes.size() + static_cast<size_t>(Room()), 0x00); }
    void NewPacket() {
        Pad();
        m_bytes.push_back(kStream);
        m_nPacketReply = 0;
    }

    std::vector<uint8_t> m_bytes;
    int m_nPacketReply = 0;
    int m_nReply = 0;
    int m_nAnswerPackets = 0;
};

int ClockHz(ECh341aSpeed speed) {
    switch (speed) {
    case ECh341aSpeed::Khz20:
        return 20'000;
    case ECh341aSpeed::Khz100:
        break;
    case ECh341aSpeed::Khz400:
        return 400'000;
    case ECh341aSpeed::Khz750:
        return 750'000;
    }
    return 100'000;
}

} // namespace

CCh341aMaster::CCh341aMaster(IUsbCalls& calls, int handle, std::string board)
    : m_device(calls, handle, std::move(board)) {
    m_device.SetReset([this] {
        m_nCycleEndedDevice = -1;
        CPackets stop;
        stop.Add({kStop});
        // The clock again, which a board plugged in again has lost.
        stop.Add({static_cast<uint8_t>(kSet | static_cast<int>(m_eSpeed))});
        return Exchange(stop.Chain(), stop.AnswerPackets(), {}, "freeing the bus");
    });
}

unsigned CCh341aMaster::TimeoutMs(size_t bytes, unsigned waitMs) const {
    // Nine clocks a byte, and twice that for an adapter that stretches them.
    const uint64_t wireMs = bytes * 9 * 2 * 1000 / static_cast<uint64_t>(ClockHz(m_eSpeed));
    return CCh341aDevice::kUsbTimeoutMs + waitMs + static_cast<unsigned>(wireMs);
}

bool CCh341aMaster::Exchange(const std::vector<uint8_t>& packets, int answerPackets,
                             std::span<uint8_t> reply, const char* what, unsigned waitMs) {
    return m_device.Exchange(packets, answerPackets, reply, what,
                             TimeoutMs(packets.size() + reply.size(), waitMs));
}

bool CCh341aMaster::Ready(const char* what) {
    return m_device.Ready(what);
}

void CCh341aMaster::Recover() {
    m_nCycleEndedDevice = -1;
    m_device.Recover();
}

EI2cStatus CCh341aMaster::SetSpeed(ECh341aSpeed speed) {
    if (!Ready("setting its I2C clock")) {
        return EI2cStatus::Failed;
    }
    CPackets set;
    set.Add({static_cast<uint8_t>(kSet | static_cast<int>(speed))});
    if (!Exchange(set.Chain(), set.AnswerPackets(), {}, "setting its I2C clock")) {
        return EI2cStatus::Failed;
    }
    m_eSpeed = speed;
    return EI2cStatus::Done;
}

EI2cStatus CCh341aMaster::Write(uint8_t device, std::span<const uint8_t> bytes) {
    m_nCycleEndedDevice = -1;
    if (!Ready("writing")) {
        return EI2cStatus::Failed;
    }
    // One chain, so a page costs one USB round trip: the device address's
    // acknowledge comes back with it. Unanswered, the bytes after it reach no
    // device (none is selected), as a read's after an unanswered header do.
    // The chain ends with the first poll, after the adapter has waited out a
    // write cycle, so a chip that has finished needs no round trip of its own.
    CPackets chain;
    chain.Add({kStart});
    chain.Add({kOut, device}, 1);
    chain.Send(bytes);
    chain.Add({kStop});
    chain.Add({static_cast<uint8_t>(kDelayMs | kWriteCycleMs)});
    chain.Add({kStart});
    chain.Add({kOut, device}, 1);
    chain.Add({kStop});
    std::array<uint8_t, 2> status{};
    if (!Exchange(chain.Chain(), chain.AnswerPackets(), status, "writing", kWriteCycleMs)) {
        return EI2cStatus::Failed;
    }
    if ((status[0] & kNack) != 0) {
        return EI2cStatus::Unanswered;
    }
    if ((status[1] & kNack) == 0) {
        m_nCycleEndedDevice = device;
    }
    return EI2cStatus::Done;
}

EI2cStatus CCh341aMaster::Poll(uint8_t device, std::span<const uint8_t>) {
    // The write's own poll found the cycle ended.
    if (std::exchange(m_nCycleEndedDevice, -1) == device) {
        return EI2cStatus::Done;
    }
    if (!Ready("waiting for the write cycle")) {
        return EI2cStatus::Failed;
    }
    CPackets poll;
    poll.Add({kStart});
    poll.Add({kOut, device}, 1);
    poll.Add({kStop});
    std::array<uint8_t, 1> status{};
    if (!Exchange(poll.Chain(), poll.AnswerPackets(), status, "waiting for the write cycle")) {
        return EI2cStatus::Failed;
    }
    return (status[0] & kNack) == 0 ? EI2cStatus::Done : EI2cStatus::Unanswered;
}

EReadHeader CCh341aMaster::ReadSequential(uint8_t device, std::span<const uint8_t> wordAddress,
                                          int count,
                                          const std::function<bool(int, uint8_t)>& take) {
    m_nCycleEndedDevice = -1;
    if (!Ready("reading")) {
        return EReadHeader::Failed;
    }
    // One chain: the header's acknowledges come back first, then the bytes.
    // A read that follows an unanswered header reads from nobody and still
    // ends as every read must, so the bus is left free.
    CPackets chain;
    chain.Add({kStart});
    chain.Add({kOut, device}, 1);
    for (const uint8_t byte : wordAddress) {
        chain.Add({kOut, byte}, 1);
    }
    chain.Add({kStart});
    chain.Add({kOut, static_cast<uint8_t>(device | 1)}, 1);
    const int header = chain.ReplyBytes();
    const int n = std::clamp(count, 0, kMaxReadBytes);
    chain.Read(n - 1);
    // The last byte, not acknowledged; after a header alone, one more that
    // frees the bus from a chip that has begun to send.
    chain.Add({kIn}, 1);
    chain.Add({kStop});
    std::vector<uint8_t> reply(static_cast<size_t>(chain.ReplyBytes()));
    if (!Exchange(chain.Chain(), chain.AnswerPackets(), reply, "reading")) {
        return EReadHeader::Failed;
    }
    if ((reply[0] & kNack) != 0) {
        return EReadHeader::DeviceUnanswered;
    }
    for (size_t i = 1; i <= wordAddress.size(); ++i) {
        if ((reply[i] & kNack) != 0) {
            return EReadHeader::AddressUnanswered;
        }
    }
    if ((reply[static_cast<size_t>(header - 1)] & kNack) != 0) {
        return EReadHeader::ReadUnanswered;
    }
    for (int i = 0; i < n; ++i) {
        if (!take(i, reply[static_cast<size_t>(header + i)])) {
            break;
        }
    }
    return EReadHeader::Answered;
}

EI2cStatus CCh341aMaster::ReadCurrent(uint8_t device, int count,
                                      const std::function<bool(int, uint8_t)>& take) {
    m_nCycleEndedDevice = -1;
    if (!Ready("reading")) {
        return EI2cStatus::Failed;
    }
    int pos = 0;
    do {
        // The read address's acknowledge comes back first, then the bytes.
        // Unanswered, the bytes come from nobody, and the read still ends as
        // every read must, so the bus is left free.
        CPackets chain;
        chain.Add({kStart});
        chain.Add({kOut, static_cast<uint8_t>(device | 1)}, 1);
        const int n = std::clamp(count - pos, 1, kMaxReadBytes);
        chain.Read(n - 1);
        chain.Add({kIn}, 1);
        chain.Add({kStop});
        std::vector<uint8_t> reply(static_cast<size_t>(chain.ReplyBytes()));
        if (!Exchange(chain.Chain(), chain.AnswerPackets(), reply, "reading")) {
            return EI2cStatus::Failed;
        }
        if ((reply[0] & kNack) != 0) {
            return EI2cStatus::Unanswered;
        }
        for (int i = 0; i < std::min(n, count - pos); ++i) {
            if (!take(pos + i, reply[static_cast<size_t>(1 + i)])) {
                return EI2cStatus::Done;
            }
        }
        pos += n;
    } while (pos < count);
    return EI2cStatus::Done;
}

std::string CCh341aMaster::NoAnswerAdvice() const {
    std::string pins;
    const int wired = m_nAddressPins | m_nTiedHighPins;
    for (int bit = 2; bit >= 0; --bit) {
        pins += std::string(bit == 2 ? "" : " ") + (((wired >> bit) & 1) ? "1" : "0");
    }
    return "Check that the chip sits in the " + m_device.Board() +
           "'s ZIF socket in the rows for 24xx chips, the right way round (pin 1 as the board's "
           "print shows) and with the lever closed, and that the board's jumper is set for I2C "
           "and SPI, not for the serial port. A chip wired to the board by a clip or an adapter "
           "needs SDA, SCL, ground and its supply connected, and its address pins A2 A1 A0 "
           "wired as " +
           pins + " (1 to the chip's supply, 0 to ground).\n" + kCh341aSupplyAdvice;
}
