// SPDX-License-Identifier: MIT
#include "core/MicrowireChipAccess.h"
#include "core/Messages.h"

#include <algorithm>

namespace {

// The DO readings one look at the write cycle takes.
constexpr int kStatusBits = 8;
// The words one exchange carries on a master that pauses on its own.
constexpr int kWordsAtOnce = 32;
// A read goes in pieces of at most this many words, so a stop request and
// the progress bar are heard from between them.
constexpr int kReadPieceWords = 256;
// The longest pause a write takes after a word: the time limit of a write cycle.
constexpr unsigned kLongestPauseUs = kWriteCycleTimeoutNs / 1000;

} // namespace

CMicrowireChipAccess::CMicrowireChipAccess(IMicrowireMaster& master, const SChipType& chip,
                                           int nChosenWordBits, IClock& clock)
    : m_master(master), m_chip(chip), m_clock(clock), m_nChosenWordBits(nChosenWordBits),
      m_nWordBits(ChosenWordBits(chip, nChosenWordBits)),
      m_nPauseUs(static_cast<unsigned>(chip.geometry.nWriteCycleUs)) {}

std::string CMicrowireChipAccess::FailureText() const {
    return m_strFailure.empty() ? m_master.FailureText() : m_strFailure;
}

CBitString CMicrowireChipAccess::Instruction(unsigned opcode, unsigned address) const {
    CBitString bits;
    bits.AppendBit(true);
    bits.Append(opcode, 2);
    bits.Append(address, AddressBits());
    return bits;
}

CBitString CMicrowireChipAccess::Special(unsigned which) const {
    return Instruction(kMicrowireSpecial, which << (AddressBits() - 2));
}

CBitString CMicrowireChipAccess::WriteWord(int a, std::span<const uint8_t> bytes) const {
    CBitString bits = Instruction(kMicrowireWrite, static_cast<unsigned>(a / WordBytes()));
    bits.Append(WordBytes() == 2 ? static_cast<uint32_t>(bytes[0] << 8 | bytes[1]) : bytes[0],
                m_nWordBits);
    return bits;
}

bool CMicrowireChipAccess::Send(const CBitString& bits) {
    std::vector<uint8_t> in(bits.Bytes().size());
    m_strFailure.clear();
    return m_master.Transfer(bits.Bytes(), in, bits.Bits());
}

CBitString CMicrowireChipAccess::Poll() const {
    // Before the chip has shown its organisation, the READ carries the
    // longer address; a chip of the shorter one ignores the last bit.
    const int size = m_chip.geometry.nSize;
    CBitString bits;
    bits.Append(0, kStatusBits);
    bits.AppendBit(true);
    bits.Append(kMicrowireRead, 2);
    bits.Append(0, (m_nWordBits != 0 ? AddressBits() : MicrowireAddressBits(size, 8)) + 1);
    return bits;
}

bool CMicrowireChipAccess::PollShowsReady(const uint8_t* in) const {
    const int size = m_chip.geometry.nSize;
    const int dummy = kStatusBits + kMicrowireHeaderBits;
    if (!BitAt(in, kStatusBits - 1)) {
        return false;
    }
    if (m_nWordBits != 0) {
        return !BitAt(in, dummy + AddressBits());
    }
    // The dummy 0 where either organisation puts it: DO floats high until then.
    return !BitAt(in, dummy + MicrowireAddressBits(size, 16)) ||
           !BitAt(in, dummy + MicrowireAddressBits(size, 8));
}

bool CMicrowireChipAccess::ReadReady(bool& bReady) {
    const CBitString poll = Poll();
    std::vector<uint8_t> in(poll.Bytes().size());
    m_strFailure.clear();
    if (!m_master.Transfer(poll.Bytes(), in, poll.Bits())) {
        return false;
    }
    bReady = PollShowsReady(in.data());
    return true;
}

