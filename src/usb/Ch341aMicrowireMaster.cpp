// SPDX-License-Identifier: MIT
#include "usb/Ch341aMicrowireMaster.h"
#include "bus/MicrowireEeprom.h"

#include <algorithm>
#include <vector>

namespace {

// The zeros that put a command of `nBits` on whole bytes.
int MicrowireLeadingZeros(int nBits) {
    // 11 bits need 5 zeros to fill 2 bytes. The outer remainder turns the 8 that a whole number of
    // bytes would give into 0. The chip ignores zeros before the start bit, which is a 1.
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
    // One check covers the whole batch: after a failure here nothing has been sent and no
    // command's in buffer has been touched.
    if (!m_device.Ready(what)) {
        return false;
    }
    // The bits of each command, zeros first, as bytes sent most significant bit first.
    std::vector<CBitString> bits(commands.size());
    std::vector<SStreamCommand> stream;
    stream.reserve(commands.size());
    for (size_t c = 0; c < commands.size(); ++c) {
        const SMicrowireCommand& command = commands[c];
        // The zeros go in front, not behind, so the command's last bit is also the last one
        // clocked before the chip is deselected.
        bits[c].Append(0, MicrowireLeadingZeros(command.nBits));
        for (int i = 0; i < command.nBits; ++i) {
            bits[c].AppendBit(BitAt(command.out.data(), i));
        }
        // Deselecting first gives each command a fresh select to start from, whatever state the
        // one before left the lines in.
        stream.push_back({{kDeselect, CCh341aSpiMaster::kOutputs, kUioDelayUs | 1, kSelect},
                          bits[c].Bytes(),
                          kDeselect,
                          command.nPauseUs});
    }
    std::vector<uint8_t> reply;
    if (!ExchangeStreams(m_device, stream, what, reply)) {
        return false;
    }
    // The answers lie one after another in command order, each as long as its padded command; at
    // is where the current one begins.
    size_t at = 0;
    for (const SMicrowireCommand& command : commands) {
        const int zeros = MicrowireLeadingZeros(command.nBits);
        const uint8_t* read = reply.data() + at;
        // For 11 bits this is (5 + 11 + 7) / 8 = 2 bytes.
        at += static_cast<size_t>(zeros + command.nBits + 7) / 8;
        // The loop below only sets bits, so old contents have to be cleared first. The buffer
        // needs room for nBits bits.
        std::fill(command.in.begin(), command.in.end(), 0);
        for (int i = 0; i < command.nBits; ++i) {
            // A bit is read while one is sent, so the answer is shifted by the same zeros: with 5
            // of them, bit 10 is taken from position 15 and stored in in[1] under mask 0x20.
            if (BitAt(read, zeros + i)) {
                command.in[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(0x80 >> (i % 8));
            }
        }
    }
    return true;
}

std::string CCh341aMicrowireMaster::NoAnswerAdvice() const {
    // ORG is named because its level sets the word size, and with it how many address bits the
    // chip expects in a command.
    return "A 93Cxx sits on the " + m_device.Board() +
           " through an SPI-to-Microwire adapter, not in the board's own socket: check that the "
           "adapter is in the rows for 25xx chips and the chip in the adapter the right way "
           "round (pin 1 as its print shows), and that the board's jumper is set for I2C and "
           "SPI. A chip wired by a clip needs CS (pin 1) on the board's CS, SK (2) on SCK, DI "
           "(3) on MOSI, DO (4) on MISO, ground (5) and its supply (8); its ORG pin (6) low for "
           "8-bit words, high or open for 16.\n" +
           kCh341aSupplyAdvice;
}
