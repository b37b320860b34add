// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

// How long a chip may take to end its write cycle before a write gives up, as
// the kernel's own EEPROM driver allows.
inline constexpr uint64_t kWriteCycleTimeoutNs = 25'000'000;

// The page the parallel port's fixed-wait writes of the AT24C08 program.
inline constexpr int kPageSize = 8;

// How one access to the chip ended.
enum class EChipAccessStatus {
    Done,
    Unanswered, // no chip answered; SAccessResult::strUnanswered says to what
    Failed,     // the adapter or board reported an error; FailureText says which
    TimedOut,   // a write cycle did not end in time
};

struct SAccessResult {
    EChipAccessStatus eStatus = EChipAccessStatus::Done;
    // Unanswered: that no chip answered and how it showed, as messages say it
    // ("no EEPROM answered (no acknowledge after the device address 0xA0)").
    // TimedOut: how the chip showed it was still busy ("it never acknowledged again").
    std::string strNoAnswer;
    // TimedOut: the chip address of the write whose cycle did not end.
    int nAddress = 0;

    bool Done() const { return eStatus == EChipAccessStatus::Done; }
};

// What the chip's status register says of its write protection, on a family
// that has one (the SPI chips' block-protect bits).
struct SChipProtection {
    bool bKnown = false;
    // Its lasting bits: BP1 BP0 (bits 3 and 2) and WPEN (bit 7).
    uint8_t nStatus = 0;
    // The first address BP1 BP0 protect, to the chip's end; the chip's size for none.
    int nFrom = 0;

    bool Any(int nSize) const { return bKnown && nFrom < nSize; }
};

// One chip family's way to its chip over one master: addresses, pieces,
// polling. The programmer above it keeps the image, the page loop and the
// messages, and never knows which bus or board carries the chip.
class IChipAccess {
public:
    virtual ~IChipAccess();

    // Before a command's first access: frees a bus an earlier command (or a
    // crash) left in the middle of a transfer, and, where the bus cannot say
    // whether a chip is there (SPI), asks the chip.
    virtual SAccessResult Recover() = 0;
    // Reads `n` bytes from chip address `first` on, each handed to `take`
    // with its chip address until it returns false.
    virtual SAccessResult Read(int first, int n, const std::function<bool(int, uint8_t)>& take) = 0;
    // The bytes of one page as writes program them.
    virtual int PageBytes() const = 0;
    // Programs `bytes`, one page, at chip address `a` and waits out its write
    // cycle. `bFirst`: the first page of this write, the one that shows
    // whether a chip is there at all where later pages are not checked.
    virtual SAccessResult WritePage(int a, std::span<const uint8_t> bytes, bool bFirst) = 0;
    // How many pages in a row WritePages takes at once: 1 where each page
    // is best sent on its own.
    virtual int PagesAtOnce() const;
    // Programs `bytes`, whole pages from chip address `a` on, each with its
    // write cycle; `nWritten` says how many pages, from the first, the chip
    // now holds, also when one failed.
    virtual SAccessResult WritePages(int a, std::span<const uint8_t> bytes, int& nWritten);
    // The protection the last Recover found; unknown where the family has none.
    virtual SChipProtection Protection() const;
    // Writes the status register's lasting bits and waits out its write
    // cycle; Failed, FailureText saying why, when the chip kept others.
    virtual SAccessResult SetProtection(uint8_t nStatus);
    // The bits of the chip's words: 8, but 16 on a Microwire chip organised
    // so (known once Recover has asked the chip, where the chip decides).
    virtual int WordBits() const;
    // What to check when no chip answers, for the user.
    virtual std::string NoAnswerAdvice() const = 0;
    // What went wrong in the last access that Failed and what to do, for the
    // user, without the final full stop.
    virtual std::string FailureText() const = 0;
};
