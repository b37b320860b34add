// SPDX-License-Identifier: MIT
#include "core/ChipProgrammer.h"
#include "core/Messages.h"
#include "core/ProgressPacer.h"
#include "files/ImageFile.h"

#include <algorithm>
#include <memory>
#include <span>
#include <utility>
#include <vector>

void CChipProgrammer::ProgramChip() {
    if (m_strPath.empty()) {
        m_sink.ShowMessage(NoFileToWriteMessage());
        return;
    }
    // Reload exactly as Open File loads, and touch neither the image nor the
    // chip unless the whole file was good.
    auto staging = std::make_unique<SImageStore>(*m_pImage);
    SImageLoad load =
        LoadImageFile(m_strPath, ExtensionOf(m_strPath), StoreBytes(*staging), ImageChip());
    if (!load.Ok()) {
        m_sink.ShowMessage(load.strMessage + "\nThe chip was not written.");
        return;
    }
    if (!FitsChip(m_strPath, load.supplied)) {
        return;
    }
    m_pImage = std::move(staging);
    m_supplied = std::move(load.supplied);
    m_strLoadedName = m_strPath;
    WriteAndVerify();
}

void CChipProgrammer::ProgramImage() {
    if (m_supplied.empty()) {
        m_sink.ShowMessage(NoFileToWriteMessage());
        return;
    }
    if (FitsChip(m_strLoadedName, m_supplied)) {
        WriteAndVerify();
    }
}

void CChipProgrammer::ProgramEditedImage(const std::string& name, std::vector<bool> given) {
    if (!FitsChip(name, given)) {
        return;
    }
    m_supplied = std::move(given);
    m_strLoadedName = name;
    WriteAndVerify();
}

bool CChipProgrammer::FitsChip(const std::string& name, const std::vector<bool>& supplied) {
    const auto first = std::find(supplied.begin(), supplied.end(), true);
    if (first == supplied.end()) {
        m_sink.ShowMessage(FileWithoutDataMessage(name));
        return false;
    }
    const auto beyond =
        std::find(supplied.begin() + std::min<ptrdiff_t>(ChipSize(), std::ssize(supplied)),
                  supplied.end(), true);
    if (beyond != supplied.end()) {
        m_sink.ShowMessage(
            FileBeyondChipMessage(name, static_cast<int>(beyond - supplied.begin()), ChipSize()));
        return false;
    }
    return true;
}

void CChipProgrammer::WriteAndVerify() {
    m_nFileBytes = static_cast<int>(std::count(m_supplied.begin(), m_supplied.end(), true));
    m_nDataLen = ChipSize();
    const bool bFixed =
        m_pLptMaster && !m_bPollWrites && m_pChip == &DefaultChipType() && m_nAddressPins == 0;
    const int pageBytes = bFixed ? kPageSize : m_pChip->geometry.nPageBytes;
    // The factory's bytes are never written, only compared with the file's.
    const bool bFactoryBytes = m_pChip->geometry.nFactoryBytes > 0;
    m_nPagesInWrite = m_pChip->geometry.WritableBytes() / pageBytes;
    m_nPagesWritten = 0;
    std::vector<bool> pages(static_cast<size_t>(m_nPagesInWrite), true);
    if ((m_bChangedPagesOnly || m_keepOldContents || bFactoryBytes) &&
        !ReadBeforeWrite(pageBytes, pages)) {
        return;
    }
    m_sink.ResetProgress();
    if (!(bFixed ? WriteFixedPages(pages) : WritePolledPages(pages))) {
        return;
    }
    if (m_bListDifferences) {
        VerifyWritten();
    } else {
        CompareChip(true);
    }
}

bool CChipProgrammer::ReadBeforeWrite(int pageBytes, std::vector<bool>& pages) {
    const int n = ChipSize();
    std::vector<uint8_t> old(static_cast<size_t>(n));
    m_sink.ResetProgress();
    CProgressPacer pacer(m_sink, n);
    bool bStopped = false;
    const bool bRead = ReadFromStart("written", n, [&](int i, uint8_t byte) {
        if (m_stopRequested && m_stopRequested()) {
            bStopped = true;
            return false;
        }
        old[static_cast<size_t>(i)] = byte;
        pacer.AfterByte(i);
        return true;
    });
    if (!bRead) {
        return false;
    }
    if (bStopped) {
        m_sink.ShowMessage(InterruptedWriteMessage(0, n));
        return false;
    }
    if (!TakeFactoryBytes(old)) {
        return false;
    }
    if (m_bChangedPagesOnly) {
        for (size_t p = 0; p < pages.size(); ++p) {
            const auto from = static_cast<ptrdiff_t>(p) * pageBytes;
            pages[p] = !std::equal(old.begin() + from, old.begin() + from + pageBytes,
                                   ImageBytes().begin() + from);
        }
    }
    // A write that changes nothing keeps nothing: its backup would only push
    // an older one out.
    if (m_keepOldContents && std::find(pages.begin(), pages.end(), true) != pages.end()) {
        if (const std::string refusal = m_keepOldContents(old); !refusal.empty()) {
            m_sink.ShowMessage(refusal);
            return false;
        }
    }
    return true;
}

bool CChipProgrammer::TakeFactoryBytes(std::span<const uint8_t> old) {
    const std::span<uint8_t> image = StoreBytes(*m_pImage);
    for (int a = m_pChip->geometry.WritableBytes(); a < ChipSize(); ++a) {
        const auto i = static_cast<size_t>(a);
        if (i < m_supplied.size() && m_supplied[i] && image[i] != old[i]) {
            m_sink.ShowMessage(FactoryBytesMessage(m_strLoadedName, a, image[i], old[i],
                                                   m_pChip->pszName,
                                                   m_pChip->geometry.WritableBytes(), ChipSize()));
            return false;
        }
        image[i] = old[i];
    }
    return true;
}

