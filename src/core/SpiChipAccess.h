// SPDX-License-Identifier: MIT
#pragma once

#include "bus/Clock.h"
#include "bus/SpiMaster.h"
#include "core/ChipAccess.h"
#include "core/ChipTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A 25xxx over any SPI master. SPI has no acknowledge, so each command
// first asks the chip whether it is there: its write-enable latch must show
// set after WREN and clear after WRDI. Each page is WREN (checked), WRITE
// within the page, chip select high, then the status register read until
// its write-in-progress bit clears, for at most kWriteCycleTimeoutNs. The
// status register's other bits are read only once that bit is clear: some
// parts read all ones during a write cycle.
class CSpiChipAccess : public IChipAccess {
public:
    CSpiChipAccess(ISpiMaster& master, const SChipType& chip, IClock& clock);

    SAccessResult Recover() override;
    SAccessResult Read(int first, int n, const std::function<bool(int, uint8_t)>& take) override;
    int PageBytes() const override { return m_chip.geometry.nPageBytes; }
    SAccessResult WritePage(int a, std::span<const uint8_t> bytes, bool bFirst) override;
    // Many pages where the master pauses on its own: then the pages go out
    // together, each after the longest write cycle of the one before.
    int PagesAtOnce() const override;
    SAccessResult WritePages(int a, std::span<const uint8_t> bytes, int& nWritten) override;
    SChipProtection Protection() const override { return m_protection; }
    SAccessResult SetProtection(uint8_t nStatus) override;
    std::string NoAnswerAdvice() const override { return m_master.NoAnswerAdvice(); }
    std::string FailureText() const override;

private:
    enum class EReady { Ready, TimedOut, Failed };
    // One command: chip select low, `out` clocked through into `in`, chip select high.
    bool Command(std::span<const uint8_t> out, std::span<uint8_t> in);
    bool Command(std::vector<uint8_t> out);
    bool ReadStatus(uint8_t& status);
    // Reads the status register until a write cycle is over; `status` is its
    // last value. The time limit runs from `start`, or from now.
    EReady AwaitReady(uint8_t& status);
    EReady AwaitReady(uint8_t& status, uint64_t start);
    // AwaitReady's end as a result: TimedOut naming the write at chip address `a`.
    SAccessResult AwaitCycle(int a, uint8_t& status, uint64_t start);
    // WREN, and the status register showing it taken; false after noting
    // why, naming the write as `what` does ("for its status register").
    bool EnableWrite(const std::string& what);
    // Whether `status`, read right after WREN, shows it taken, with no write
    // cycle running; false after noting why.
    bool WriteEnabled(const std::string& what, uint8_t status);
    // "for the page at 0x0240".
    std::string ForPage(int a) const;
    // The instruction `opcode` for chip address `a`, then the address bytes.
    std::vector<uint8_t> Header(uint8_t opcode, int a) const;
    SChipProtection ProtectionOf(uint8_t status) const;
    // The chip's longest write cycle: a board that can wait on its own waits
    // this long after a page before the first look at the status register.
    unsigned WriteCycleUs() const;

    ISpiMaster& m_master;
    const SChipType& m_chip;
    IClock& m_clock;
    SChipProtection m_protection;
    // Why the last access failed, where the chip said it rather than the board.
    std::string m_strFailure;
};
