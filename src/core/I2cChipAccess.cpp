// SPDX-License-Identifier: MIT
#include "core/I2cChipAccess.h"
#include "core/Messages.h"

#include <algorithm>

// Supplies the default behaviour of a chip access and the I2C implementation of it. Reads and page
// writes are cut into pieces that suit both the master's limits and the chip's addressing, and
// each piece gets its own device and word address. After each written piece the chip is polled
// until it acknowledges again, and only then does the next one go out. Master results are turned
// into an access result whose text names the address byte that went unanswered; an empty result
// means success.
IChipAccess::~IChipAccess() = default;

int IChipAccess::PagesAtOnce() const {
    return 1;
}

// Writes page by page and stops at the first failure, when `nWritten` holds the number of pages
// completed before it. `bytes` must be a whole number of pages, since each step takes a full page
// from the span. Each page goes out with `bFirst` false.
SAccessResult IChipAccess::WritePages(int a, std::span<const uint8_t> bytes, int& nWritten) {
    const auto page = static_cast<size_t>(PageBytes());
    for (nWritten = 0; static_cast<size_t>(nWritten) * page < bytes.size(); ++nWritten) {
        const SAccessResult result =
            WritePage(a + nWritten * PageBytes(),
                      bytes.subspan(static_cast<size_t>(nWritten) * page, page), false);
        if (!result.Done()) {
            return result;
        }
    }
    return {};
}

int IChipAccess::WordBits() const {
    return 8;
}

SChipProtection IChipAccess::Protection() const {
    return {};
}

SAccessResult IChipAccess::SetProtection(uint8_t) {
    return {};
}

namespace {

SAccessResult Unanswered(const std::string& what) {
    return {EChipAccessStatus::Unanswered,
            "no EEPROM answered (no acknowledge after the " + what + ")"};
}

} // namespace

CI2cChipAccess::CI2cChipAccess(II2cMaster& master, const SChipType& chip, int nAddressPins,
                               IClock& clock, bool bAdvisePins)
    : m_chip(chip), m_master(master), m_nAddressPins(nAddressPins), m_clock(clock),
      m_bAdvisePins(bAdvisePins) {}

uint8_t CI2cChipAccess::DeviceAddress(int a) const {
    // The block number goes into the device address's low bits, beside the pins.
    return static_cast<uint8_t>(m_chip.geometry.DeviceAddress(m_nAddressPins, a));
}

// Two-byte addresses go high byte first: 0x1234 after the geometry's mapping becomes 0x12, 0x34.
// With one byte only the low eight bits are sent, and the block bits travel in the device address.
std::vector<uint8_t> CI2cChipAccess::WordAddress(int a) const {
    a = m_chip.geometry.WordAddress(a);
    if (m_chip.geometry.nAddressBytes == 2) {
        return {static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a & 0xFF)};
    }
    return {static_cast<uint8_t>(a & 0xFF)};
}

std::string CI2cChipAccess::NoAnswerAdvice() const {
    std::string advice = m_master.NoAnswerAdvice();
    if (!m_bAdvisePins) {
        return advice;
    }
    // The cable's wiring ties every pin to ground: this chip never answers so.
    for (int bit = 2; bit >= 0; --bit) {
        // Bit 0 of the mask is A0 on pin 1, so bit 2 gives A2 on pin 3.
        if (((m_chip.geometry.nTiedHighPins >> bit) & 1) != 0) {
            advice += " The " + std::string(m_chip.pszName) + " answers only with its pin A" +
                      std::to_string(bit) + " (pin " + std::to_string(bit + 1) +
                      ") wired to the chip's supply, not to ground.";
        }
    }
    return advice;
}

