// SPDX-License-Identifier: MIT
#include "sim/SimulatedSession.h"

#include "sim/ChipFile.h"

std::unique_ptr<CSimulatedSession> CSimulatedSession::Open(const std::string& chipFile,
                                                           const SChipGeometry& geometry,
                                                           int addressPins, SPortFault& fault) {
    std::unique_ptr<CSimulatedSession> session(
        new CSimulatedSession(chipFile, geometry, addressPins));
    if (chipFile.empty()) {
        return session;
    }
    // A chip file that will be refused gets no lock file beside it; the
    // chip file is loaded, and so checked again, once it is locked.
    std::string error;
    if (CheckChipFile(chipFile, static_cast<size_t>(geometry.nSize), error) ==
        EChipFileLoad::Refused) {
        fault = DescribedFault(std::move(error));
        return nullptr;
    }
    session->m_pLock = CChipFileLock::Acquire(chipFile, error);
    if (!session->m_pLock) {
        fault = DescribedFault(std::move(error));
        return nullptr;
    }
    if ((fault = session->SelectChip(geometry, addressPins))) {
        return nullptr;
    }
    return session;
}

SPortFault CSimulatedSession::SelectChip(const SChipGeometry& geometry, int addressPins) {
    CEeprom24 chip(geometry, addressPins);
    if (!m_strChipFile.empty()) {
        std::string error;
        const EChipFileLoad result = LoadChipFile(m_strChipFile, chip.Memory(), error);
        if (result == EChipFileLoad::Refused) {
            return DescribedFault(std::move(error));
        }
        m_saved = chip.Memory();
        m_bFileWritten = result == EChipFileLoad::Loaded;
    }
    m_port.InsertChip(std::move(chip));
    return {};
}

std::string CSimulatedSession::Description() const {
    if (m_strChipFile.empty()) {
        return "simulated chip";
    }
    return "simulated chip (" + m_strChipFile + ")";
}

SPortFault CSimulatedSession::FinishCommand() {
    const std::vector<uint8_t>& memory = m_port.Chip().Memory();
    if (m_strChipFile.empty() || (m_bFileWritten && memory == m_saved)) {
        return {};
    }
    if (std::string error; !SaveChipFile(m_strChipFile, memory, error)) {
        return DescribedFault(std::move(error));
    }
    m_saved = memory;
    m_bFileWritten = true;
    return {};
}
