// SPDX-License-Identifier: MIT
#include "sim/Eeprom25.h"

#include <algorithm>
#include <utility>

// Simulates an SPI EEPROM one chip-select frame at a time. Select opens the frame, the first byte
// given to Exchange decides what the later ones mean, and Deselect carries out latch changes,
// status writes and page writes. A status or page write therefore needs an earlier frame of its
// own that set the write-enable latch. No timer runs: the end of a write cycle is noticed from the
// time passed in by a later call.
CEeprom25::CEeprom25(const SChipGeometry& geometry)
    : m_geometry(geometry), m_memory(static_cast<size_t>(geometry.nSize), 0xFF),
      m_page(static_cast<size_t>(geometry.nPageBytes)),
      m_pageFilled(static_cast<size_t>(geometry.nPageBytes)) {}

int CEeprom25::ProtectedFrom() const {
    return SpiProtectedFrom(m_geometry.nSize, m_nStatus);
}

// Also settles a finished write cycle: a nonzero m_nBusyUntilNs that has passed means the latch is
// still to be cleared, which happens once, on the first call afterwards.
uint8_t CEeprom25::StatusAt(uint64_t nowNs) {
    if (Busy(nowNs)) {
        return m_bOnesWhenBusy ? 0xFF : m_nStatus | kSpiStatusWel | kSpiStatusWip;
    }
    // The write-enable latch clears itself once a write cycle has ended.
    if (m_nBusyUntilNs != 0) {
        m_bWel = false;
        m_nBusyUntilNs = 0;
    }
    return static_cast<uint8_t>(m_nStatus | (m_bWel ? kSpiStatusWel : 0));
}

void CEeprom25::Select(uint64_t) {
    // m_nInstruction keeps its old value until a byte arrives. The Instruction state and the
    // cleared flags stop Deselect from repeating the last command after a frame without bytes.
    m_eFrame = EFrame::Instruction;
    m_bNewStatus = false;
    std::fill(m_pageFilled.begin(), m_pageFilled.end(), false);
}

uint8_t CEeprom25::Exchange(uint8_t in, uint64_t nowNs) {
    if (!m_bPresent) {
        return m_nFloating;
    }
    // One address byte on a 512-byte chip: A8 is bit 3 of READ and WRITE.
    const bool bA8 = m_geometry.nAddressBytes == 1 && m_geometry.nSize > 256;
    switch (m_eFrame) {
    case EFrame::Instruction: {
        m_nInstruction = in;
        const uint8_t opcode = bA8 ? static_cast<uint8_t>(in & ~0x08) : in;
        if (Busy(nowNs) && in != kSpiRdsr) {
            m_eFrame = EFrame::Ignored;
        } else if (in == kSpiRdsr) {
            m_eFrame = EFrame::Status;
        } else if (in == kSpiWrsr) {
            m_eFrame = EFrame::Wrsr;
        } else if (opcode == kSpiRead || opcode == kSpiWrite) {
            m_eFrame = EFrame::Address;
            m_nAddressBytesLeft = m_geometry.nAddressBytes;
            // Starting with A8 lets the address byte shift it into place: READ with bit 3 set,
            // then 0x20, gives 0x120.
            m_nAddress = bA8 ? (in >> 3 & 1) : 0;
        } else {
            // WREN and WRDI act when chip select rises; anything else is ignored.
            m_eFrame = EFrame::Ignored;
        }
        return m_nFloating;
    }
    case EFrame::Status:
        return StatusAt(nowNs);
    case EFrame::Wrsr:
        // Only the first data byte counts; the frame then ignores the rest.
        m_nNewStatus = in;
        m_bNewStatus = true;
        m_eFrame = EFrame::Ignored;
        return m_nFloating;
    case EFrame::Address:
        // Masking drops address bits beyond the chip, and relies on nSize being a power of two.
        m_nAddress = (m_nAddress << 8 | in) & (m_geometry.nSize - 1);
        if (--m_nAddressBytesLeft == 0) {
            const uint8_t opcode =
                bA8 ? static_cast<uint8_t>(m_nInstruction & ~0x08) : m_nInstruction;
            m_eFrame = opcode == kSpiRead ? EFrame::Read : EFrame::Write;
        }
        return m_nFloating;
    case EFrame::Read: {
        const uint8_t byte = m_memory[static_cast<size_t>(m_nAddress)];
        m_nAddress = (m_nAddress + 1) % m_geometry.nSize;
        return byte;
    }
    case EFrame::Write: {
        const int page = m_geometry.nPageBytes;
        const auto offset = static_cast<size_t>(m_nAddress % page);
        m_page[offset] = in;
        m_pageFilled[offset] = true;
        // Wraps within the page: with 32-byte pages, 0x3F is followed by 0x20.
        m_nAddress = m_nAddress - m_nAddress % page + (m_nAddress + 1) % page;
        return m_nFloating;
    }
    case EFrame::Ignored:
        break;
    }
    return m_nFloating;
}

void CEeprom25::Deselect(uint64_t nowNs) {
    const EFrame frame = std::exchange(m_eFrame, EFrame::Ignored);
    if (!m_bPresent || Busy(nowNs)) {
        return;
    }
    // Called for its side effect: a host that never polled the status would otherwise still find
    // the latch set from the previous write.
    StatusAt(nowNs);
    if (m_nInstruction == kSpiWren && frame == EFrame::Ignored) {
        // A negative count honours every WREN; otherwise it runs down. From 2, two WRENs set the
        // latch and the third leaves it clear.
        m_bWel = m_nWrensKept < 0 || (m_nWrensKept > 0 && m_nWrensKept-- > 0);
    } else if (m_nInstruction == kSpiWrdi && frame == EFrame::Ignored) {
        m_bWel = false;
    } else if (m_nInstruction == kSpiWrsr && m_bNewStatus && m_bWel) {
        // The WPEN bit already stored decides, not the one arriving, so a write that first sets
        // WPEN is taken even with WP low.
        if ((m_nStatus & kSpiStatusWpen) == 0 || !m_bWpLow) {
            SetLastingStatus(m_nNewStatus);
        }
        m_nBusyUntilNs = nowNs + m_nWriteCycleNs;
    } else if (frame == EFrame::Write && m_bWel &&
               std::find(m_pageFilled.begin(), m_pageFilled.end(), true) != m_pageFilled.end()) {
        const int page = m_geometry.nPageBytes;
        // The whole page must lie below the protected area: with 32-byte pages and protection from
        // 0x80, the page at 0x60 is written and the one at 0x80 is not.
        const int start = m_nAddress - m_nAddress % page;
        // A write into a protected block is ignored, and starts no write cycle.
        if (start + page > ProtectedFrom()) {
            return;
        }
        for (int i = 0; i < page; ++i) {
            if (m_pageFilled[static_cast<size_t>(i)]) {
                m_memory[static_cast<size_t>(start + i)] = m_page[static_cast<size_t>(i)];
            }
        }
        m_nBusyUntilNs = nowNs + m_nWriteCycleNs;
    }
}
