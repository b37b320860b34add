// SPDX-License-Identifier: MIT
#include "sim/SimulatedSession.h"

#include "files/FileMessages.h"
#include "files/SafeSave.h"
#include "files/WholeFile.h"
#include "sim/ChipFile.h"

#include <cstdio>
#include <sstream>

namespace {

// The status file's text for `chip`: "8C", then " wp-low" when its WP pin is low.
std::string StatusText(const CEeprom25& chip) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X%s\n", static_cast<unsigned>(chip.LastingStatus()),
                  chip.WriteProtectPinLow() ? " wp-low" : "");
    return text;
}

// Reads the status file at `path` into `chip`; a file that does not exist
// leaves it as it is. False, with the reason, for one it cannot read or take.
bool LoadStatusFile(const std::string& path, CEeprom25& chip, std::string& text,
                    std::string& error) {
    const SReadFile read = ReadWholeFile(path, 64, text);
    if (read.eResult == EReadFile::OpenFailed && read.nErrno == ENOENT) {
        text.clear();
        return true;
    }
    if (read.eResult != EReadFile::Ok) {
        error = ReadFailedMessage(path, read.nErrno);
        return false;
    }
    std::istringstream words(text);
    std::string status;
    std::string pin;
    words >> status >> pin;
    unsigned value = 0;
    int used = 0;
    if (std::sscanf(status.c_str(), "%2x%n", &value, &used) != 1 ||
        used != static_cast<int>(status.size()) || (!pin.empty() && pin != "wp-low")) {
        error = "The status file " + path + " holds \"" + text.substr(0, text.find('\n')) +
                "\", not the status register as two hex digits (such as 0C), then maybe "
                "wp-low. Correct it, or remove it for a chip with no protection.";
        return false;
    }
    chip.SetLastingStatus(static_cast<uint8_t>(value));
    chip.SetWriteProtectPinLow(!pin.empty());
    return true;
}

} // namespace

CSimulatedSession::CSimulatedSession(std::string chipFile, const SChipGeometry& geometry,
                                     int addressPins)
    : m_port(geometry, addressPins), m_strChipFile(std::move(chipFile)) {
    // One side of the socket holds the chip, the others nothing.
    m_microwireChip.SetPresent(false);
    if (geometry.eBus == EChipBus::Spi) {
        m_spiChip = CEeprom25(geometry);
        m_port.Chip().SetPresent(false);
    } else if (geometry.eBus == EChipBus::Microwire) {
        m_microwireChip = CEeprom93(geometry);
        m_spiChip.SetPresent(false);
        m_port.Chip().SetPresent(false);
    } else {
        m_spiChip.SetPresent(false);
    }
}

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

bool CSimulatedSession::LoadChip(std::vector<uint8_t>& memory, std::string& error) {
    if (m_strChipFile.empty()) {
        return true;
    }
    const EChipFileLoad result = LoadChipFile(m_strChipFile, memory, error);
    if (result == EChipFileLoad::Refused) {
        return false;
    }
    m_saved = memory;
    m_bFileWritten = result == EChipFileLoad::Loaded;
    return true;
}

SPortFault CSimulatedSession::SelectChip(const SChipGeometry& geometry, int addressPins) {
    std::string error;
    if (geometry.eBus == EChipBus::Microwire) {
        CEeprom93 chip(geometry);
        if (!LoadChip(chip.Memory(), error)) {
            return DescribedFault(std::move(error));
        }
        m_microwireChip = std::move(chip);
        m_spiChip = CEeprom25(SChipGeometry{});
        m_spiChip.SetPresent(false);
        m_port.Chip().SetPresent(false);
        return {};
    }
    m_microwireChip = CEeprom93(SChipGeometry{});
    m_microwireChip.SetPresent(false);
    if (geometry.eBus == EChipBus::Spi) {
        CEeprom25 chip(geometry);
        std::string status;
        if (!LoadChip(chip.Memory(), error) ||
            (!m_strChipFile.empty() && !LoadStatusFile(StatusFile(), chip, status, error))) {
            return DescribedFault(std::move(error));
        }
        if (!m_strChipFile.empty()) {
            m_strSavedStatus = status.empty() ? "" : StatusText(chip);
        }
        m_spiChip = std::move(chip);
        // The 24Cxx side of the socket is empty now.
        m_port.Chip().SetPresent(false);
        return {};
    }
    m_spiChip = CEeprom25(SChipGeometry{});
    m_spiChip.SetPresent(false);
    CEeprom24 chip(geometry, addressPins);
    if (!LoadChip(chip.Memory(), error)) {
        return DescribedFault(std::move(error));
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

const std::vector<uint8_t>& CSimulatedSession::Memory() const {
    if (MicrowireChipIn()) {
        return m_microwireChip.Memory();
    }
    return SpiChipIn() ? m_spiChip.Memory() : m_port.Chip().Memory();
}

std::optional<uint64_t> CSimulatedSession::PortAccesses() const {
    if (SpiChipIn() || MicrowireChipIn()) {
        return std::nullopt;
    }
    return m_port.Counters().Accesses();
}

SPortFault CSimulatedSession::FinishCommand() {
    if (m_strChipFile.empty()) {
        return {};
    }
    const std::vector<uint8_t>& memory = Memory();
    if (!m_bFileWritten || memory != m_saved) {
        if (std::string error; !SaveChipFile(m_strChipFile, memory, error)) {
            return DescribedFault(std::move(error));
        }
        m_saved = memory;
        m_bFileWritten = true;
    }
    // A chip without protection needs no status file; one that had one keeps it.
    if (SpiChipIn()) {
        const std::string status = StatusText(m_spiChip);
        const bool bNone = m_spiChip.LastingStatus() == 0 && !m_spiChip.WriteProtectPinLow();
        if (status != m_strSavedStatus && !(bNone && m_strSavedStatus.empty())) {
            if (std::string error = SaveFileSafely(StatusFile(), status); !error.empty()) {
                return DescribedFault(std::move(error));
            }
            m_strSavedStatus = status;
        }
    }
    return {};
}
