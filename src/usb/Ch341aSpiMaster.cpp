// SPDX-License-Identifier: MIT
#include "usb/Ch341aSpiMaster.h"

#include <vector>

namespace {

// A UIO packet of its own, padded with zeros: the stream ends at its end command.
void AddUioPacket(std::vector<uint8_t>& packets, std::span<const uint8_t> commands) {
    const size_t start = packets.size();
    packets.resize(start + CCh341aDevice::kPacketBytes, 0);
    size_t i = start;
    packets[i++] = CCh341aSpiMaster::kUioStream;
    for (const uint8_t command : commands) {
        packets[i++] = command;
    }
    packets[i] = CCh341aSpiMaster::kUioEnd;
}

// `bytes` as SPI stream packets of up to 31 bytes, each byte's bits reversed
// as the board shifts them; the packets added.
int AddSpiStream(std::vector<uint8_t>& packets, std::span<const uint8_t> bytes) {
    constexpr auto kStream = static_cast<size_t>(CCh341aSpiMaster::kStreamBytes);
    int added = 0;
    for (size_t i = 0; i < bytes.size(); i += kStream) {
        const size_t n = std::min(bytes.size() - i, kStream);
        packets.push_back(CCh341aSpiMaster::kSpiStream);
        for (size_t j = 0; j < n; ++j) {
            packets.push_back(ReversedBits(bytes[i + j]));
        }
        ++added;
    }
    return added;
}

// Adds a pause of `nPauseUs` the board makes itself, in whole milliseconds:
// the I2C stream's delays, each a bulk transfer. The milliseconds added.
unsigned AddBoardPause(std::vector<std::vector<uint8_t>>& transfers, unsigned nPauseUs) {
    unsigned added = 0;
    // The I2C stream's delays, up to 15 ms each, wait on the board.
    for (unsigned left = (nPauseUs + 999) / 1000; left > 0;) {
        const unsigned ms = std::min(left, 15U);
        transfers.push_back({CCh341aSpiMaster::kI2cStream,
                             static_cast<uint8_t>(CCh341aSpiMaster::kI2cDelayMs | ms), 0x00});
        left -= ms;
        added += ms;
    }
    return added;
}

// The time limit of an exchange of `bytes` SPI stream bytes and `pausesMs` of pauses.
unsigned StreamTimeoutMs(size_t bytes, unsigned pausesMs) {
    // The bits take 8 microseconds a byte even at the board's slowest clock.
    return CCh341aDevice::kUsbTimeoutMs + pausesMs + static_cast<unsigned>(bytes * 8 / 1000 + 1);
}

} // namespace

bool ExchangeStreams(CCh341aDevice& device, std::span<const SStreamCommand> commands,
                     const char* what, std::vector<uint8_t>& reply) {
    std::vector<std::vector<uint8_t>> transfers;
    int streamPackets = 0;
    size_t bytes = 0;
    unsigned pausesMs = 0;
    for (size_t c = 0; c < commands.size(); ++c) {
        const SStreamCommand& command = commands[c];
        std::vector<uint8_t>& packets = transfers.emplace_back();
        AddUioPacket(packets, command.select);
        streamPackets += AddSpiStream(packets, command.bytes);
        bytes += command.bytes.size();
        if (command.nPauseUs > 0 || c + 1 == commands.size()) {
            transfers.push_back(
                {CCh341aSpiMaster::kUioStream, command.nDeselect, CCh341aSpiMaster::kUioEnd});
        }
        pausesMs += AddBoardPause(transfers, command.nPauseUs);
    }
    reply.assign(bytes, 0);
    if (!device.Exchange(transfers, streamPackets, reply, what, StreamTimeoutMs(bytes, pausesMs))) {
        return false;
    }
    for (uint8_t& byte : reply) {
        byte = ReversedBits(byte);
    }
    return true;
}

bool CCh341aSpiMaster::Transfer(std::span<const uint8_t> out, std::span<uint8_t> in) {
    const SSpiCommand command{out, in};
    return TransferAll(std::span(&command, 1));
}

bool CCh341aSpiMaster::TransferAll(std::span<const SSpiCommand> commands) {
    const char* const what = "talking to the SPI chip";
    if (!m_device.Ready(what)) {
        return false;
    }
    std::vector<SStreamCommand> stream;
    stream.reserve(commands.size());
    for (const SSpiCommand& command : commands) {
        // Chip select raised first, in case a failed command left it low: the
        // chip then starts afresh at the instruction. It rises after the
        // bytes too: a chip takes WREN, and starts a write cycle, only then.
        stream.push_back(
            {{kSelectHigh, kOutputs, kSelectLow}, command.out, kSelectHigh, command.nPauseUs});
    }
    std::vector<uint8_t> reply;
    if (!ExchangeStreams(m_device, stream, what, reply)) {
        return false;
    }
    size_t at = 0;
    for (const SSpiCommand& command : commands) {
        for (uint8_t& byte : command.in) {
            byte = reply[at++];
        }
    }
    return true;
}

std::string CCh341aSpiMaster::NoAnswerAdvice() const {
    return "Check that the chip sits in the " + m_device.Board() +
           "'s ZIF socket in the rows for 25xx chips, the right way round (pin 1 as the board's "
           "print shows) and with the lever closed, and that the board's jumper is set for I2C "
           "and SPI, not for the serial port. A chip wired to the board by a clip or an adapter "
           "needs CS (pin 1), SO (2), SCK (6), SI (5), ground (4) and its supply (8) connected, "
           "and its WP (3) and HOLD (7) pins high.\n" +
           kCh341aSupplyAdvice;
}
