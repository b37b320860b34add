// SPDX-License-Identifier: MIT
#pragma once

#include "bus/SpiMaster.h"
#include "usb/Ch341aDevice.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// SPI over a CH341A board. Each command is a chain of packets in one bulk
// OUT transfer, a UIO packet that raises and then lowers chip select (pin
// D0), padded to 32 bytes, then SPI stream packets of up to 31 bytes each,
// the last one short; then a bulk OUT transfer of its own that raises chip
// select again, so that a chip takes WREN or starts its write cycle before
// the command returns. The commands of a TransferAll go in one exchange;
// there the next command's first packet raises chip select for the one
// before, and only a command with a pause, or the last, has that transfer. Every byte sent clocks
// one back; the board shifts the least significant bit first, so each byte is reversed both ways.
class CCh341aSpiMaster : public ISpiMaster {
public:
    static constexpr uint8_t kSpiStream = 0xA8;
    static constexpr uint8_t kUioStream = 0xAB;
    static constexpr uint8_t kUioOut = 0x80;
    static constexpr uint8_t kUioDirection = 0x40;
    static constexpr uint8_t kUioEnd = 0x20;
    static constexpr uint8_t kI2cStream = 0xAA;
    static constexpr uint8_t kI2cDelayMs = 0x50;
    // D1-D5 high, D0 (chip select) as given; D0-D5 outputs.
    static constexpr uint8_t kSelectHigh = kUioOut | 0x37;
    static constexpr uint8_t kSelectLow = kUioOut | 0x36;
    static constexpr uint8_t kOutputs = kUioDirection | 0x3F;
    static constexpr int kStreamBytes = CCh341aDevice::kPacketBytes - 1;
    // The bytes one transfer may carry: 32 stream packets, a chain the
    // board's answer keeps pace with.
    static constexpr int kMaxTransferBytes = 32 * kStreamBytes;

    explicit CCh341aSpiMaster(CCh341aDevice& device) : m_device(device) {}

    bool Transfer(std::span<const uint8_t> out, std::span<uint8_t> in) override;
    // All of them in one exchange, each command's chip select rising in a
    // bulk transfer of its own, a pause as a delay the board makes.
    bool TransferAll(std::span<const SSpiCommand> commands) override;
    bool Pauses() const override { return true; }
    int MaxTransferBytes() const override { return kMaxTransferBytes; }
    std::string FailureText() const override { return m_device.FailureText(); }
    std::string NoAnswerAdvice() const override;

private:
    CCh341aDevice& m_device;
};

// One command on the board's SPI pins, as both chip families send theirs:
// the UIO commands that select the chip, the bytes clocked out (as many come
// back), the UIO output that deselects it, and the pause after it.
struct SStreamCommand {
    std::vector<uint8_t> select;
    std::span<const uint8_t> bytes;
    uint8_t nDeselect;
    unsigned nPauseUs;
};
// Sends `commands` in one exchange: each a bulk transfer of its UIO packet
// and stream packets; after a command with a pause, and after the last, the
// deselect in a transfer of its own, since the board clocks every byte of a
// stream packet, so the last one ends the transfer short; the next command's
// UIO packet deselects the one before. `reply` gets every byte clocked back,
// in order, its bits turned back as the board shifted them. False after a
// message of `device`'s.
bool ExchangeStreams(CCh341aDevice& device, std::span<const SStreamCommand> commands,
                     const char* what, std::vector<uint8_t>& reply);

// `byte` with its bits in the other order, as the board shifts them.
constexpr uint8_t ReversedBits(uint8_t byte) {
    byte = static_cast<uint8_t>((byte >> 1 & 0x55) | (byte << 1 & 0xAA));
    byte = static_cast<uint8_t>((byte >> 2 & 0x33) | (byte << 2 & 0xCC));
    return static_cast<uint8_t>(byte >> 4 | byte << 4);
}
