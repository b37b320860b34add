// SPDX-License-Identifier: MIT
#include "port/SimulatedSession.h"

#include "port/ChipFile.h"

// Loads a simulated chip's memory from its file when the session opens and saves it after a
// command, skipping the save when nothing differs from the copy last loaded or saved. A file that
// did not exist yet is written by the first FinishCommand(), even if the chip is unchanged.
// Without a file name nothing is loaded or saved.
std::unique_ptr<CSimulatedSession> CSimulatedSession::Open(const std::string& chipFile,
                                                           std::string& error) {
    std::unique_ptr<CSimulatedSession> session(new CSimulatedSession(chipFile));
    if (chipFile.empty()) {
        return session;
    }
    CAt24c08::Memory_t& memory = session->m_port.Chip().Memory();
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
    const CAt24c08::Memory_t& memory = m_port.Chip().Memory();
    if (m_strChipFile.empty() || (m_bFileWritten && memory == m_saved)) {
        return true;
    }
    if (!SaveChipFile(m_strChipFile, memory, error)) {
        return false;
    }
    // Updated only after a successful save, so a failed one is tried again after the next command.
    m_saved = memory;
    m_bFileWritten = true;
    return true;
}
