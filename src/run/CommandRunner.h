// SPDX-License-Identifier: MIT
#pragma once

#include "bus/PortFault.h"
#include "bus/PortSession.h"
#include "core/BusRisk.h"
#include "core/ChipProgrammer.h"
#include "port/PortOptions.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// How a command ended, for a front end to word and show.
struct SCommandOutcome {
    // What the core said, in order. None after a port fault or a risk the
    // leave lacks: what the core concluded then is no answer.
    std::vector<std::string> messages;
    // The port failed during the command, or cannot carry the chip: the
    // front end words this fault instead.
    SPortFault fault;
    // A read the adapter turned out to split stopped before it sent anything:
    // the risk the user's leave does not cover.
    EBusRisk eLacking = EBusRisk::None;
    // The backup of the chip's old contents kept before the first page, and
    // a line for each older one removed or kept; empty when none was kept.
    std::string strBackupPath;
    std::vector<std::string> backupNotes;

    // Nothing went wrong: the command did what it was asked.
    bool Quiet() const { return messages.empty() && !fault && eLacking == EBusRisk::None; }
};

// The one way both front ends run a command: the programmer's messages held
// until the session has finished the command (a port fault makes them
// untrue), the system bus's risks checked before and after, termination
// signals held back during a write, the chip's old contents kept as a
// backup. The front ends word and show what comes back.
class CCommandRunner : private IOperationSink {
public:
    // Progress goes to `view` as the core makes it; messages come back in
    // the outcome. `session` is the one `port` opened: backups are named for
    // it, and its leave for the system bus is `port`'s. It must outlive the
    // runner, or be replaced first.
    CCommandRunner(IPortSession& session, const SPortOptions& port, IOperationSink& view);

    CChipProgrammer& Programmer() { return m_programmer; }
    const CChipProgrammer& Programmer() const { return m_programmer; }
    IPortSession& Session() { return *m_pSession; }
    // Moves to another session, opened as `port` says; the programmer lets
    // go of the old one, which may then be closed. The leave the user gave
    // for the old one goes with it.
    void Connect(IPortSession& session, const SPortOptions& port);

    // Before a write's first page the chip's old contents are kept as a
    // backup. A backup that cannot be saved stops the write with the message
    // `refusal` makes of the reason.
    void KeepBackups(std::function<std::string(const std::string&)> refusal);
    void KeepNoBackups();

    // A front end's own stop (a Stop button), asked besides a kept exit
    // signal: a write stops after the page in progress, a read soon.
    void SetStopRequest(std::function<bool()> stopped);

    // Leave for one more of the system bus's risks, as a Yes in the window
    // gives it; --allow-system-bus gives all of them.
    void Grant(EBusRisk risk) { m_leave.Grant(risk); }
    // The risk a command doing `access` would take without leave; none for
    // a chip the port cannot carry, which is refused anyway.
    EBusRisk Lacking(EChipAccess access) const;

    // Runs `command`, calls of the programmer on the image and files.
    SCommandOutcome Run(const std::function<void()>& command);
    // Runs `command` on the chip, doing `access`: refused before it starts
    // when the port cannot carry the chip or the leave lacks a risk. During
    // a write a termination signal waits until `show` has shown the outcome;
    // it then ends the program.
    SCommandOutcome RunOnChip(EChipAccess access, const std::function<void()>& command,
                              const std::function<void(const SCommandOutcome&)>& show = {});
    // Runs `command`, which reads the port whatever chip is chosen (detection),
    // as RunOnChip runs a read: refused only when the leave lacks a risk.
    SCommandOutcome RunOnPort(const std::function<void()>& command,
                              const std::function<void(const SCommandOutcome&)>& show = {});
    // The risk such a command would take without leave.
    EBusRisk LackingOnPort() const { return m_leave.Lacking(*m_pSession, EChipAccess::Read); }

private:
    void ResetProgress() override { m_view.ResetProgress(); }
    void StepProgress() override { m_view.StepProgress(); }
    void ShowMessage(const std::string& text) override { m_messages.push_back(text); }

    // The keeper the programmer hands the chip's old contents to.
    std::string KeepBackup(std::span<const uint8_t> old);
    // Runs `command`, then asks the session how it went.
    SCommandOutcome Finish(const std::function<void()>& command);

    IPortSession* m_pSession;
    IOperationSink& m_view;
    CChipProgrammer m_programmer;
    CBusLeave m_leave;
    // The port as it was opened, which backups are named for.
    SPortOptions m_port;
    std::function<std::string(const std::string&)> m_backupRefusal;
    std::vector<std::string> m_messages;
    // The command in progress's outcome, for the backup keeper.
    SCommandOutcome* m_pOutcome = nullptr;
};
