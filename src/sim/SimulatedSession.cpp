// SPDX-License-Identifier: MIT
#include "sim/SimulatedSession.h"

#include "sim/ChipFile.h"

std::unique_ptr<CSimulatedSession> CSimulatedSession::Open(const std::string& chipFile,
                                                           const SChipGeometry& geometry,
                                                           int addressPins, std::string& error) {
    std::unique_ptr<CSimulatedSession> session(
        new CSimulatedSession(chipFile, geometry, addressPins));
    if (chipFile.empty()) {
        return session;
    }
    // A chip file that will be refused gets no lock file beside it; the
    // chip file is loaded, and so checked again, once it is locked.
    if (CheckChipFile(chipFile, static_cast<size_t>(geometry.nSize), error) ==
        EChipFileLoad::Refused) {
        return nullptr;
    }
    session->m_lock = CChipFileLock::Acquire(chipFile, error);
    if (!session->m_lock || !session->SelectChip(geometry, addressPins, error)) {
        return nullptr;
    }
    return session;
}

bool CSimulatedSession::SelectChip(const SChipGeometry& geometry, int addressPins,
                                   std::string& error) {
    CEeprom24 chip(geometry, addressPins);
    if (!m_strChipFile.empty()) {
        const EChipFileLoad result = LoadChipFile(m_strChipFile, chip.Memory(), error);
        if (result == EChipFileLoad::Refused) {
            return false;
        }
        m_saved = chip.Memory();
        m_bFileWritten = result == EChipFileLoad::Loaded;
    }
    m_port.InsertChip(std::move(chip));
    return true;
}

std::string CSimulatedSession::Description() const {
    if (m_strChipFile.empty()) {
        return "simulated chip";
    }
    return "simulated chip (" + m_strChipFile + ")";
}

bool CSimulatedSession::FinishCommand(std::string& error) {
    const std::vector<uint8_t>& memory = m_port.Chip().Memory();
    if (m_strChipFile.empty() || (m_bFileWritten && memory == m_saved)) {
        return true;
    }
    if (!SaveChipFile(m_strChipFile, memory, error)) {
        return false;
    }
    m_saved = memory;
    m_bFileWritten = true;
    return true;
}
