// SPDX-License-Identifier: MIT
#include "usb/Ch341aSpiMaster.h"

#include <vector>

void AddUioPacket(std::vector<uint8_t>& packets, std::initializer_list<uint8_t> commands) {
    const size_t start = packets.size();
    packets.resize(start + CCh341aDevice::kPacketBytes, 0);
    size_t i = start;
    packets[i++] = CCh341aSpiMaster::kUioStream;
    for (const uint8_t command : commands) {
        packets[i++] = command;
    }
    packets[i] = CCh341aSpiMaster::kUioEnd;
}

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

unsigned StreamTimeoutMs(size_t bytes, unsigned pausesMs) {
    // The bits take 8 microseconds a byte even at the board's slowest clock.
    return CCh341aDevice::kUsbTimeoutMs + pausesMs + static_cast<unsigned>(bytes * 8 / 1000 + 1);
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
    std::vector<std::vector<uint8_t>> transfers;
    int streamPackets = 0;
    size_t bytes = 0;
    unsigned pausesMs = 0;
    for (size_t c = 0; c < commands.size(); ++c) {
        const SSpiCommand& command = commands[c];
        std::vector<uint8_t>& packets = transfers.emplace_back();
        // Raised first, in case a failed command left it low: the chip then
        // starts afresh at the instruction.
        AddUioPacket(packets, {kSelectHigh, kOutputs, kSelectLow});
        streamPackets += AddSpiStream(packets, command.out);
        bytes += command.out.size();
        // The board clocks every byte of a stream packet, so the last one
        // ends the bulk transfer short, and chip select rises in one of its
        // own: a chip takes WREN, and starts a write cycle, only then. The
        // next command's first packet raises it as well.
        if (command.nPauseUs > 0 || c + 1 == commands.size()) {
            transfers.push_back({kUioStream, kSelectHigh, kUioEnd});
        }
        pausesMs += AddBoardPause(transfers, command.nPauseUs);
    }
    std::vector<uint8_t> reply(bytes);
    if (!m_device.Exchange(transfers, streamPackets, reply, what,
                           StreamTimeoutMs(bytes, pausesMs))) {
        return false;
    }
    size_t at = 0;
    for (const SSpiCommand& command : commands) {
        for (uint8_t& byte : command.in) {
            byte = ReversedBits(reply[at++]);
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
           "and its WP (3) and HOLD (7) pins high.\n"
           "The common black CH341A board powers the chip from 5 V: a chip made for 3.3 V or "
           "less may not answer, or be damaged; use a board or adapter that supplies 3.3 V.";
}
