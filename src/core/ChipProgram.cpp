// SPDX-License-Identifier: MIT
#include "core/ChipProgrammer.h"
#include "core/Messages.h"
#include "files/ImageFile.h"

#include <memory>

void CChipProgrammer::ProgramChip() {
    if (m_strPath.empty()) {
        m_sink.ShowMessage(NoFileToWriteMessage());
        return;
    }
    // Reload exactly as Open File loads, and touch neither the image nor the
    // chip unless the whole file was good.
    auto staging = std::make_unique<Image_t>(m_image);
    const SImageLoad load = LoadImageFile(m_strPath, ExtensionOf(m_strPath), *staging);
    if (!load.bOk) {
        m_sink.ShowMessage(load.strMessage + "\nThe chip was not written.");
        return;
    }
    m_image = *staging;
    m_nDataLen = kChipSize;

    m_sink.ResetProgress();
    m_bus.BusReset();
    for (int a = 0; a < m_nDataLen; a += kPageSize) {
        // Only the first page looks for an answer: with no chip there, the
        // remaining pages would go nowhere and Verify would blame address 0.
        if (!WritePage(a, a == 0)) {
            m_sink.ShowMessage(NoChipMessage("written", "device address 0xA0"));
            return;
        }
        if (a / kPageSize < kProgressSteps) {
            m_sink.StepProgress();
        }
    }
    VerifyChip();
}

bool CChipProgrammer::WritePage(int a, bool requireAnswer) {
    m_bus.Start();
    // The block number a / 256 goes into the device address's bits 2-1.
    const int answered = m_bus.SendByte(static_cast<uint8_t>(0xA0 | ((a >> 7) & 0x0E)));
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
