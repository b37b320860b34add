// SPDX-License-Identifier: MIT
#include "core/SwappedAccess.h"

#include <utility>
#include <vector>

namespace {

// `bytes` with the two bytes of each word swapped.
std::vector<uint8_t> Swapped(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> swapped(bytes.begin(), bytes.end());
    // Pairs count from the start of `bytes`, so they match the chip's words only when `bytes`
    // starts at an even address. An odd last byte stays where it is.
    for (size_t i = 0; i + 1 < swapped.size(); i += 2) {
        std::swap(swapped[i], swapped[i + 1]);
    }
    return swapped;
}

} // namespace

SAccessResult CSwappedAccess::Recover() {
    // Cleared first, so that FailureText doesn't repeat an earlier refusal.
    m_bEightBitWords = false;
    SAccessResult result = m_pChip->Recover();
    if (result.Done() && m_pChip->WordBits() != 16) {
        m_bEightBitWords = true;
        return {EChipAccessStatus::Failed, {}};
    }
    return result;
}

std::string CSwappedAccess::FailureText() const {
    if (m_bEightBitWords) {
        return "the chip shows 8-bit words, which have one byte each, so there are no bytes to "
               "swap: turn byte swapping off (leave out --swap-bytes; in the window, uncheck Swap "
               "Bytes of 16-bit Words in the Chip menu), then try again";
    }
    return m_pChip->FailureText();
}

SAccessResult CSwappedAccess::Read(int first, int n,
                                   const std::function<bool(int, uint8_t)>& take) {
    // Whole words, so that each byte's partner is at hand; handed on in the
    // image's order, each address once.
    const int from = first & ~1;
    const int end = first + n;
    bool bHigh = true;
    uint8_t high = 0;
    // Reading 2 bytes from 3 asks the chip for 2 to 5: `take` gets address 3 with chip byte 2,
    // then 4 with chip byte 5. The pairing needs the bytes in rising order.
    return m_pChip->Read(from, ((end + 1) & ~1) - from, [&](int a, uint8_t byte) {
        if (bHigh) {
            high = byte;
            bHigh = false;
            return true;
        }
        bHigh = true;
        const int low = a - 1;
        if (low >= first && low < end && !take(low, byte)) {
            return false;
        }
        // A byte outside the range asked for counts as taken, so the read goes on.
        return a < first || a >= end || take(a, high);
    });
}

SAccessResult CSwappedAccess::WritePage(int a, std::span<const uint8_t> bytes, bool bFirst) {
    // The swapped copy lives until the call returns; the address stays, as swapping moves no byte
    // out of its word.
    return m_pChip->WritePage(a, Swapped(bytes), bFirst);
}

SAccessResult CSwappedAccess::WritePages(int a, std::span<const uint8_t> bytes, int& nWritten) {
    return m_pChip->WritePages(a, Swapped(bytes), nWritten);
}
