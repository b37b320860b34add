// SPDX-License-Identifier: MIT
#include "core/SpiChipAccess.h"
#include "bus/SpiEeprom.h"
#include "core/Messages.h"

#include <algorithm>

namespace {

// A read without the master's own limit goes in pieces this long, so a stop
// request and the progress bar are heard from between them.
constexpr int kReadPieceBytes = 4096;
// The pages one exchange carries on a master that pauses on its own.
constexpr int kPagesAtOnce = 32;

} // namespace

CSpiChipAccess::CSpiChipAccess(ISpiMaster& master, const SChipType& chip, IClock& clock)
    : m_master(master), m_chip(chip), m_clock(clock) {}

std::string CSpiChipAccess::FailureText() const {
    return m_strFailure.empty() ? m_master.FailureText() : m_strFailure;
}

bool CSpiChipAccess::Command(std::span<const uint8_t> out, std::span<uint8_t> in) {
    m_strFailure.clear();
    return m_master.Transfer(out, in);
}

bool CSpiChipAccess::Command(std::vector<uint8_t> out) {
    std::vector<uint8_t> in(out.size());
    return Command(out, in);
}

bool CSpiChipAccess::ReadStatus(uint8_t& status) {
    const uint8_t out[2] = {kSpiRdsr, 0xFF};
    uint8_t in[2] = {};
    if (!Command(out, in)) {
        return false;
    }
    status = in[1];
    return true;
}

CSpiChipAccess::EReady CSpiChipAccess::AwaitReady(uint8_t& status) {
    return AwaitReady(status, m_clock.NowNs());
}

CSpiChipAccess::EReady CSpiChipAccess::AwaitReady(uint8_t& status, uint64_t start) {
    for (;;) {
        // As on I2C: given up only after a read that began past the time limit.
        const bool bLate = m_clock.NowNs() - start >= kWriteCycleTimeoutNs;
        if (!ReadStatus(status)) {
            return EReady::Failed;
        }
        if ((status & kSpiStatusWip) == 0) {
            return EReady::Ready;
        }
        if (bLate) {
            return EReady::TimedOut;
        }
    }
}

SAccessResult CSpiChipAccess::AwaitCycle(int a, uint8_t& status, uint64_t start) {
    switch (AwaitReady(status, start)) {
    case EReady::Ready:
        return {};
    case EReady::TimedOut:
        return {EChipAccessStatus::TimedOut,
                "its status register kept its write-in-progress bit set", a};
    case EReady::Failed:
        break;
    }
    return {EChipAccessStatus::Failed, {}};
}

std::vector<uint8_t> CSpiChipAccess::Header(uint8_t opcode, int a) const {
    const SChipGeometry& chip = m_chip.geometry;
    // One address byte on a chip of more than 256 bytes: A8 rides in bit 3.
    if (chip.nAddressBytes == 1 && chip.nSize > 256) {
        opcode = static_cast<uint8_t>(opcode | (a >> 8 & 1) << 3);
    }
    std::vector<uint8_t> header{opcode};
    for (int shift = 8 * (chip.nAddressBytes - 1); shift >= 0; shift -= 8) {
        header.push_back(static_cast<uint8_t>(a >> shift & 0xFF));
    }
    return header;
}

SChipProtection CSpiChipAccess::ProtectionOf(uint8_t status) const {
    return {true, static_cast<uint8_t>(status & (kSpiStatusBp | kSpiStatusWpen)),
            SpiProtectedFrom(m_chip.geometry.nSize, status)};
}

SAccessResult CSpiChipAccess::Recover() {
    uint8_t status = 0;
    // A write cycle an earlier command left running ends first.
    const EReady ready = AwaitReady(status);
    if (ready == EReady::Failed) {
        return {EChipAccessStatus::Failed, {}};
    }
    uint8_t enabled = status;
    uint8_t disabled = status;
    if (ready == EReady::Ready) {
        if (!Command({kSpiWren}) || !ReadStatus(enabled) || !Command({kSpiWrdi}) ||
            !ReadStatus(disabled)) {
            return {EChipAccessStatus::Failed, {}};
        }
    }
    if (ready == EReady::TimedOut || enabled == 0xFF || (enabled & kSpiStatusWel) == 0 ||
        (disabled & kSpiStatusWel) != 0) {
        return {EChipAccessStatus::Unanswered,
                "no SPI EEPROM answered (its status register read " +
                    (enabled == disabled
                         ? ByteText(enabled) + " whatever was asked of it"
                         : ByteText(enabled) + " after WREN and " + ByteText(disabled) +
                               " after WRDI, where a chip shows its "
                               "write-enable latch, bit 1, set and then clear") +
                    ")"};
    }
    m_protection = ProtectionOf(disabled);
    return {};
}