// The loop body runs before its condition is tested, so the chip is addressed even when `n` is 0.
// When `take` returns false the read ends early and still counts as success.
SAccessResult CI2cChipAccess::Read(int first, int n,
                                   const std::function<bool(int, uint8_t)>& take) {
    const SChipGeometry& chip = m_chip.geometry;
    const int limit = m_master.MaxReadBytes();
    // The block's bits travel in the device address, so a read in pieces
    // starts each piece in its own block; on a chip whose sequential read
    // wraps inside its block, even a read without a length limit does.
    const int block = chip.BlockBytes();
    const int end = first + n;
    bool bTaking = true;
    int a = first;
    do {
        // With 256-byte blocks and a limit of 32, reading 64 bytes from 0xF0 takes 16 bytes up to
        // the block's end, then 32 from 0x100 and 16 from 0x120.
        const int toBlockEnd = block - a % block;
        const int piece = limit == 0
                              ? (chip.bReadWrapsInBlock ? std::min(end - a, toBlockEnd) : end - a)
                              : std::min({end - a, limit, toBlockEnd});
        const uint8_t device = DeviceAddress(a);
        const std::vector<uint8_t> wordAddress = WordAddress(a);
        const EReadHeader header =
            m_master.ReadSequential(device, wordAddress, piece, [&](int i, uint8_t byte) {
                bTaking = take(a + i, byte);
                return bTaking;
            });
        switch (header) {
        case EReadHeader::DeviceUnanswered:
            return Unanswered("device address " + ByteText(device));
        case EReadHeader::AddressUnanswered:
            return Unanswered("word address " + ByteText(wordAddress.back()));
        case EReadHeader::ReadUnanswered:
            return Unanswered("read address " + ByteText(device | 1));
        case EReadHeader::Failed:
            return {EChipAccessStatus::Failed, {}};
        case EReadHeader::Answered:
            break;
        }
        a += piece;
    } while (bTaking && a < end);
    return {};
}

// The caller keeps the range within one page: pieces are cut by the master's limit alone, and a
// 24Cxx wraps to the page's start when a write runs past its end.
SAccessResult CI2cChipAccess::WritePage(int a, std::span<const uint8_t> bytes, bool) {
    std::vector<uint8_t> message;
    const int end = a + static_cast<int>(bytes.size());
    for (const int start = a; a < end;) {
        // Asked anew on each pass, because a master that answers `Shorter` has to offer a smaller
        // limit for the retry to get on.
        const int limit = m_master.MaxWriteBytes(m_chip.geometry.nAddressBytes);
        const int piece = limit == 0 ? end - a : std::min(end - a, limit);
        const uint8_t device = DeviceAddress(a);
        const std::vector<uint8_t> wordAddress = WordAddress(a);
        message = wordAddress;
        const std::span<const uint8_t> data = bytes.subspan(static_cast<size_t>(a - start));
        message.insert(message.end(), data.begin(), data.begin() + piece);
        switch (m_master.Write(device, message)) {
        case EI2cStatus::Done:
            break;
        case EI2cStatus::Shorter:
            // Continues the outer loop with `a` unchanged, so the same bytes are sent again in
            // smaller pieces and no write cycle is awaited.
            continue;
        case EI2cStatus::Unanswered:
            return Unanswered("device address " + ByteText(device));
        case EI2cStatus::Failed:
            return {EChipAccessStatus::Failed, {}};
        }
        // The chip acknowledges nothing while it programs, so a following piece sent at once would
        // go unanswered.
        switch (AwaitWriteCycle(device, wordAddress)) {
        case ECycle::Ended:
            break;
        case ECycle::TimedOut:
            return {EChipAccessStatus::TimedOut, "it never acknowledged again", a};
        case ECycle::Failed:
            return {EChipAccessStatus::Failed, {}};
        }
        a += piece;
    }
    return {};
}

CI2cChipAccess::ECycle CI2cChipAccess::AwaitWriteCycle(uint8_t device,
                                                       std::span<const uint8_t> wordAddress) {
    const uint64_t start = m_clock.NowNs();
    const uint64_t interval = m_master.PollIntervalNs();
    for (;;) {
        // Given up only after a poll that began past the time limit: a
        // program held up by the system between two polls is not the chip's fault.
        const bool bLate = m_clock.NowNs() - start >= kWriteCycleTimeoutNs;
        switch (m_master.Poll(device, wordAddress)) {
        case EI2cStatus::Done:
            return ECycle::Ended;
        case EI2cStatus::Failed:
            return ECycle::Failed;
        case EI2cStatus::Unanswered:
        // Neither answer shows the cycle to be over, so both lead to another poll until time runs
        // out.
        case EI2cStatus::Shorter:
            break;
        }
        if (bLate) {
            return ECycle::TimedOut;
        }
        // An interval of 0 polls again without a pause.
        if (interval != 0) {
            m_clock.Wait(interval);
        }
    }
}
