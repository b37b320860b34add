// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>

// One of the commands IMicrowireMaster::TransferAll sends.
struct SMicrowireCommand {
    // `nBits` bits to the chip's DI, the most significant bit of each byte first.
    std::span<const uint8_t> out;
    // As long as `out`: bit i is the chip's DO as it stood just before the
    // clock edge that took bit i of `out`.
    std::span<uint8_t> in;
    int nBits = 0;
    // A pause the board may make after the command, chip select low, before
    // the next, to spare a round trip (a write cycle's time); a master that
    // makes none goes straight on.
    unsigned nPauseUs = 0;
};

// The transfers a Microwire EEPROM (93Cxx) needs, whatever carries them. Its
// instructions are counted in bits, not bytes: a start bit, the opcode, an
// address as wide as the chip's size and organisation need, then data. Chip
// select is active high. DO floats where the chip does not drive it; a
// master reads it as high then (the boards pull it up).
class IMicrowireMaster {
public:
    virtual ~IMicrowireMaster();

    // Chip select high, `nBits` bits clocked out of `out` while DO is read
    // into `in` (as long as `out`) bit by bit, clock low, chip select low:
    // one command to the chip, which starts a write cycle as chip select
    // falls. False when the board reported an error; FailureText says which.
    virtual bool Transfer(std::span<const uint8_t> out, std::span<uint8_t> in, int nBits) = 0;
    // Each of `commands` as Transfer sends it, in order; a board may send
    // them all before the first answer comes back. False as Transfer.
    virtual bool TransferAll(std::span<const SMicrowireCommand> commands);
    // True when TransferAll makes the pauses itself, on the board, and sends
    // later commands before the earlier ones' answers are back.
    virtual bool Pauses() const;
    // The most bits one Transfer may carry; 0 for any number.
    virtual int MaxTransferBits() const;
    // What went wrong in the last call that failed and what to do, for the
    // user, without the final full stop.
    virtual std::string FailureText() const;
    // What to check when no chip answers on this bus, for the user.
    virtual std::string NoAnswerAdvice() const = 0;
};