SAccessResult CSpiChipAccess::Read(int first, int n,
                                   const std::function<bool(int, uint8_t)>& take) {
    const int header = 1 + m_chip.geometry.nAddressBytes;
    const int limit = m_master.MaxTransferBytes();
    const int pieceBytes = limit == 0 ? kReadPieceBytes : std::max(1, limit - header);
    for (int a = first, end = first + n; a < end;) {
        const int piece = std::min(end - a, pieceBytes);
        std::vector<uint8_t> out = Header(kSpiRead, a);
        out.resize(static_cast<size_t>(header + piece), 0xFF);
        std::vector<uint8_t> in(out.size());
        if (!Command(out, in)) {
            return {EChipAccessStatus::Failed, {}};
        }
        for (int i = 0; i < piece; ++i) {
            if (!take(a + i, in[static_cast<size_t>(header + i)])) {
                return {};
            }
        }
        a += piece;
    }
    return {};
}

bool CSpiChipAccess::EnableWrite(const std::string& what) {
    uint8_t status = 0;
    if (!Command({kSpiWren}) || !ReadStatus(status)) {
        return false;
    }
    return WriteEnabled(what, status);
}

std::string CSpiChipAccess::ForPage(int a) const {
    return "for the page at " + ChipAddressText(a, m_chip.geometry.nSize);
}

bool CSpiChipAccess::WriteEnabled(const std::string& what, uint8_t status) {
    if (status == 0xFF || (status & kSpiStatusWel) == 0 || (status & kSpiStatusWip) != 0) {
        m_strFailure = "the chip did not take the write enable (WREN) " + what +
                       ": its status register read " + ByteText(status) +
                       ", not the write-enable latch (bit 1) set with no write in progress "
                       "(bit 0). Check the chip's WP pin and supply, then write again";
        return false;
    }
    return true;
}

SAccessResult CSpiChipAccess::WritePage(int a, std::span<const uint8_t> bytes, bool) {
    const int header = 1 + m_chip.geometry.nAddressBytes;
    const int limit = m_master.MaxTransferBytes();
    const int end = a + static_cast<int>(bytes.size());
    for (const int start = a; a < end;) {
        const int piece = limit == 0 ? end - a : std::min(end - a, std::max(1, limit - header));
        std::vector<uint8_t> write = Header(kSpiWrite, a);
        const std::span<const uint8_t> data = bytes.subspan(static_cast<size_t>(a - start));
        write.insert(write.end(), data.begin(), data.begin() + piece);
        // WREN, the status register showing it taken, the page (its write
        // cycle starts as chip select rises), and a first look at the status
        // register after the longest write cycle, all at once where the
        // board can: a page ignored for want of WREN wrote nothing.
        const uint8_t wren[1] = {kSpiWren};
        const uint8_t rdsr[2] = {kSpiRdsr, 0xFF};
        uint8_t ignored[1] = {};
        uint8_t enabled[2] = {};
        std::vector<uint8_t> written(write.size());
        uint8_t polled[2] = {};
        const SSpiCommand commands[] = {
            {wren, ignored}, {rdsr, enabled}, {write, written, WriteCycleUs()}, {rdsr, polled}};
        const uint64_t begun = m_clock.NowNs();
        m_strFailure.clear();
        if (!m_master.TransferAll(commands)) {
            return {EChipAccessStatus::Failed, {}};
        }
        if (!WriteEnabled(ForPage(a), enabled[1])) {
            return {EChipAccessStatus::Failed, {}};
        }
        uint8_t status = polled[1];
        if ((status & kSpiStatusWip) != 0) {
            if (const SAccessResult cycle = AwaitCycle(a, status, begun); !cycle.Done()) {
                return cycle;
            }
        }
        a += piece;
    }
    return {};
}

unsigned CSpiChipAccess::WriteCycleUs() const {
    return static_cast<unsigned>(m_chip.geometry.nWriteCycleUs);
}

int CSpiChipAccess::PagesAtOnce() const {
    const int limit = m_master.MaxTransferBytes();
    const bool bPageFits = limit == 0 || 1 + m_chip.geometry.nAddressBytes + PageBytes() <= limit;
    return m_master.Pauses() && bPageFits ? kPagesAtOnce : 1;
}

