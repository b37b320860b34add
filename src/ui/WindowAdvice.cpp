// SPDX-License-Identifier: MIT
#include "ui/WindowAdvice.h"

// Supplies the wording that turns port trouble into steps a user of the window can take. Two sets
// of phrases fill the same SPortAdvice fields: one for a user with the window open, the other for
// a start that named a port, which first sends the user back to start without one. Each set is
// built on its first call and returned by reference, valid until the program ends.
// WindowPortFaultText words a fault with the first set, while BusRiskQuestion takes its text from
// the session and the risk instead.
const SPortAdvice& WindowPortAdvice() {
    static const SPortAdvice advice{
        .strOtherParport = "choose another port in the Port menu (right click on the window)",
        .strNameParport = "Choose a parallel port in the Port menu (right click on the window).",
        .strOtherI2cBus = "choose one in the Port menu (right click on the window)",
        .strNameI2cBus = "Choose an I2C bus in the Port menu (right click on the window).",
        .strUsePpdev = "choose /dev/parport0 in the Port menu (right click on the window) as a "
                       "member of group lp",
        .strTrySimulate = "To try Kestrin without hardware, choose Simulated chip in the Port "
                          "menu (right click on the window).",
        .strLeaveTransfer = "Start Kestrin again without choosing a transfer, and it uses what "
                            "the adapter offers.",
        .strTryByteTransfer = "start Kestrin with SMBus byte transfers, the ones most adapters "
                              "offer (\"man kestrin\" says how)",
        // The window has no setting of its own for the pins: they are told bit by bit.
        .strPinsSetting = {},
        .strListCh341a = "the Port menu (right click on the window) lists the CH341As Kestrin "
                         "can use",
        .strNameCh341a = "Choose one in the Port menu (right click on the window).",
        .strOtherPortOrChip = "Choose another port in the Port menu, or another chip in the Chip "
                              "menu (right click on the window).",
    };
    return advice;
}

// Three entries are copied from WindowPortAdvice(), so a change there reaches both sets. The call
// inside the initializer builds the other set first if nobody has asked for it yet, which makes
// the order of the calls irrelevant. Some entries are full sentences and others lower-case
// fragments without a full stop; a changed entry should keep its form.
const SPortAdvice& StartupPortAdvice() {
    static const SPortAdvice advice{
        .strOtherParport = "start Kestrin without naming a port, and choose another port in its "
                           "Port menu (right click on the window)",
        .strNameParport = "Start Kestrin without naming a port, and choose a parallel port in its "
                          "Port menu (right click on the window).",
        .strOtherI2cBus = "start Kestrin without naming a port, and choose a bus in its Port menu "
                          "(right click on the window)",
        .strNameI2cBus = "Start Kestrin without naming a port, and choose an I2C bus in its Port "
                         "menu (right click on the window).",
        .strUsePpdev = "start Kestrin without naming a port, and choose /dev/parport0 in its Port "
                       "menu (right click on the window) as a member of group lp",
        .strTrySimulate = "To try Kestrin without hardware, start it without naming a port, and "
                          "choose Simulated chip in its Port menu (right click on the window).",
        .strLeaveTransfer = WindowPortAdvice().strLeaveTransfer,
        .strTryByteTransfer = WindowPortAdvice().strTryByteTransfer,
        .strPinsSetting = WindowPortAdvice().strPinsSetting,
        .strListCh341a = "start Kestrin without naming a port: its Port menu (right click on the "
                         "window) lists the CH341As it can use",
        .strNameCh341a = "Start Kestrin without naming a port, and choose one in its Port menu "
                         "(right click on the window).",
        .strOtherPortOrChip = "Start Kestrin with another port or another chip, or choose them "
                              "in its Port and Chip menus (right click on the window).",
    };
    return advice;
}

// Uses the open window's advice even for a fault met during startup; a caller who wants the
// startup wording has to pass StartupPortAdvice() to PortFaultText itself.
std::string WindowPortFaultText(const SPortFault& fault) {
    return PortFaultText(fault, WindowPortAdvice());
}

// Joins the session's warning, a blank line, the reason for this risk and the question, in that
// order. Nothing is put between reason and question, so any space there comes from BusRiskReason.
// EBusRisk::Write gets the question that warns of losing the chip's contents; every other value
// gets the read question, so a new kind of risk would be asked about as a read until it has its
// own branch.
std::string BusRiskQuestion(const IPortSession& session, EBusRisk risk) {
    const std::string question =
        risk == EBusRisk::Write
            ? "Write to the chip at this address anyway? Choose Yes only when you are sure it is "
              "the chip you mean to program: what it holds now is lost."
            : "Read the chip at this address anyway? Choose Yes only when you are sure it is the "
              "chip you mean.";
    return session.SystemBusWarning() + "\n\n" + BusRiskReason(risk) + question;
}
