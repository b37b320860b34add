// SPDX-License-Identifier: MIT
#include "bus/SpiEeprom.h"
#include "core/ChipProgrammer.h"
#include "core/Messages.h"
#include "core/ProgressPacer.h"
#include "files/Backups.h"
#include "files/ImageFile.h"

#include <algorithm>
#include <memory>
#include <span>
#include <utility>
#include <vector>

void CChipProgrammer::ProgramChip() {
    ForgetLastWrite();
    if (m_strPath.empty()) {
        m_sink.ShowMessage(NoFileToWriteMessage());
        return;
    }
    // Reload exactly as Open File loads, and touch neither the image nor the
    // chip unless the whole file was good.
    if (IsSwappedBackup(m_strPath)) {
        m_sink.ShowMessage(SwappedBackupMessage(m_strPath) + "\nThe chip was not written.");
        return;
    }
    auto staging = std::make_unique<SImageStore>(*m_pImage);
    SImageLoad load =
        LoadImageFile(m_strPath, ExtensionOf(m_strPath), StoreBytes(*staging), ImageChip());
    if (!load.Ok()) {
        m_sink.ShowMessage(load.strMessage + "\nThe chip was not written.");
        return;
    }
    if (!FitsChip(m_strPath, load.supplied) || Access("written") == nullptr) {
        return;
    }
    m_pImage = std::move(staging);
    ++m_nImageGeneration;
    m_supplied = std::move(load.supplied);
    m_strLoadedName = m_strPath;
    WriteAndVerify();
}

void CChipProgrammer::ProgramImage() {
    ForgetLastWrite();
    if (m_supplied.empty()) {
        m_sink.ShowMessage(NoFileToWriteMessage());
        return;
    }
    if (FitsChip(m_strLoadedName, m_supplied)) {
        WriteAndVerify();
    }
}

void CChipProgrammer::ProgramEditedImage(const std::string& name, std::vector<bool> given) {
    ForgetLastWrite();
    if (!FitsChip(name, given) || Access("written") == nullptr) {
        return;
    }
    m_supplied = std::move(given);
    m_strLoadedName = name;
    WriteAndVerify();
}

void CChipProgrammer::EraseChip() {
    ForgetLastWrite();
    if (Access("written") == nullptr) {
        return;
    }
    auto erased = std::make_unique<SImageStore>(*m_pImage);
    const auto n = static_cast<size_t>(m_pChip->geometry.WritableBytes());
    std::fill_n(StoreBytes(*erased).begin(), n, uint8_t{0xFF});
    m_pszRetry = "erase";
    WriteFromStore(std::move(erased), std::vector<bool>(n, true), "the erased image");
    m_pszRetry = "write";
}

void CChipProgrammer::ProgramPaddedImage(const std::string& name, std::vector<bool> given) {
    ForgetLastWrite();
    if (!FitsChip(name, given) || Access("written") == nullptr) {
        return;
    }
    auto padded = std::make_unique<SImageStore>(*m_pImage);
    const std::span<uint8_t> bytes = StoreBytes(*padded);
    const auto data = static_cast<size_t>(std::clamp(m_nDataLen, 0, ChipSize()));
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(data), bytes.begin() + ChipSize(),
              uint8_t{0xFF});
    WriteFromStore(std::move(padded), std::move(given), name);
}