bool CChipProgrammer::StopBeforePage(int a) {
    if (!m_stopRequested || !m_stopRequested()) {
        return false;
    }
    // Every page before `a` was sent whole and its write cycle awaited, and
    // each transaction ended with its STOP: the bus is idle.
    // Pages skipped because they matched were not written by this write.
    m_sink.ShowMessage(InterruptedWriteMessage(m_nPagesWritten == 0 ? 0 : a, ChipSize()));
    return true;
}

bool CChipProgrammer::WriteFixedPages(const std::vector<bool>& pages) {
    m_pLptMaster->BusReset();
    for (int a = 0; a < std::ssize(pages) * kPageSize; a += kPageSize) {
        if (pages[static_cast<size_t>(a / kPageSize)]) {
            if (StopBeforePage(a)) {
                return false;
            }
            // Only the first page written looks for an answer: with no chip
            // there, the remaining pages would go nowhere and Verify would
            // blame their first address.
            if (!WritePage(a, m_nPagesWritten == 0)) {
                m_sink.ShowMessage(
                    NoChipMessage("written",
                                  "device address " +
                                      ByteText(m_pChip->geometry.DeviceAddress(m_nAddressPins, a)),
                                  NoAnswerAdvice()));
                return false;
            }
            ++m_nPagesWritten;
        }
        if (a / kPageSize < kProgressSteps) {
            m_sink.StepProgress();
        }
    }
    return true;
}

bool CChipProgrammer::WritePolledPages(const std::vector<bool>& pages) {
    const SChipGeometry& chip = m_pChip->geometry;
    const int count = static_cast<int>(pages.size());
    int steps = 0;
    m_pMaster->Recover();
    for (int p = 0; p < count; ++p) {
        if (pages[static_cast<size_t>(p)]) {
            if (StopBeforePage(p * chip.nPageBytes) ||
                !WriteAndAwait(p * chip.nPageBytes, chip.nPageBytes)) {
                return false;
            }
            ++m_nPagesWritten;
        }
        for (const int target = (p + 1) * kProgressSteps / count; steps < target; ++steps) {
            m_sink.StepProgress();
        }
    }
    return true;
}

bool CChipProgrammer::WriteAndAwait(int a, int n) {
    // What the chip holds of this write if the page fails: the pages before
    // it, once any was written (pages skipped as unchanged count as theirs).
    const int written = m_nPagesWritten == 0 ? 0 : a;
    std::vector<uint8_t> message;
    for (int end = a + n; a < end;) {
        const int limit = m_pMaster->MaxWriteBytes(m_pChip->geometry.nAddressBytes);
        const int piece = limit == 0 ? end - a : std::min(end - a, limit);
        const auto device =
            static_cast<uint8_t>(m_pChip->geometry.DeviceAddress(m_nAddressPins, a));
        const std::vector<uint8_t> wordAddress = WordAddress(a);
        message = wordAddress;
        const std::span<const uint8_t> data = ImageBytes().subspan(static_cast<size_t>(a));
        message.insert(message.end(), data.begin(), data.begin() + piece);
        switch (m_pMaster->Write(device, message)) {
        case EI2cStatus::Done:
            break;
        case EI2cStatus::Shorter:
            continue;
        case EI2cStatus::Unanswered:
            m_sink.ShowMessage(
                NoChipMessage("written", "device address " + ByteText(device), NoAnswerAdvice()));
            return false;
        case EI2cStatus::Failed:
            m_sink.ShowMessage(WriteFailedMessage(written, ChipSize(), m_pMaster->FailureText()));
            return false;
        }
        switch (AwaitWriteCycle(device, wordAddress)) {
        case ECycle::Ended:
            break;
        case ECycle::TimedOut:
            m_sink.ShowMessage(WriteCycleTimeoutMessage(a, ChipSize()));
            return false;
        case ECycle::Failed:
            m_sink.ShowMessage(WriteFailedMessage(written, ChipSize(), m_pMaster->FailureText()));
            return false;
        }
        a += piece;
    }
    return true;
}

CChipProgrammer::ECycle CChipProgrammer::AwaitWriteCycle(uint8_t device,
                                                         std::span<const uint8_t> wordAddress) {
    const uint64_t start = m_pClock->NowNs();
    const uint64_t interval = m_pMaster->PollIntervalNs();
    for (;;) {
        // Given up only after a poll that began past the time limit: a
        // program held up by the system between two polls is not the chip's fault.
        const bool bLate = m_pClock->NowNs() - start >= kWriteCycleTimeoutNs;
        switch (m_pMaster->Poll(device, wordAddress)) {
        case EI2cStatus::Done:
            return ECycle::Ended;
        case EI2cStatus::Failed:
            return ECycle::Failed;
        case EI2cStatus::Unanswered:
        case EI2cStatus::Shorter:
            break;
        }
        if (bLate) {
            return ECycle::TimedOut;
        }
        if (interval != 0) {
            m_pClock->Wait(interval);
        }
    }
}

bool CChipProgrammer::WritePage(int a, bool requireAnswer) {
    // The block number goes into the device address's low bits, beside the pins.
    const auto device = static_cast<uint8_t>(m_pChip->geometry.DeviceAddress(m_nAddressPins, a));
    return m_pLptMaster &&
           m_pLptMaster->WriteFixedPage(device, static_cast<uint8_t>(a & 0xFF),
                                        ImageBytes().subspan(static_cast<size_t>(a), kPageSize),
                                        requireAnswer);
}