CMicrowireChipAccess::EReady CMicrowireChipAccess::AwaitReady(uint64_t start) {
    for (;;) {
        // As on the other buses: given up only after a look that began past the time limit.
        const bool bLate = m_clock.NowNs() - start >= kWriteCycleTimeoutNs;
        bool bReady = false;
        if (!ReadReady(bReady)) {
            return EReady::Failed;
        }
        if (bReady) {
            return EReady::Ready;
        }
        if (bLate) {
            return EReady::TimedOut;
        }
    }
}

SAccessResult CMicrowireChipAccess::AwaitCycle(int a, uint64_t start) {
    switch (AwaitReady(start)) {
    case EReady::Ready:
        return {};
    case EReady::TimedOut:
        return {EChipAccessStatus::TimedOut, "its DO stayed low, busy, after the word was written",
                a};
    case EReady::Failed:
        break;
    }
    return {EChipAccessStatus::Failed, {}};
}

std::string CMicrowireChipAccess::WidthText(int nWidth) const {
    static constexpr const char* kSizes[] = {"93C46", "93C56 or 93C66", "93C76 or 93C86"};
    const int row = nWidth / 2 - 3;
    if (nWidth < 6 || row > 2) {
        return "as no 93C46-93C86 does";
    }
    return std::string("as a ") + kSizes[row] + " with " + (nWidth % 2 == 1 ? "8" : "16") +
           "-bit words does";
}

bool ProbeMicrowireWidth(IMicrowireMaster& master, int& nWidth) {
    // The widest address (11 bits), its dummy 0, and a margin that shows a DO held low.
    CBitString probe;
    probe.AppendBit(true);
    probe.Append(kMicrowireRead, 2);
    probe.Append(0, kMicrowireProbeWidth);
    std::vector<uint8_t> in(probe.Bytes().size());
    if (!master.Transfer(probe.Bytes(), in, probe.Bits())) {
        return false;
    }
    // Bit 0 is DO before the start bit, which may still show a write cycle.
    int zero = 1;
    while (zero < probe.Bits() && BitAt(in.data(), zero)) {
        ++zero;
    }
    nWidth = zero - kMicrowireHeaderBits;
    return true;
}

int CMicrowireChipAccess::ShownWordBits(int nWidth) const {
    if (nWidth <= 0) {
        return 0;
    }
    const int size = m_chip.geometry.nSize;
    if (nWidth == MicrowireAddressBits(size, 8)) {
        return 8;
    }
    return nWidth == MicrowireAddressBits(size, 16) ? 16 : -1;
}

SAccessResult CMicrowireChipAccess::Recover() {
    // A write cycle an earlier command left running ends first; a DO that
    // never reads ready is the probe's to judge.
    if (AwaitReady(m_clock.NowNs()) == EReady::Failed) {
        return {EChipAccessStatus::Failed, {}};
    }
    int width = 0;
    m_strFailure.clear();
    if (!ProbeMicrowireWidth(m_master, width)) {
        return {EChipAccessStatus::Failed, {}};
    }
    const int shown = ShownWordBits(width);
    if (width >= kMicrowireProbeWidth) {
        return {EChipAccessStatus::Unanswered,
                "no Microwire EEPROM answered (its DO stayed high where a chip puts out the 0 "
                "bit that starts a READ's data)"};
    }
    const SChipGeometry& chip = m_chip.geometry;
    const int chosen = ChosenWordBits(m_chip, m_nChosenWordBits);
    const std::string takes = std::string("the ") + m_chip.pszName + " takes " +
                              std::to_string(MicrowireAddressBits(chip.nSize, 8)) +
                              " with 8-bit words or " +
                              std::to_string(MicrowireAddressBits(chip.nSize, 16)) + " with 16";
    if (shown < 0) {
        m_strFailure = "the chip took " + std::to_string(width) + " address bits, " +
                       WidthText(width) + ", where " + takes +
                       ". Choose the chip its print names, then try again";
        return {EChipAccessStatus::Failed, {}};
    }
    if (shown == 0) {
        if (chosen == 0) {
            m_strFailure = "Kestrin cannot see how the chip is organised: its DO read low from "
                           "the start bit on, where a chip leaves it floating high until the "
                           "address ends. Choose its organisation as its ORG pin (pin 6) is "
                           "wired: --org=8 (pin 6 low) or --org=16 (high or open) in "
                           "kestrin-cli, Organisation in the window's Chip menu";
            return {EChipAccessStatus::Failed, {}};
        }
        m_nWordBits = chosen;
        return {};
    }
    if (chosen != 0 && chosen != shown) {
        const std::string words = std::to_string(shown) + "-bit words (it took " +
                                  std::to_string(width) + " address bits, " + WidthText(width) +
                                  ")";
        m_strFailure = m_chip.bOrgPin
                           ? "the chip shows " + words + ", not the " + std::to_string(chosen) +
                                 "-bit words chosen: its ORG pin (pin 6) is wired " +
                                 (shown == 8 ? "low" : "high or left open") + ". Choose " +
                                 std::to_string(shown) +
                                 "-bit words (--org=" + std::to_string(shown) +
                                 ", or Organisation in the window's Chip menu), or wire the pin " +
                                 (shown == 8 ? "high" : "low") + ", then try again"
                           : "the chip shows " + words + ", yet the " + m_chip.pszName + " has " +
                                 std::to_string(chosen) +
                                 "-bit words only: it is another part. Choose the "
                                 "one its print names, then try again";
        return {EChipAccessStatus::Failed, {}};
    }
    m_nWordBits = shown;
    return {};
}

