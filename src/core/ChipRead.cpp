// SPDX-License-Identifier: MIT
#include "core/ChipProgrammer.h"
#include "core/Messages.h"
#include "core/ProgressPacer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

bool CChipProgrammer::ReadFromStart(const char* action, int n,
                                    const std::function<bool(int, uint8_t)>& take) {
    IChipAccess* access = Access(action);
    if (access == nullptr) {
        return false;
    }
    return Begin(*access, action) && ReadRange(*access, action, 0, n, take);
}

bool CChipProgrammer::Answered(IChipAccess& access, const char* action,
                               const SAccessResult& result) {
    switch (result.eStatus) {
    case EChipAccessStatus::Done:
        return true;
    case EChipAccessStatus::Unanswered:
    case EChipAccessStatus::TimedOut:
        m_sink.ShowMessage(NoChipMessage(action, result.strNoAnswer, access.NoAnswerAdvice()));
        return false;
    case EChipAccessStatus::Failed:
        m_sink.ShowMessage(TransferFailedMessage(action, access.FailureText()));
        return false;
    }
    return false;
}

bool CChipProgrammer::Begin(IChipAccess& access, const char* action) {
    if (!Answered(access, action, access.Recover())) {
        return false;
    }
    m_protection = access.Protection();
    m_nWordBits = access.WordBits();
    return true;
}

bool CChipProgrammer::ReadRange(IChipAccess& access, const char* action, int first, int n,
                                const std::function<bool(int, uint8_t)>& take) {
    return Answered(access, action, access.Read(first, n, take));
}

void CChipProgrammer::ReadChip() {
    // Never past the chip's last address: there the chip's address counter
    // wraps to 0 and would hand out its first bytes again.
    ReadFirst(std::min(m_nReadLen, ChipSize()));
}

void CChipProgrammer::ReadWholeChip() {
    ReadFirst(ChipSize());
}

void CChipProgrammer::ReadFirst(int n) {
    // Received into a copy: a chip that does not answer changes nothing.
    auto received = std::make_unique<SImageStore>(*m_pImage);
    const std::span<uint8_t> bytes = StoreBytes(*received);
    if (!ReadStoppably(EStoppedRead::Read, n,
                       [&](int i, uint8_t byte) { bytes[static_cast<size_t>(i)] = byte; })) {
        return;
    }
    m_pImage = std::move(received);
    ++m_nImageGeneration;
    m_nDataLen = std::max(n, 0);
}

bool CChipProgrammer::CheckBlank(int& first) {
    first = -1;
    return ReadStoppably(EStoppedRead::BlankCheck, m_pChip->geometry.WritableBytes(),
                         [&](int i, uint8_t byte) {
                             if (byte != 0xFF && first < 0) {
                                 first = i;
                             }
                         });
}

bool CChipProgrammer::ReadStoppably(EStoppedRead eWhat, int n,
                                    const std::function<void(int, uint8_t)>& take) {
    m_sink.ResetProgress();
    CProgressPacer pacer(m_sink, n);
    int stoppedAt = -1;
    const bool bRead = ReadFromStart("read", n, [&](int i, uint8_t byte) {
        if (StopWithin(i)) {
            stoppedAt = i;
            return false;
        }
        take(i, byte);
        pacer.AfterByte(i);
        return true;
    });
    if (bRead && stoppedAt >= 0) {
        m_sink.ShowMessage(StoppedReadMessage(eWhat, stoppedAt, ChipSize()));
    }
    return bRead && stoppedAt < 0;
}

bool CChipProgrammer::StopWithin(int i) const {
    return i > 0 && i % kStopCheckBytes == 0 && m_stopRequested && m_stopRequested();
}

void CChipProgrammer::VerifyChip() {
    CompareChip(false);
}

void CChipProgrammer::CompareChip(bool bAfterWrite) {
    m_nVerifyDifference = -1;
    if (m_nDataLen > ChipSize()) {
        m_sink.ShowMessage(VerifyBeyondChipMessage(m_nDataLen, ChipSize()));
        return;
    }
    const int n = m_nDataLen;
    m_sink.ResetProgress();
    CProgressPacer pacer(m_sink, n);
    bool bStopped = false;
    int stoppedAt = -1;
    const bool bRead = ReadFromStart("verified", n, [&](int i, uint8_t byte) {
        if (bAfterWrite && m_stopRequested && m_stopRequested()) {
            bStopped = true;
            return false;
        }
        if (!bAfterWrite && StopWithin(i)) {
            stoppedAt = i;
            return false;
        }
        if (const uint8_t expected = ImageBytes()[static_cast<size_t>(i)]; byte != expected) {
            m_nVerifyDifference = i;
            m_nVerifyChipByte = byte;
            m_sink.ShowMessage(VerifyMismatchMessage(i, byte, expected, ChipSize()));
            return false;
        }
        pacer.AfterByte(i);
        return true;
    });
    if (bRead && bStopped) {
        m_sink.ShowMessage(InterruptedVerifyMessage(ChipSize()));
    }
    if (bRead && stoppedAt >= 0) {
        m_sink.ShowMessage(StoppedReadMessage(EStoppedRead::Verify, stoppedAt, ChipSize()));
    }
}

bool CChipProgrammer::VerifyDifference(SByteDifference& difference) const {
    if (m_nVerifyDifference < 0) {
        return false;
    }
    difference = {m_nVerifyDifference, m_nVerifyChipByte,
                  ImageBytes()[static_cast<size_t>(m_nVerifyDifference)]};
    return true;
}

