// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <span>

// Which byte of a read's header went unanswered, if any.
enum class EReadHeader {
    Answered,
    DeviceUnanswered,  // the device address with R/W = 0
    AddressUnanswered, // a word-address byte
    ReadUnanswered,    // the device address with R/W = 1 after the repeated START
};

// The transactions a 24Cxx EEPROM needs, whatever carries them: the parallel
// port sends them bit by bit, a kernel I2C adapter as messages. Device
// addresses are the 8-bit form with R/W = 0 (0xA0-0xAE).
class II2cMaster {
public:
    virtual ~II2cMaster();

    // Before a command's first transaction: frees a bus that an earlier
    // command (or a crash) left in the middle of a transfer.
    virtual void Recover() = 0;
    // START, device address, `bytes`, STOP. False when the device address was
    // not acknowledged; then nothing but the STOP follows it.
    virtual bool Write(uint8_t device, std::span<const uint8_t> bytes) = 0;
    // START, device address, `wordAddress`, repeated START, device address
    // with R/W = 1, then up to `count` bytes in address order, each handed to
    // `take` with its index: acknowledged, but the last not. Stops receiving
    // once `take` returns false. No STOP follows: the next command's Recover
    // frees the bus.
    virtual EReadHeader ReadSequential(uint8_t device, std::span<const uint8_t> wordAddress,
                                       int count,
                                       const std::function<bool(int, uint8_t)>& take) = 0;
    // START, device address: true when the device acknowledged, and a STOP
    // follows. An EEPROM busy with its write cycle does not acknowledge.
    virtual bool Probe(uint8_t device) = 0;
};