SAccessResult CMicrowireChipAccess::Read(int first, int n,
                                         const std::function<bool(int, uint8_t)>& take) {
    const int wordBytes = WordBytes();
    const int header = kMicrowireHeaderBits + AddressBits() + 1;
    const int limit = m_master.MaxTransferBits();
    // A part that reads one word per READ gets as many READs at once.
    const bool bWordReads = m_chip.geometry.bWordReads;
    const int wordsPerRead =
        bWordReads
            ? 1
            : std::min(kReadPieceWords,
                       limit == 0 ? kReadPieceWords : std::max(1, (limit - header) / m_nWordBits));
    const int readsAtOnce = bWordReads ? kWordsAtOnce : 1;
    const int end = first + n;
    for (int word = first / wordBytes, endWord = (end + wordBytes - 1) / wordBytes;
         word < endWord;) {
        std::vector<CBitString> outs;
        std::vector<std::vector<uint8_t>> ins;
        std::vector<SMicrowireCommand> commands;
        std::vector<int> starts;
        for (int r = 0; r < readsAtOnce && word < endWord; ++r) {
            const int words = std::min(wordsPerRead, endWord - word);
            CBitString& out =
                outs.emplace_back(Instruction(kMicrowireRead, static_cast<unsigned>(word)));
            out.Append(0, 1 + words * m_nWordBits);
            starts.push_back(word);
            word += words;
        }
        ins.reserve(outs.size());
        for (const CBitString& out : outs) {
            std::vector<uint8_t>& in = ins.emplace_back(out.Bytes().size());
            commands.push_back({out.Bytes(), in, out.Bits()});
        }
        m_strFailure.clear();
        if (!m_master.TransferAll(commands)) {
            return {EChipAccessStatus::Failed, {}};
        }
        for (size_t c = 0; c < commands.size(); ++c) {
            const uint8_t* in = ins[c].data();
            if (BitAt(in, header - 1)) {
                m_strFailure = "the chip stopped answering: its DO read high where it puts out "
                               "the 0 bit before a READ's data. Check its contacts and supply, "
                               "then try again";
                return {EChipAccessStatus::Failed, {}};
            }
            const int words = (commands[c].nBits - header) / m_nWordBits;
            for (int w = 0; w < words; ++w) {
                const uint32_t value = BitsAt(in, header + w * m_nWordBits, m_nWordBits);
                for (int b = 0; b < wordBytes; ++b) {
                    const int a = (starts[c] + w) * wordBytes + b;
                    const auto byte = static_cast<uint8_t>(value >> (8 * (wordBytes - 1 - b)));
                    if (a >= first && a < end && !take(a, byte)) {
                        return {};
                    }
                }
            }
        }
    }
    return {};
}

