// SPDX-License-Identifier: MIT
#include "port/At24c08.h"

namespace {

// Models the chip as a state machine driven by bus events. Address picks the mode, the first byte
// written after it sets the address counter, and later bytes go to the page buffer, which Stop
// copies into the memory. The counter outlives the transaction, so a write of the word address
// alone sets where the next read begins.
constexpr uint8_t kDeviceCodeMask = 0xF8; // 1010 and A2
constexpr uint8_t kDeviceCode = 0xA0;     // A2 tied low
constexpr int kPageMask = CAt24c08::kPageBytes - 1;

} // namespace

CAt24c08::CAt24c08() {
    m_memory.fill(0xFF);
}

void CAt24c08::Start() {
    m_eMode = EMode::Standby;
    m_nPageFilled = 0;
}

void CAt24c08::Stop(uint64_t nowNs) {
    if (m_eMode == EMode::ReceivingData && m_nPageFilled != 0 && !m_bWriteProtect) {
        // The counter may have wrapped but has not left its page, so its upper bits still name the
        // page to program.
        const int base = m_nAddress & ~kPageMask;
        for (int i = 0; i < kPageBytes; ++i) {
            if (m_nPageFilled & (1u << i)) {
                m_memory[base + i] = m_page[i];
            }
        }
        m_nBusyUntilNs = nowNs + m_nWriteCycleNs;
    }
    m_eMode = EMode::Standby;
    m_nPageFilled = 0;
}

bool CAt24c08::Address(uint8_t value, uint64_t nowNs) {
    if (!m_bPresent || Busy(nowNs) || (value & kDeviceCodeMask) != kDeviceCode) {
        m_eMode = EMode::Standby;
        return false;
    }
    if (value & 1) {
        m_eMode = EMode::Sending;
    } else {
        m_nBlock = (value >> 1) & 3;
        m_eMode = EMode::AwaitingWordAddress;
    }
    return true;
}

bool CAt24c08::Write(uint8_t value) {
    switch (m_eMode) {
    case EMode::AwaitingWordAddress:
        // Block 2 and word address 0x15 give 0x215, byte 533.
        m_nAddress = m_nBlock << 8 | value;
        m_nPageFilled = 0;
        m_eMode = EMode::ReceivingData;
        return true;
    case EMode::ReceivingData: {
        const int offset = m_nAddress & kPageMask;
        m_page[offset] = value;
        // A seventeenth byte lands on the first one's slot and replaces it; its bit is already
        // set.
        m_nPageFilled |= 1u << offset;
        // Only the low four bits count up: a page write wraps within its page.
        m_nAddress = (m_nAddress & ~kPageMask) | ((offset + 1) & kPageMask);
        return true;
    }
    case EMode::Standby:
    case EMode::Sending:
        return false;
    }
    return false;
}

uint8_t CAt24c08::Read() {
    const uint8_t value = m_memory[m_nAddress];
    m_nAddress = (m_nAddress + 1) % kSize;
    return value;
}