bool CChipProgrammer::CompareImage(std::vector<SByteDifference>& differences) {
    if (m_nDataLen > ChipSize()) {
        m_sink.ShowMessage(VerifyBeyondChipMessage(m_nDataLen, ChipSize()));
        return false;
    }
    bool bStopped = false;
    if (!CompareMarked("verified", std::vector<bool>(static_cast<size_t>(m_nDataLen), true),
                       differences, &bStopped)) {
        return false;
    }
    if (bStopped) {
        // A list of the part compared would read as all the differences there are.
        differences.clear();
        m_sink.ShowMessage(StoppedCompareMessage());
        return false;
    }
    return true;
}

void CChipProgrammer::SetImageByte(int address, uint8_t value) {
    if (address < 0 || address >= kLargestImageSize) {
        return;
    }
    if (address < kImageSize) {
        m_pImage->low[static_cast<size_t>(address)] = value;
    } else {
        m_pImage->high[static_cast<size_t>(address - kImageSize)] = value;
    }
    if (address < ImageSize()) {
        m_nDataLen = std::max(m_nDataLen, address + 1);
    }
}

bool CChipProgrammer::CompareMarked(const char* action, const std::vector<bool>& which,
                                    std::vector<SByteDifference>& differences, bool* pStopped) {
    m_sink.ResetProgress();
    CProgressPacer pacer(m_sink, static_cast<int>(std::count(which.begin(), which.end(), true)));
    int compared = 0;
    bool bStopped = false;
    const auto take = [&](int a, uint8_t byte) {
        if (pStopped != nullptr && m_stopRequested && m_stopRequested()) {
            bStopped = true;
            return false;
        }
        if (const uint8_t expected = ImageBytes()[static_cast<size_t>(a)]; byte != expected) {
            differences.push_back({a, byte, expected});
        }
        pacer.AfterByte(compared++);
        return true;
    };
    IChipAccess* access = Access(action);
    if (access == nullptr || !Begin(*access, action)) {
        return false;
    }
    const auto end = which.end();
    // One read for each run of marked addresses: the chip between runs is
    // neither read nor compared.
    for (auto run = std::find(which.begin(), end, true); run != end && !bStopped;) {
        const auto runEnd = std::find(run, end, false);
        if (!ReadRange(*access, action, static_cast<int>(run - which.begin()),
                       static_cast<int>(runEnd - run), take)) {
            return false;
        }
        run = std::find(runEnd, end, true);
    }
    if (pStopped != nullptr) {
        *pStopped = bStopped;
    }
    return true;
}

int CChipProgrammer::VerifyFile() {
    std::vector<SByteDifference> differences;
    const int count = CompareSupplied(ECompareVerb::Verify, differences);
    if (count > 0 && !differences.empty()) {
        m_sink.ShowMessage(FileDifferencesMessage(m_strLoadedName, count, differences));
    }
    return count;
}

int CChipProgrammer::CompareFile(std::vector<SByteDifference>& differences) {
    return CompareSupplied(ECompareVerb::Compare, differences);
}

int CChipProgrammer::CompareSupplied(ECompareVerb eVerb,
                                     std::vector<SByteDifference>& differences) {
    const int count = static_cast<int>(std::count(m_supplied.begin(), m_supplied.end(), true));
    if (count == 0) {
        m_sink.ShowMessage(VerifyWithoutDataMessage(eVerb, m_strLoadedName));
        return 0;
    }
    const auto beyond =
        std::find(m_supplied.begin() + std::min<ptrdiff_t>(ChipSize(), std::ssize(m_supplied)),
                  m_supplied.end(), true);
    if (beyond != m_supplied.end()) {
        m_sink.ShowMessage(VerifyFileBeyondChipMessage(
            eVerb, m_strLoadedName, static_cast<int>(beyond - m_supplied.begin()), ChipSize()));
        return 0;
    }
    if (!CompareMarked(ComparedWord(eVerb), m_supplied, differences)) {
        return 0;
    }
    return count;
}

void CChipProgrammer::VerifyWritten() {
    std::vector<SByteDifference> differences;
    bool bStopped = false;
    if (!CompareMarked("verified", std::vector<bool>(static_cast<size_t>(ChipSize()), true),
                       differences, &bStopped)) {
        return;
    }
    if (bStopped) {
        m_sink.ShowMessage(InterruptedVerifyMessage(ChipSize()));
    } else if (!differences.empty()) {
        m_sink.ShowMessage(WrittenDifferencesMessage(ChipSize(), differences));
    }
}

SDetection CChipProgrammer::Detect() {
    SDetection found;
    const auto add = [&found](SDetection more) {
        found.chips.insert(found.chips.end(), more.chips.begin(), more.chips.end());
        found.notes.insert(found.notes.end(), more.notes.begin(), more.notes.end());
    };
    if (II2cMaster* i2c = m_pLink->I2cMaster()) {
        i2c->Recover();
        add(DetectI2cChips(*i2c));
    }
    if (ISpiMaster* spi = m_pLink->SpiMaster()) {
        add(DetectSpiChip(*spi));
    }
    if (IMicrowireMaster* microwire = m_pLink->MicrowireMaster()) {
        add(DetectMicrowireChip(*microwire));
    }
    return found;
}
