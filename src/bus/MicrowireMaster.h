// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>

// The transfers a Microwire EEPROM (93Cxx) needs, whatever carries them. Its
// instructions are counted in bits, not bytes: a start bit, the opcode, an
// address as wide as the chip's size and organisation need, then data.
class IMicrowireMaster {
public:
    virtual ~IMicrowireMaster();

    // Chip select high, the first `nOutBits` bits of `out` (most significant
    // bit of each byte first) clocked out, then `nInBits` bits clocked in into
    // `in` the same way, chip select low. False when the board reported an
    // error; FailureText says which.
    virtual bool Transfer(std::span<const uint8_t> out, int nOutBits, std::span<uint8_t> in,
                          int nInBits) = 0;
    // Chip select high and the chip's output read once: true in `bReady`
    // once a write cycle has ended. False when the board reported an error.
    virtual bool ReadReady(bool& bReady) = 0;
    // What went wrong in the last call that failed and what to do, for the
    // user, without the final full stop.
    virtual std::string FailureText() const;
    // What to check when no chip answers on this bus, for the user.
    virtual std::string NoAnswerAdvice() const = 0;
};
