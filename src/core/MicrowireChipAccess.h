// SPDX-License-Identifier: MIT
#pragma once

#include "bus/Clock.h"
#include "bus/MicrowireEeprom.h"
#include "bus/MicrowireMaster.h"
#include "core/ChipAccess.h"
#include "core/ChipTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The widest address a 93Cxx takes, and what its probe clocks after the opcode.
inline constexpr int kMicrowireProbeWidth = 14;

// How many address bits the chip takes, read without a write: a READ of
// address 0 with zeros after its opcode, and where DO, floating high until
// the chip has its last address bit, first reads the dummy 0. `nWidth`:
// those bits; kMicrowireProbeWidth when DO stayed high (no chip); 0 or less
// when DO read low from the start bit on (held low: nothing can be seen).
// False when the master failed.
bool ProbeMicrowireWidth(IMicrowireMaster& master, int& nWidth);

// A 93Cxx over any Microwire master. Microwire has no acknowledge either:
// each command first reads where the chip's READ puts out its dummy 0 bit.
// DO floats high until the chip has taken its last address bit, so where the
// 0 comes tells the address width the chip takes, and with it the
// organisation its ORG pin chose (7 or 6, 9 or 8, 11 or 10 address bits, one
// width to each). A width that differs from the organisation chosen, or from
// every organisation of the chip chosen, refuses the command before the
// chip is touched: a write with the wrong width would land on other words.
// Writes are one word each, EWEN before and EWDS after, and after each
// chip select falls and rises again and the chip is polled until DO shows
// ready (high) and a READ is answered, for at most kWriteCycleTimeoutNs.
class CMicrowireChipAccess : public IChipAccess {
public:
    // `nChosenWordBits`: the organisation chosen (8 or 16), or 0 to take
    // the one the chip shows.
    CMicrowireChipAccess(IMicrowireMaster& master, const SChipType& chip, int nChosenWordBits,
                         IClock& clock);

    SAccessResult Recover() override;
    SAccessResult Read(int first, int n, const std::function<bool(int, uint8_t)>& take) override;
    // One word; 0 while the organisation is to come from the chip and no
    // Recover has seen it yet.
    int PageBytes() const override { return m_nWordBits / 8; }
    SAccessResult WritePage(int a, std::span<const uint8_t> bytes, bool bFirst) override;
    // Many words where the master pauses on its own: each then goes out
    // after the longest write cycle of the one before.
    int PagesAtOnce() const override;
    SAccessResult WritePages(int a, std::span<const uint8_t> bytes, int& nWritten) override;
    int WordBits() const override { return m_nWordBits; }
    std::string NoAnswerAdvice() const override { return m_master.NoAnswerAdvice(); }
    std::string FailureText() const override;

private:
    enum class EReady { Ready, TimedOut, Failed };
    int AddressBits() const { return MicrowireAddressBits(m_chip.geometry.nSize, m_nWordBits); }
    int WordBytes() const { return m_nWordBits / 8; }
    // Start bit, `opcode`, then `address` in the address field.
    CBitString Instruction(unsigned opcode, unsigned address) const;
    // EWEN, EWDS: opcode 00, the address field's top two bits saying which.
    CBitString Special(unsigned which) const;
    // WRITE of the word at chip address `a` from `bytes`, high byte first.
    CBitString WriteWord(int a, std::span<const uint8_t> bytes) const;
    bool Send(const CBitString& bits);
    // One look at a write cycle: DO read with chip select high and no start
    // bit, low while the cycle runs; then a READ, which a busy chip ignores
    // and a ready one answers with its dummy 0. The READ tells also once an
    // instruction the chip ignored has ended DO's showing of the cycle.
    CBitString Poll() const;
    bool PollShowsReady(const uint8_t* in) const;
    // False when the board failed.
    bool ReadReady(bool& bReady);
    EReady AwaitReady(uint64_t start);
    SAccessResult AwaitCycle(int a, uint64_t start);
    // The words of `bytes` from chip address `a` on, EWEN before and EWDS
    // after, each with the longest write cycle as its pause and DO read
    // after it; `nWritten` words from the first were taken.
    SAccessResult WriteWords(int a, std::span<const uint8_t> bytes, int& nWritten);
    // The organisation the chip shows by the address width it took: 8 or
    // 16, 0 where DO never floated high, -1 for a width no organisation of
    // this chip has.
    int ShownWordBits(int nWidth) const;
    std::string WidthText(int nWidth) const;

    IMicrowireMaster& m_master;
    const SChipType& m_chip;
    IClock& m_clock;
    const int m_nChosenWordBits;
    int m_nWordBits;
    // The pause after each word on a master that pauses: the longest write
    // cycle its datasheets give, longer once the chip has shown it needs it.
    unsigned m_nPauseUs;
    std::string m_strFailure;
};
