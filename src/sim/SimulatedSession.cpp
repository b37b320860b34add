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
    session->m_lock = CChipFileLock::Acquire(chipFile, error);
    if (!session->m_lock) {
        return nullptr;
    }
    std::vector<uint8_t>& memory = session->m_port.Chip().Memory();
    const EChipFileLoad result = LoadChipFile(chipFile, memory, error);
    if (result == EChipFileLoad::Refused) {
        return nullptr;
    }
    session->m_saved = memory;
    session->m_bFileWritten = result == EChipFileLoad::Loaded;
    return session;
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
