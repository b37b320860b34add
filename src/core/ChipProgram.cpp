// SPDX-License-Identifier: MIT
#include "core/ChipProgrammer.h"
#include "core/Messages.h"
#include "files/ImageFile.h"

#include <algorithm>
#include <memory>
#include <vector>

void CChipProgrammer::ProgramChip() {
    if (m_strPath.empty()) {
        m_sink.ShowMessage(NoFileToWriteMessage());
        return;
    }
    // Reload exactly as Open File loads, and touch neither the image nor the
    // chip unless the whole file was good.
    auto staging = std::make_unique<Image_t>(m_image);
    SImageLoad load = LoadImageFile(m_strPath, ExtensionOf(m_strPath), *staging);
    if (!load.bOk) {
        m_sink.ShowMessage(load.strMessage + "\nThe chip was not written.");
        return;
    }
    if (!FitsChip(m_strPath, load.supplied)) {
        return;
    }
    m_image = *staging;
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
    m_sink.ResetProgress();
    const bool bFixed = !m_bPollWrites && m_pChip == &DefaultChipType() && m_nAddressPins == 0;
    if (bFixed ? WriteFixedPages() : WritePolledPages()) {
        VerifyChip();
    }
}

bool CChipProgrammer::WriteFixedPages() {
    m_bus.BusReset();
    for (int a = 0; a < m_nDataLen; a += kPageSize) {
        // Only the first page looks for an answer: with no chip there, the
        // remaining pages would go nowhere and Verify would blame address 0.
        if (!WritePage(a, a == 0)) {
            m_sink.ShowMessage(NoChipMessage(
                "written",
                "device address " + ByteText(m_pChip->geometry.DeviceAddress(m_nAddressPins, 0))));
            return false;
        }
        if (a / kPageSize < kProgressSteps) {
            m_sink.StepProgress();
        }
    }
    return true;
}

bool CChipProgrammer::WritePolledPages() {
    const SChipGeometry& chip = m_pChip->geometry;
    const int pages = chip.nSize / chip.nPageBytes;
    std::vector<uint8_t> message;
    int steps = 0;
    m_pMaster->Recover();
    for (int p = 0; p < pages; ++p) {
        const int a = p * chip.nPageBytes;
        const auto device = static_cast<uint8_t>(chip.DeviceAddress(m_nAddressPins, a));
        message.clear();
        if (chip.nAddressBytes == 2) {
            message.push_back(static_cast<uint8_t>(a >> 8));
        }
        message.push_back(static_cast<uint8_t>(a & 0xFF));
        message.insert(message.end(), m_image.begin() + a, m_image.begin() + a + chip.nPageBytes);
        if (!m_pMaster->Write(device, message)) {
            m_sink.ShowMessage(NoChipMessage("written", "device address " + ByteText(device)));
            return false;
        }
        if (!AwaitWriteCycle(device)) {
            m_sink.ShowMessage(WriteCycleTimeoutMessage(a));
            return false;
        }
        for (const int target = (p + 1) * kProgressSteps / pages; steps < target; ++steps) {
            m_sink.StepProgress();
        }
    }
    return true;
}

bool CChipProgrammer::AwaitWriteCycle(uint8_t device) {
    const uint64_t start = m_pClock->NowNs();
    while (!m_pMaster->Probe(device)) {
        if (m_pClock->NowNs() - start >= kWriteCycleTimeoutNs) {
            return false;
        }
    }
    return true;
}

bool CChipProgrammer::WritePage(int a, bool requireAnswer) {
    m_bus.Start();
    // The block number goes into the device address's low bits, beside the pins.
    const auto device = static_cast<uint8_t>(m_pChip->geometry.DeviceAddress(m_nAddressPins, a));
    const int answered = m_bus.SendByte(device);
    if (requireAnswer && !answered) {
        m_bus.Stop();
        return false;
    }
    m_bus.SendByte(static_cast<uint8_t>(a & 0xFF));
    for (int i = 0; i < kPageSize; ++i) {
        m_bus.SendByte(m_image[a + i]);
    }
    m_bus.Stop();
    m_bus.WriteCycleWait();
    return true;
}
