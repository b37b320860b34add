// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

// How a transaction ended.
enum class EI2cStatus {
    Done,
    Unanswered, // the device address was not acknowledged
    Shorter,    // the adapter took fewer bytes than that: MaxWriteBytes is now smaller
                // (never below 1), send them again in pieces that size
    Failed,     // the adapter reported an error; FailureText says which
};

// Which byte of a read's header went unanswered, if any.
enum class EReadHeader {
    Answered,
    DeviceUnanswered,  // the device address with R/W = 0
    AddressUnanswered, // a word-address byte
    ReadUnanswered,    // the device address with R/W = 1 after the repeated START
    Failed,            // the adapter reported an error; FailureText says which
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
    // START, device address, `bytes` (the word address, then the data), STOP.
    // Unanswered when the device address was not acknowledged; what follows
    // it then reaches no device.
    virtual EI2cStatus Write(uint8_t device, std::span<const uint8_t> bytes) = 0;
    // START, device address, `wordAddress`, repeated START, device address
    // with R/W = 1, then up to `count` bytes in address order, each handed to
    // `take` with its index: acknowledged, but the last not. Stops receiving
    // once `take` returns false. On the parallel port no STOP follows: the
    // next command's Recover frees the bus.
    virtual EReadHeader ReadSequential(uint8_t device, std::span<const uint8_t> wordAddress,
                                       int count,
                                       const std::function<bool(int, uint8_t)>& take) = 0;
    // START, the device address with R/W = 1, then up to `count` bytes from the
    // chip's own address counter on, each handed to `take` with its index:
    // acknowledged, but the last not; then STOP. No byte is ever sent to the
    // chip after its address, so nothing it receives can be taken as data to
    // write. Unanswered when the device address was not acknowledged.
    // A transport that reads in pieces sends each as a read of its own, and
    // the chip's counter carries on. Once `take` returns false no more bytes
    // are read than the transport has asked for already: the parallel port
    // and SMBus NACK the byte refused, plain I2C and the CH341A read the rest
    // of their piece. A count below 1 still reads one byte, which `take`
    // never sees: only a NACKed byte makes the chip let go of SDA for the STOP.
    virtual EI2cStatus ReadCurrent(uint8_t device, int count,
                                   const std::function<bool(int, uint8_t)>& take) = 0;
    // Asks whether the device has ended its write cycle (it does not
    // acknowledge until then): Done once it answers. `wordAddress` is the
    // last write's, for adapters that cannot send a device address alone.
    virtual EI2cStatus Poll(uint8_t device, std::span<const uint8_t> wordAddress) = 0;

    // How long to leave the bus alone between two polls: 0 for none, polls
    // back to back (a cable of the program's own carries nothing else).
    virtual uint64_t PollIntervalNs() const;
    // The most bytes one ReadSequential may ask for; 0 when any number may
    // be, and a sequential read then runs over the whole chip at once.
    virtual int MaxReadBytes() const;
    // The most data bytes one Write may carry after a word address of
    // `addressBytes` bytes; 0 for any number.
    virtual int MaxWriteBytes(int addressBytes) const;
    // What went wrong in the last transaction that Failed and what to do,
    // for the user, without the final full stop.
    virtual std::string FailureText() const;
    // What to check when no chip answers on this bus, for the user.
    virtual std::string NoAnswerAdvice() const = 0;
};