void CChipProgrammer::WriteFromStore(std::unique_ptr<SImageStore> store, std::vector<bool> given,
                                     std::string name) {
    // Written from a store of its own, so the user's image comes back whole,
    // whatever the write did to the one it wrote; a view painting meanwhile
    // still has the user's bytes, which stay where they are.
    std::swap(m_pImage, store);
    std::swap(m_supplied, given);
    std::swap(m_strLoadedName, name);
    const int nDataLen = m_nDataLen;
    const int nFileBytes = m_nFileBytes;
    WriteAndVerify();
    std::swap(m_pImage, store);
    std::swap(m_supplied, given);
    std::swap(m_strLoadedName, name);
    m_nDataLen = nDataLen;
    m_nFileBytes = nFileBytes;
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
    IChipAccess* access = Access("written");
    if (access == nullptr) {
        return;
    }
    m_nFileBytes = static_cast<int>(std::count(m_supplied.begin(), m_supplied.end(), true));
    m_nDataLen = ChipSize();
    // A chip that shows its own organisation has its page, a word, only once
    // asked, and asked anew each write: another chip may be in the socket.
    if (ChosenWordBits(*m_pChip, m_nChosenWordBits) == 0 && !Begin(*access, "written")) {
        return;
    }
    // A backup holds the words it was read in: in the other organisation its
    // bytes would land in other places.
    const size_t slash = m_strLoadedName.rfind('/');
    if (const std::optional<SBackupName> backup = ParseBackupName(
            slash == std::string::npos ? m_strLoadedName : m_strLoadedName.substr(slash + 1));
        backup && m_pChip->geometry.eBus == EChipBus::Microwire) {
        int backupBits = 0;
        if (ChipOfBackupName(backup->strChip, backupBits) != nullptr && backupBits != m_nWordBits) {
            m_sink.ShowMessage(BackupOrganisationMessage(m_strLoadedName, backupBits, m_nWordBits));
            return;
        }
    }
    const int pageBytes = access->PageBytes();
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
    if (!WritePages(*access, pages)) {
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
    // A write its chip's protection refuses keeps no backup either.
    if (TouchesProtection(pageBytes, pages) && RefusedByProtection()) {
        return false;
    }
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
    m_sink.ShowMessage(
        InterruptedWriteMessage(m_nPagesWritten == 0 ? 0 : a, ChipSize(), m_pszRetry));
    return true;
}

void CChipProgrammer::ForgetLastWrite() {
    m_bProtectionRefused = false;
    m_bProtectionCleared = false;
}

bool CChipProgrammer::TouchesProtection(int pageBytes, const std::vector<bool>& pages) const {
    if (!m_protection.Any(ChipSize())) {
        return false;
    }
    const auto firstProtected =
        std::min(static_cast<size_t>(m_protection.nFrom / pageBytes), pages.size());
    return std::find(pages.begin() + static_cast<ptrdiff_t>(firstProtected), pages.end(), true) !=
           pages.end();
}

bool CChipProgrammer::RefusedByProtection() {
    if (m_bClearProtection) {
        return false;
    }
    m_bProtectionRefused = true;
    m_sink.ShowMessage(ProtectedWriteMessage(m_protection.nFrom, ChipSize(), m_protection.nStatus,
                                             m_bChangedPagesOnly));
    return true;
}

bool CChipProgrammer::WritePages(IChipAccess& access, const std::vector<bool>& pages) {
    if (!Begin(access, "written")) {
        return false;
    }
    // The chip's own block protection ignores writes to the blocks it
    // covers: such a write is refused before its first page, unless the user
    // let it clear the protection for the write.
    const SChipProtection protection = m_protection;
    if (TouchesProtection(access.PageBytes(), pages)) {
        if (RefusedByProtection()) {
            return false;
        }
        if (!access.SetProtection(protection.nStatus & ~kSpiStatusBp).Done()) {
            m_sink.ShowMessage(
                ProtectionKeptMessage(EProtectionStep::Clearing, access.FailureText()));
            // A status write that timed out may still take effect: once
            // its cycle is over, the old bits go back.
            access.Recover();
            access.SetProtection(protection.nStatus);
            m_protection = access.Protection();
            return false;
        }
        m_bProtectionCleared = true;
    }
    const bool bWritten = WriteMarkedPages(access, pages);
    // Set back after the last page, even one that failed: meters and
    // dashboards expect their protection.
    if (m_bProtectionCleared && !access.SetProtection(protection.nStatus).Done()) {
        m_sink.ShowMessage(ProtectionKeptMessage(bWritten ? EProtectionStep::RestoringAfterWrite
                                                          : EProtectionStep::RestoringAfterFailure,
                                                 access.FailureText()));
        m_protection = access.Protection();
        return false;
    }
    m_protection = protection;
    return bWritten;
}

bool CChipProgrammer::WriteMarkedPages(IChipAccess& access, const std::vector<bool>& pages) {
    const int pageBytes = access.PageBytes();
    const int count = static_cast<int>(pages.size());
    const int atOnce = access.PagesAtOnce();
    int steps = 0;
    for (int p = 0; p < count;) {
        const int a = p * pageBytes;
        // The pages to write from here on, as many as the access takes at once.
        int run = 0;
        while (run < atOnce && p + run < count && pages[static_cast<size_t>(p + run)]) {
            ++run;
        }
        if (run > 0) {
            if (StopBeforePage(a)) {
                return false;
            }
            const std::span<const uint8_t> bytes =
                ImageBytes().subspan(static_cast<size_t>(a), static_cast<size_t>(run * pageBytes));
            int done = 0;
            SAccessResult result;
            if (run == 1) {
                result = access.WritePage(a, bytes, m_nPagesWritten == 0);
                done = result.Done() ? 1 : 0;
            } else {
                result = access.WritePages(a, bytes, done);
            }
            m_nPagesWritten += done;
            // What the chip holds of this write if a page fails: the pages
            // before it, once any was written (pages skipped as unchanged
            // count as theirs).
            const int failed = a + done * pageBytes;
            const int written = m_nPagesWritten == 0 ? 0 : failed;
            switch (result.eStatus) {
            case EChipAccessStatus::Done:
                break;
            case EChipAccessStatus::Unanswered:
                m_sink.ShowMessage(
                    NoChipMessage("written", result.strNoAnswer, access.NoAnswerAdvice()));
                return false;
            case EChipAccessStatus::TimedOut:
                m_sink.ShowMessage(WriteCycleTimeoutMessage(
                    result.nAddress, ChipSize(), result.strNoAnswer,
                    m_pChip->geometry.eBus == EChipBus::Microwire ? "word" : "page"));
                return false;
            case EChipAccessStatus::Failed:
                m_sink.ShowMessage(WriteFailedMessage(written, ChipSize(), access.FailureText()));
                return false;
            }
        }
        p += std::max(run, 1);
        for (const int target = p * kProgressSteps / count; steps < target; ++steps) {
            m_sink.StepProgress();
        }
    }
    return true;
}

bool CChipProgrammer::WritePage(int a, bool requireAnswer) {
    const std::unique_ptr<IChipAccess> fixed =
        m_pLink->FixedWaitAccess(*m_pChip, m_nAddressPins, *m_pClock);
    return fixed && fixed
                        ->WritePage(a, ImageBytes().subspan(static_cast<size_t>(a), kPageSize),
                                    requireAnswer)
                        .Done();
}
