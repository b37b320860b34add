// SPDX-License-Identifier: MIT
#pragma once

#include "bus/MicrowireMaster.h"
#include "usb/Ch341aDevice.h"
#include "usb/Ch341aSpiMaster.h"

#include <cstdint>
#include <span>
#include <string>

// Microwire over a CH341A board and the usual SPI-to-Microwire adapter: CS
// on D0, active high (the SPI side's idle, D0 high, would select a 93Cxx),
// SK on D3, DI on D5 and DO read on D7, which are the board's own SPI
// clock, data out and data in. The bits go through the board's SPI stream,
// eight a byte, never a round trip a bit: leading zeros, which a 93Cxx
// ignores before its start bit, fill each command up to whole bytes, and
// the board reads D7 at each clock as its SPI engine does. Chip select goes
// through the UIO stream: each command lowers it, waits a microsecond (the
// chip's least chip-select low time is 250 ns) and raises it; a command
// with a pause, and the last, lowers it in a bulk transfer of its own after
// its bits, so a write cycle starts before the pause. The commands of a
// TransferAll go in one exchange; pauses are the I2C stream's delays.
class CCh341aMicrowireMaster : public IMicrowireMaster {
public:
    static constexpr uint8_t kUioDelayUs = 0xC0;
    // D1, D2, D4 and D5 high, SK (D3) low, CS (D0) as named (D0-D5 outputs, as on the SPI side).
    static constexpr uint8_t kDeselect = 0x80 | 0x36;
    static constexpr uint8_t kSelect = 0x80 | 0x37;
    // The bits one command may carry: 32 stream packets, less the zeros
    // that may lead them.
    static constexpr int kMaxTransferBits = CCh341aSpiMaster::kMaxTransferBytes * 8 - 7;

    explicit CCh341aMicrowireMaster(CCh341aDevice& device) : m_device(device) {}

    bool Transfer(std::span<const uint8_t> out, std::span<uint8_t> in, int nBits) override;
    bool TransferAll(std::span<const SMicrowireCommand> commands) override;
    bool Pauses() const override { return true; }
    int MaxTransferBits() const override { return kMaxTransferBits; }
    std::string FailureText() const override { return m_device.FailureText(); }
    std::string NoAnswerAdvice() const override;

private:
    CCh341aDevice& m_device;
};