SAccessResult CSpiChipAccess::WritePages(int a, std::span<const uint8_t> bytes, int& nWritten) {
    const int pageBytes = PageBytes();
    const int pages = static_cast<int>(bytes.size()) / pageBytes;
    const uint8_t wren[1] = {kSpiWren};
    const uint8_t rdsr[2] = {kSpiRdsr, 0xFF};
    nWritten = 0;
    while (nWritten < pages) {
        // Per page WREN, the status register, the page and the pause for its
        // write cycle; the status register again at the end. A chip still
        // busy with the page before shows it in that status register, and
        // has ignored both WREN and the page: they go again once it is done.
        const int count = pages - nWritten;
        std::vector<std::vector<uint8_t>> writes;
        std::vector<std::vector<uint8_t>> answers(static_cast<size_t>(count) * 3 + 1);
        std::vector<SSpiCommand> commands;
        for (int i = 0; i < count; ++i) {
            const int page = a + (nWritten + i) * pageBytes;
            std::vector<uint8_t>& write = writes.emplace_back(Header(kSpiWrite, page));
            const auto data = bytes.subspan(static_cast<size_t>((nWritten + i) * pageBytes),
                                            static_cast<size_t>(pageBytes));
            write.insert(write.end(), data.begin(), data.end());
        }
        for (int i = 0; i < count; ++i) {
            std::vector<uint8_t>* answer = &answers[static_cast<size_t>(i) * 3];
            answer[0].resize(1);
            answer[1].resize(2);
            answer[2].resize(writes[static_cast<size_t>(i)].size());
            commands.push_back({wren, answer[0]});
            commands.push_back({rdsr, answer[1]});
            commands.push_back({writes[static_cast<size_t>(i)], answer[2], WriteCycleUs()});
        }
        answers.back().resize(2);
        commands.push_back({rdsr, answers.back()});
        m_strFailure.clear();
        if (!m_master.TransferAll(commands)) {
            return {EChipAccessStatus::Failed, {}};
        }
        int done = 0;
        for (; done < count; ++done) {
            const uint8_t enabled = answers[static_cast<size_t>(done) * 3 + 1][1];
            // The page before was still in its write cycle at this WREN
            // (which also ends as the status register is read): this page
            // and those after go again. Only the first page of a batch,
            // which follows an idle chip, shows a WREN truly lost.
            if (done > 0 && ((enabled & kSpiStatusWip) != 0 || (enabled & kSpiStatusWel) == 0)) {
                break;
            }
            if (!WriteEnabled(ForPage(a + (nWritten + done) * pageBytes), enabled)) {
                nWritten += done;
                return {EChipAccessStatus::Failed, {}};
            }
        }
        nWritten += done;
        uint8_t status = done == count ? answers.back()[1] : kSpiStatusWip;
        if ((status & kSpiStatusWip) != 0) {
            // The page whose write cycle is still running: the last one taken.
            const int busy = a + std::max(nWritten - 1, 0) * pageBytes;
            if (const SAccessResult cycle = AwaitCycle(busy, status, m_clock.NowNs());
                !cycle.Done()) {
                return cycle;
            }
        }
    }
    return {};
}

SAccessResult CSpiChipAccess::SetProtection(uint8_t nStatus) {
    uint8_t status = 0;
    if (!EnableWrite("for its status register")) {
        return {EChipAccessStatus::Failed, {}};
    }
    // Sent, the status may have changed whatever comes back.
    if (!Command({kSpiWrsr, nStatus})) {
        m_protection = {};
        return {EChipAccessStatus::Failed, {}};
    }
    if (const SAccessResult cycle = AwaitCycle(0, status, m_clock.NowNs()); !cycle.Done()) {
        m_protection = {};
        if (cycle.eStatus == EChipAccessStatus::TimedOut) {
            m_strFailure = "its status register kept its write-in-progress bit set for 25 ms "
                           "after the status was written";
        }
        return {EChipAccessStatus::Failed, {}};
    }
    m_protection = ProtectionOf(status);
    if ((status & (kSpiStatusBp | kSpiStatusWpen)) != (nStatus & (kSpiStatusBp | kSpiStatusWpen))) {
        m_strFailure = "its status register kept " + BlockProtectBitsText(status) + " where " +
                       BlockProtectBitsText(nStatus) + " was written" +
                       ((status & kSpiStatusWpen) != 0
                            ? ": its WPEN bit is set and its WP pin (pin 3) is low, which locks "
                              "the status register. Wire WP to the chip's supply"
                            : "");
        return {EChipAccessStatus::Failed, {}};
    }
    return {};
}
