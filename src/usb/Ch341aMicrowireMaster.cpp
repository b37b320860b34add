// SPDX-License-Identifier: MIT
#include "usb/Ch341aMicrowireMaster.h"
#include "bus/MicrowireEeprom.h"

#include <algorithm>
#include <vector>

namespace {

// The zeros that put a command of `nBits` on whole bytes.
int MicrowireLeadingZeros(int nBits) {
    return (8 - nBits % 8) % 8;
}

} // namespace

bool CCh341aMicrowireMaster::Transfer(std::span<const uint8_t> out, std::span<uint8_t> in,
                                      int nBits) {
    const SMicrowireCommand command{out, in, nBits};
    return TransferAll(std::span(&command, 1));
}

bool CCh341aMicrowireMaster::TransferAll(std::span<const SMicrowireCommand> commands) {
    const char* const what = "talking to the Microwire chip";
    if (!m_device.Ready(what)) {
        return false;
    }
    std::vector<std::vector<uint8_t>> transfers;
    int streamPackets = 0;
    size_t bytes = 0;
    unsigned pausesMs = 0;
    for (size_t c = 0; c < commands.size(); ++c) {
        const SMicrowireCommand& command = commands[c];
        // The bits, zeros first, as bytes sent most significant bit first.
        const int zeros = MicrowireLeadingZeros(command.nBits);
        CBitString bits;
        bits.Append(0, zeros);
        for (int i = 0; i < command.nBits; ++i) {
            bits.AppendBit(BitAt(command.out.data(), i));
        }
        std::vector<uint8_t>& packets = transfers.emplace_back();
        AddUioPacket(packets, {kDeselect, CCh341aSpiMaster::kOutputs, kUioDelayUs | 1, kSelect});
        const std::vector<uint8_t>& stream = bits.Bytes();
        streamPackets += AddSpiStream(packets, stream);
        bytes += stream.size();
        // Chip select falls in a transfer of its own: the stream's last
        // packet, short, ends the one before. The next command lowers it too.
        if (command.nPauseUs > 0 || c + 1 == commands.size()) {
            transfers.push_back(
                {CCh341aSpiMaster::kUioStream, kDeselect, CCh341aSpiMaster::kUioEnd});
        }
        pausesMs += AddBoardPause(transfers, command.nPauseUs);
    }
    std::vector<uint8_t> reply(bytes);
    if (!m_device.Exchange(transfers, streamPackets, reply, what,
                           StreamTimeoutMs(bytes, pausesMs))) {
        return false;
    }
    size_t at = 0;
    for (const SMicrowireCommand& command : commands) {
        const int zeros = MicrowireLeadingZeros(command.nBits);
        const size_t n = static_cast<size_t>(zeros + command.nBits + 7) / 8;
        std::vector<uint8_t> read(n);
        for (size_t i = 0; i < n; ++i) {
            read[i] = ReversedBits(reply[at + i]);
        }
        at += n;
        std::fill(command.in.begin(), command.in.end(), 0);
        for (int i = 0; i < command.nBits; ++i) {
            if (BitAt(read.data(), zeros + i)) {
                command.in[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(0x80 >> (i % 8));
            }
        }
    }
    return true;
}

std::string CCh341aMicrowireMaster::NoAnswerAdvice() const {
    return "A 93Cxx sits on the " + m_device.Board() +
           " through an SPI-to-Microwire adapter, not in the board's own socket: check that the "
           "adapter is in the rows for 25xx chips and the chip in the adapter the right way "
           "round (pin 1 as its print shows), and that the board's jumper is set for I2C and "
           "SPI. A chip wired by a clip needs CS (pin 1) on the board's CS, SK (2) on SCK, DI "
           "(3) on MOSI, DO (4) on MISO, ground (5) and its supply (8); its ORG pin (6) low for "
           "8-bit words, high or open for 16.\n"
           "The common black CH341A board powers the chip from 5 V: a chip made for 3.3 V or "
           "less may not answer, or be damaged; use a board or adapter that supplies 3.3 V.";
}
