// SPDX-License-Identifier: MIT
#include "core/ChipProgrammer.h"
#include "core/Messages.h"
#include "core/ProgressPacer.h"

#include <algorithm>
#include <memory>
#include <vector>

std::vector<uint8_t> CChipProgrammer::WordAddress(int a) const {
    if (m_pChip->geometry.nAddressBytes == 2) {
        return {static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a & 0xFF)};
    }
    return {static_cast<uint8_t>(a & 0xFF)};
}

bool CChipProgrammer::ReadFromStart(const char* action, int n,
                                    const std::function<bool(int, uint8_t)>& take) {
    const SChipGeometry& chip = m_pChip->geometry;
    const int limit = m_pMaster->MaxReadBytes();
    // A chip with one address byte carries the rest of the address in its
    // device address: a read in pieces starts each piece in its own block.
    const int block = chip.nAddressBytes == 1 ? 256 : chip.nSize;
    m_pMaster->Recover();
    bool bTaking = true;
    int a = 0;
    do {
        const int piece = limit == 0 ? n : std::min({n - a, limit, block - a % block});
        const auto device = static_cast<uint8_t>(chip.DeviceAddress(m_nAddressPins, a));
        const std::vector<uint8_t> wordAddress = WordAddress(a);
        const EReadHeader header =
            m_pMaster->ReadSequential(device, wordAddress, piece, [&](int i, uint8_t byte) {
                bTaking = take(a + i, byte);
                return bTaking;
            });
        std::string unanswered;
        switch (header) {
        case EReadHeader::DeviceUnanswered:
            unanswered = "device address " + ByteText(device);
            break;
        case EReadHeader::AddressUnanswered:
            unanswered = "word address " + ByteText(wordAddress.back());
            break;
        case EReadHeader::ReadUnanswered:
            unanswered = "read address " + ByteText(device | 1);
            break;
        case EReadHeader::Failed:
            m_sink.ShowMessage(TransferFailedMessage(action, m_pMaster->FailureText()));
            return false;
        case EReadHeader::Answered:
            break;
        }
        if (!unanswered.empty()) {
            m_sink.ShowMessage(NoChipMessage(action, unanswered, m_pMaster->NoAnswerAdvice()));
            return false;
        }
        a += piece;
    } while (bTaking && a < n);
    return true;
}

void CChipProgrammer::ReadChip() {
    // Never past the chip's last address: there the chip's address counter
    // wraps to 0 and would hand out its first bytes again.
    const int n = std::min(m_nReadLen, ChipSize());
    m_sink.ResetProgress();
    // Received into a copy: a chip that does not answer changes nothing.
    auto received = std::make_unique<Image_t>(m_image);
    CProgressPacer pacer(m_sink, n);
    const bool bRead = ReadFromStart("read", n, [&](int i, uint8_t byte) {
        (*received)[static_cast<size_t>(i)] = byte;
        pacer.AfterByte(i);
        return true;
    });
    if (!bRead) {
        return;
    }
    m_image = *received;
    m_nDataLen = std::max(n, 0);
}

void CChipProgrammer::VerifyChip() {
    CompareChip(false);
}

void CChipProgrammer::CompareChip(bool bAfterWrite) {
    if (m_nDataLen > ChipSize()) {
        m_sink.ShowMessage(VerifyBeyondChipMessage(m_nDataLen, ChipSize()));
        return;
    }
    const int n = m_nDataLen;
    m_sink.ResetProgress();
    CProgressPacer pacer(m_sink, n);
    bool bStopped = false;
    const bool bRead = ReadFromStart("verified", n, [&](int i, uint8_t byte) {
        if (bAfterWrite && m_stopRequested && m_stopRequested()) {
            bStopped = true;
            return false;
        }
        if (byte != m_image[static_cast<size_t>(i)]) {
            m_sink.ShowMessage(VerifyMismatchMessage(i, byte, m_image[static_cast<size_t>(i)]));
            return false;
        }
        pacer.AfterByte(i);
        return true;
    });
    if (bRead && bStopped) {
        m_sink.ShowMessage(InterruptedVerifyMessage(ChipSize()));
    }
}
