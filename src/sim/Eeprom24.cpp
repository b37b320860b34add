// SPDX-License-Identifier: MIT
#include "sim/Eeprom24.h"

#include <algorithm>

namespace {

constexpr uint8_t kDeviceCodeMask = 0xF0;
constexpr uint8_t kDeviceCode = 0xA0; // 1010

} // namespace

CEeprom24::CEeprom24(const SChipGeometry& geometry, int addressPins)
    : m_geometry(geometry), m_nPinMask(7 & ~(geometry.nBlockMask | geometry.nIgnoredBits)),
      m_memory(static_cast<size_t>(geometry.nSize), 0xFF),
      m_page(static_cast<size_t>(geometry.nPageBytes)),
      m_pageFilled(static_cast<size_t>(geometry.nPageBytes)) {
    // A bit with no pin behind it reads as 0, whatever the wiring was meant to be.
    m_nPins = addressPins & m_nPinMask & ~geometry.nZeroBits;
}

void CEeprom24::Start() {
    m_eMode = EMode::Standby;
    std::fill(m_pageFilled.begin(), m_pageFilled.end(), false);
}

void CEeprom24::Stop(uint64_t nowNs) {
    const bool bData =
        std::find(m_pageFilled.begin(), m_pageFilled.end(), true) != m_pageFilled.end();
    const int base = m_nAddress - m_nAddress % m_geometry.nPageBytes;
    // The factory's bytes take no write: a page there has nothing to program.
    if (m_eMode == EMode::ReceivingData && bData && !m_bWriteProtect &&
        base < m_geometry.WritableBytes()) {
        for (int i = 0; i < m_geometry.nPageBytes; ++i) {
            if (m_pageFilled[i]) {
                m_memory[base + i] = m_page[i];
            }
        }
        m_nBusyUntilNs = nowNs + m_nWriteCycleNs;
    }
    Start();
}

bool CEeprom24::Address(uint8_t value, uint64_t nowNs) {
    const int aBits = (value >> 1) & 7;
    if (!m_bPresent || Busy(nowNs) || (value & kDeviceCodeMask) != kDeviceCode ||
        (aBits & m_nPinMask) != (m_nPins & m_nPinMask)) {
        m_eMode = EMode::Standby;
        return false;
    }
    if (value & 1) {
        m_eMode = EMode::Sending;
    } else {
        m_nBlock = BlockOf(aBits);
        m_nHigh = 0;
        m_eMode =
            m_geometry.nAddressBytes == 2 ? EMode::AwaitingHighAddress : EMode::AwaitingLowAddress;
    }
    return true;
}

int CEeprom24::BlockOf(int aBits) const {
    int block = 0;
    for (int bit = 4; bit >= 1; bit >>= 1) {
        if ((m_geometry.nBlockMask & bit) != 0) {
            block = block << 1 | ((aBits & bit) != 0 ? 1 : 0);
        }
    }
    return block;
}

bool CEeprom24::Write(uint8_t value) {
    switch (m_eMode) {
    case EMode::AwaitingHighAddress:
        m_nHigh = value;
        m_eMode = EMode::AwaitingLowAddress;
        return true;
    case EMode::AwaitingLowAddress:
        // Word-address bits above the block's size are don't-care.
        m_nAddress =
            m_nBlock * m_geometry.BlockBytes() + (m_nHigh << 8 | value) % m_geometry.BlockBytes();
        std::fill(m_pageFilled.begin(), m_pageFilled.end(), false);
        m_eMode = EMode::ReceivingData;
        return true;
    case EMode::ReceivingData: {
        const int offset = m_nAddress % m_geometry.nPageBytes;
        m_page[offset] = value;
        m_pageFilled[offset] = true;
        // Only the address bits within the page count up: a page write wraps within its page.
        m_nAddress += (offset + 1) % m_geometry.nPageBytes - offset;
        return true;
    }
    case EMode::Standby:
    case EMode::Sending:
        return false;
    }
    return false;
}

uint8_t CEeprom24::Read() {
    const uint8_t value = m_memory[m_nAddress];
    if (m_geometry.bReadWrapsInBlock) {
        const int block = m_geometry.BlockBytes();
        m_nAddress = m_nAddress - m_nAddress % block + (m_nAddress + 1) % block;
    } else {
        m_nAddress = (m_nAddress + 1) % m_geometry.nSize;
    }
    return value;
}
