// SPDX-License-Identifier: MIT
#include "core/ChipProgrammer.h"
#include "core/Messages.h"
#include "core/ProgressPacer.h"

#include <algorithm>

namespace {

// Lengths never reach past the image, whatever a caller set them to.
int ClampToImage(int n) {
    return std::min(n, kImageSize);
}

} // namespace

std::string CChipProgrammer::SendReadHeader() {
    m_bus.BusReset();
    m_bus.Start();
    const int ackDevice = m_bus.SendByte(0xA0);
    const int ackWord = m_bus.SendByte(0x00);
    m_bus.Start();
    // A port that cannot switch its data lines to input reads back its own
    // latch; 0xA1 ends in a 1, so only this flag shows that.
    const int ackRead = m_bus.SendByte(0xA1);
    if (!ackDevice) {
        return "device address 0xA0";
    }
    if (!ackWord) {
        return "word address 0x00";
    }
    if (!ackRead) {
        return "read address 0xA1";
    }
    return {};
}

void CChipProgrammer::ReadChip() {
    const int n = ClampToImage(m_nReadLen);
    m_sink.ResetProgress();
    if (const std::string silent = SendReadHeader(); !silent.empty()) {
        m_sink.ShowMessage(NoChipMessage("read", silent));
        return;
    }
    m_nDataLen = 0;
    CProgressPacer pacer(m_sink, n);
    for (int i = 0; i < n; ++i) {
        m_image[i] = m_bus.ReceiveByte(i != n - 1);
        pacer.AfterByte(i);
        m_nDataLen = i + 1;
    }
}

void CChipProgrammer::VerifyChip() {
    const int n = ClampToImage(m_nDataLen);
    m_sink.ResetProgress();
    if (const std::string silent = SendReadHeader(); !silent.empty()) {
        m_sink.ShowMessage(NoChipMessage("verified", silent));
        return;
    }
    CProgressPacer pacer(m_sink, n);
    for (int i = 0; i < n; ++i) {
        const uint8_t read = m_bus.ReceiveByte(i != n - 1);
        if (read != m_image[i]) {
            m_sink.ShowMessage(VerifyMismatchMessage(i, read, m_image[i]));
            return;
        }
        pacer.AfterByte(i);
    }
}