SAccessResult CMicrowireChipAccess::WritePage(int a, std::span<const uint8_t> bytes, bool) {
    int written = 0;
    return WriteWords(a, bytes, written);
}

int CMicrowireChipAccess::PagesAtOnce() const {
    return m_master.Pauses() ? kWordsAtOnce : 1;
}

SAccessResult CMicrowireChipAccess::WritePages(int a, std::span<const uint8_t> bytes,
                                               int& nWritten) {
    return WriteWords(a, bytes, nWritten);
}

SAccessResult CMicrowireChipAccess::WriteWords(int a, std::span<const uint8_t> bytes,
                                               int& nWritten) {
    const int wordBytes = WordBytes();
    const int words = static_cast<int>(bytes.size()) / wordBytes;
    const CBitString enable = Special(kMicrowireEwen);
    const CBitString disable = Special(kMicrowireEwds);
    const CBitString poll = Poll();
    nWritten = 0;
    while (nWritten < words) {
        // EWEN, each word with its write cycle and a poll after it, EWDS. A
        // chip still busy when the next instruction comes ignores it: the
        // words after the first poll that shows it busy go again, with their
        // own EWEN, once the cycle is over.
        const int count = words - nWritten;
        std::vector<CBitString> writes;
        for (int i = 0; i < count; ++i) {
            const int at = (nWritten + i) * wordBytes;
            writes.push_back(WriteWord(a + at, bytes.subspan(static_cast<size_t>(at))));
        }
        std::vector<std::vector<uint8_t>> answers(static_cast<size_t>(count) * 2 + 2);
        std::vector<SMicrowireCommand> commands;
        answers.front().resize(enable.Bytes().size());
        commands.push_back({enable.Bytes(), answers.front(), enable.Bits()});
        for (int i = 0; i < count; ++i) {
            const CBitString& write = writes[static_cast<size_t>(i)];
            std::vector<uint8_t>& written = answers[static_cast<size_t>(i) * 2 + 1];
            std::vector<uint8_t>& status = answers[static_cast<size_t>(i) * 2 + 2];
            written.resize(write.Bytes().size());
            status.resize(poll.Bytes().size());
            commands.push_back({write.Bytes(), written, write.Bits(), m_nPauseUs});
            commands.push_back({poll.Bytes(), status, poll.Bits()});
        }
        answers.back().resize(disable.Bytes().size());
        commands.push_back({disable.Bytes(), answers.back(), disable.Bits()});
        m_strFailure.clear();
        if (!m_master.TransferAll(commands)) {
            return {EChipAccessStatus::Failed, {}};
        }
        int done = 0;
        bool bBusy = false;
        while (done < count && !bBusy) {
            bBusy = !PollShowsReady(answers[static_cast<size_t>(done) * 2 + 2].data());
            ++done;
        }
        nWritten += done;
        if (bBusy) {
            // The word whose write cycle is still running: the last one
            // taken. Its time limit runs from the answer: the words after
            // it, ignored, took their pauses on the board before it came.
            const int busy = a + (nWritten - 1) * wordBytes;
            const uint64_t waited = m_clock.NowNs();
            if (const SAccessResult cycle = AwaitCycle(busy, waited); !cycle.Done()) {
                // Writes disabled again should the chip still end its cycle.
                if (cycle.eStatus == EChipAccessStatus::TimedOut) {
                    Send(disable);
                }
                return cycle;
            }
            // A chip slower than its datasheet: the pauses from here on take
            // as long as this one's cycle did, whole milliseconds, so its
            // words go 32 an exchange again.
            const uint64_t longerUs = (m_clock.NowNs() - waited) / 1000;
            m_nPauseUs =
                std::min(kLongestPauseUs,
                         (m_nPauseUs + static_cast<unsigned>(longerUs) + 999) / 1000 * 1000);
            // The EWDS came while the chip was busy, and went unheard.
            if (nWritten == words && !Send(disable)) {
                return {EChipAccessStatus::Failed, {}};
            }
        }
    }
    return {};
}
