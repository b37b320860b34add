// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>

// One of the commands ISpiMaster::TransferAll sends.
struct SSpiCommand {
    std::span<const uint8_t> out;
    std::span<uint8_t> in; // as long as `out`
    // A pause the board may make after the command, before the next, to
    // spare a round trip (a write cycle's time); a master that makes none
    // goes straight on.
    unsigned nPauseUs = 0;
};

// The transfers an SPI EEPROM (25xxx, 95xxx) needs, whatever carries them.
// SPI has no acknowledge: whether a chip is there is the chip logic's to
// find out, from what it reads back.
class ISpiMaster {
public:
    virtual ~ISpiMaster();

    // Chip select low, `out` clocked out while as many bytes are clocked in
    // (`in` is as long as `out`), chip select high: one command to the chip,
    // which starts a write cycle only once chip select rises. False when the
    // board reported an error; FailureText says which.
    virtual bool Transfer(std::span<const uint8_t> out, std::span<uint8_t> in) = 0;
    // Each of `commands` as Transfer sends it, in order; a board may send
    // them all before the first answer comes back. False as Transfer, when
    // the board reported an error.
    virtual bool TransferAll(std::span<const SSpiCommand> commands);
    // True when TransferAll makes the pauses itself, on the board, and sends
    // later commands before the earlier ones' answers are back; false when it
    // sends them one by one without pausing, as the default does.
    virtual bool Pauses() const;
    // The most bytes one Transfer may carry; 0 for any number.
    virtual int MaxTransferBytes() const;
    // What went wrong in the last Transfer that failed and what to do, for
    // the user, without the final full stop.
    virtual std::string FailureText() const;
    // What to check when no chip answers on this bus, for the user.
    virtual std::string NoAnswerAdvice() const = 0;
};
