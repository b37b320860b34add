// SPDX-License-Identifier: MIT
#include "run/CommandRunner.h"

#include "port/BackupPlace.h"
#include "port/ExitSignals.h"

#include <optional>
#include <utility>
#include <vector>

// Runs commands on the chip or port and turns each into one SCommandOutcome for the caller.
// RunOnChip and RunOnPort first check what the bus allows, then hand the command to Finish, which
// collects its messages and asks the session for a port fault. During a command m_pOutcome points
// at the outcome being built, so that KeepBackup, called back by the programmer, can add a fault
// or the backup's path. A port fault outranks the messages. The session is held by pointer and
// must outlive its use here.
CCommandRunner::CCommandRunner(IPortSession& session, const SPortOptions& port,
                               IOperationSink& view)
    : m_pSession(&session), m_view(view), m_programmer(session, *this),
      m_leave(port.bAllowSystemBus), m_port(port) {
    m_programmer.SetStopRequest(ExitSignalKept);
}

void CCommandRunner::SetStopRequest(std::function<bool()> stopped) {
    // This replaces the request set in the constructor, so the exit signal is asked about here
    // again; an empty `stopped` leaves only that.
    m_programmer.SetStopRequest(
        [stopped = std::move(stopped)] { return ExitSignalKept() || (stopped && stopped()); });
}

// All four change together: with an old m_pSession, commands would run on the new port while
// Finish asked the old one for faults.
void CCommandRunner::Connect(IPortSession& session, const SPortOptions& port) {
    m_programmer.Connect(session);
    m_pSession = &session;
    m_leave = CBusLeave(port.bAllowSystemBus);
    m_port = port;
}

void CCommandRunner::KeepBackups(std::function<std::string(const std::string&)> refusal) {
    m_backupRefusal = std::move(refusal);
    m_programmer.SetKeepOldContents(
        [this](std::span<const uint8_t> old) { return KeepBackup(old); });
}

void CCommandRunner::KeepNoBackups() {
    m_backupRefusal = nullptr;
    m_programmer.SetKeepOldContents(nullptr);
}

// Works only inside a command run by Finish, which sets m_pOutcome. An empty return means the
// backup was kept; other text is the reason it was not.
std::string CCommandRunner::KeepBackup(std::span<const uint8_t> old) {
    // A parallel port that failed during the read returned idle lines, not
    // the chip's contents: that is no backup, and the chip is left alone.
    if (SPortFault fault = m_pSession->FinishCommand()) {
        // Asking a session for its fault can clear it, so it is stored now: the call in Finish may
        // find nothing.
        m_pOutcome->fault = std::move(fault);
        // Never shown: the fault replaces what the core says.
        return "The port failed.";
    }
    // A backup keeps the chip's own byte order, whatever order the files have.
    std::vector<uint8_t> bytes(old.begin(), old.end());
    // 12 34 56 78 becomes 34 12 78 56; an odd last byte stays where it is.
    if (m_programmer.SwapBytes()) {
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            std::swap(bytes[i], bytes[i + 1]);
        }
    }
    const SBackupSaved saved =
        SaveChipBackup(BackupChipName(m_programmer.Chip(), m_programmer.WordBits()), m_port, bytes);
    if (!saved.strMessage.empty()) {
        return m_backupRefusal(saved.strMessage);
    }
    m_pOutcome->strBackupPath = saved.strPath;
    m_pOutcome->backupNotes = saved.notes;
    return "";
}

EBusRisk CCommandRunner::Lacking(EChipAccess access) const {
    if (!Carries(*m_pSession, m_programmer.Chip().geometry.eBus)) {
        return EBusRisk::None;
    }
    return m_leave.Lacking(*m_pSession, access);
}

// Commands must not nest: an inner call would clear the outer one's messages and leave m_pOutcome
// null.
SCommandOutcome CCommandRunner::Finish(const std::function<void()>& command) {
    SCommandOutcome outcome;
    m_pOutcome = &outcome;
    m_messages.clear();
    command();
    m_pOutcome = nullptr;
    outcome.messages = std::exchange(m_messages, {});
    if (SPortFault fault = m_pSession->FinishCommand()) {
        outcome.fault = std::move(fault);
    }
    if (outcome.fault) {
        // Only the messages go; the path of a backup saved before the fault stays in the outcome.
        outcome.messages.clear();
    }
    return outcome;
}

SCommandOutcome CCommandRunner::Run(const std::function<void()>& command) {
    return Finish(command);
}

SCommandOutcome CCommandRunner::RunOnChip(EChipAccess access, const std::function<void()>& command,
                                          const std::function<void(const SCommandOutcome&)>& show) {
    // Declared outside the `if` so that it lasts until the function returns, after `show` has run.
    std::optional<CDeferredExitSignals> deferred;
    if (access == EChipAccess::Write) {
        deferred.emplace();
    }
    SCommandOutcome outcome;
    const SChipType& chip = m_programmer.Chip();
    if (!Carries(*m_pSession, chip.geometry.eBus)) {
        outcome.fault.eCause = EPortFault::ChipNotCarried;
        outcome.fault.strDevice = m_pSession->Description();
        outcome.fault.strChip = chip.pszName;
        outcome.fault.eBus = chip.geometry.eBus;
    } else if ((outcome.eLacking = Lacking(access)) == EBusRisk::None) {
        m_leave.Apply(*m_pSession);
        outcome = Finish(command);
        // A read the adapter turns out to split stops before sending
        // anything: then the risk is the answer, not what the core said.
        if (!outcome.fault && (outcome.eLacking = Lacking(access)) != EBusRisk::None) {
            outcome.messages.clear();
        }
    }
    if (show) {
        show(outcome);
    }
    return outcome;
}

// Unlike RunOnChip, this neither checks the chip's bus nor defers exit signals.
SCommandOutcome CCommandRunner::RunOnPort(const std::function<void()>& command,
                                          const std::function<void(const SCommandOutcome&)>& show) {
    SCommandOutcome outcome;
    if ((outcome.eLacking = LackingOnPort()) == EBusRisk::None) {
        m_leave.Apply(*m_pSession);
        outcome = Finish(command);
    }
    if (show) {
        show(outcome);
    }
    return outcome;
}
