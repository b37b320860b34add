// SPDX-License-Identifier: MIT
#include "core/ChipProgrammer.h"
#include "core/Messages.h"
#include "core/ProgressPacer.h"

#include <algorithm>
#include <memory>
#include <vector>

std::string CChipProgrammer::ReadFromStart(int n, const std::function<bool(int, uint8_t)>& take) {
    const SChipGeometry& chip = m_pChip->geometry;
    const auto device = static_cast<uint8_t>(chip.DeviceAddress(m_nAddressPins, 0));
    const std::vector<uint8_t> wordAddress(static_cast<size_t>(chip.nAddressBytes), 0x00);
    m_pMaster->Recover();
    switch (m_pMaster->ReadSequential(device, wordAddress, n, take)) {
    case EReadHeader::DeviceUnanswered:
        return "device address " + ByteText(device);
    case EReadHeader::AddressUnanswered:
        return "word address 0x00";
    case EReadHeader::ReadUnanswered:
        return "read address " + ByteText(device | 1);
    case EReadHeader::Answered:
        break;
    }
    return {};
}

void CChipProgrammer::ReadChip() {
    // Never past the chip's last address: there the chip's address counter
    // wraps to 0 and would hand out its first bytes again.
    const int n = std::min(m_nReadLen, ChipSize());
    m_sink.ResetProgress();
    // Received into a copy: a chip that does not answer changes nothing.
    auto received = std::make_unique<Image_t>(m_image);
    CProgressPacer pacer(m_sink, n);
    const std::string silent = ReadFromStart(n, [&](int i, uint8_t byte) {
        (*received)[static_cast<size_t>(i)] = byte;
        pacer.AfterByte(i);
        return true;
    });
    if (!silent.empty()) {
        m_sink.ShowMessage(NoChipMessage("read", silent));
        return;
    }
    m_image = *received;
    m_nDataLen = std::max(n, 0);
}

void CChipProgrammer::VerifyChip() {
    if (m_nDataLen > ChipSize()) {
        m_sink.ShowMessage(VerifyBeyondChipMessage(m_nDataLen, ChipSize()));
        return;
    }
    const int n = m_nDataLen;
    m_sink.ResetProgress();
    CProgressPacer pacer(m_sink, n);
    bool bMismatch = false;
    const std::string silent = ReadFromStart(n, [&](int i, uint8_t byte) {
        if (byte != m_image[static_cast<size_t>(i)]) {
            m_sink.ShowMessage(VerifyMismatchMessage(i, byte, m_image[static_cast<size_t>(i)]));
            bMismatch = true;
            return false;
        }
        pacer.AfterByte(i);
        return true;
    });
    if (!silent.empty() && !bMismatch) {
        m_sink.ShowMessage(NoChipMessage("verified", silent));
    }
}
