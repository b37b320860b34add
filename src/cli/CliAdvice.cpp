// SPDX-License-Identifier: MIT
#include "cli/CliAdvice.h"

const SPortAdvice& CliPortAdvice() {
    static const SPortAdvice advice{
        .strOtherParport = "name another port with --port=/dev/parportN",
        .strNameParport = "Name a parallel port device, such as --port=/dev/parport0.",
        .strOtherI2cBus = "name one with --port=/dev/i2c-N",
        .strNameI2cBus = "Name an I2C bus device, such as --port=/dev/i2c-1.",
        .strUsePpdev = "use --port=/dev/parport0 as a member of group lp",
        .strTrySimulate = "To try Kestrin without hardware, use --simulate.",
        .strLeaveTransfer = "Leave out --transfer to use what the adapter offers.",
        .strTryByteTransfer = "try --transfer=smbus-byte, the one most adapters offer",
        .strPinsSetting = "--address=",
        .strListCh341a = "\"kestrin-cli ports\" lists the CH341As Kestrin can use",
        .strNameCh341a = "Name one with --port=ch341a:BUS-PATH, such as --port=ch341a:1-1.4.",
    };
    return advice;
}

std::string BusRiskRefusal(const IPortSession& session, EBusRisk risk, const std::string& notDone) {
    const std::string what = risk == EBusRisk::Write
                                 ? "writes and erases on such a bus only with --allow-system-bus, "
                                   "once you are sure the chip at those addresses is the one you "
                                   "mean to program."
                                 : "reads such a chip on this bus only with --allow-system-bus, "
                                   "once you are sure the chip at that address is the one you "
                                   "mean.";
    return session.SystemBusWarning() + "\n" + BusRiskReason(risk) + "kestrin-cli " + what +
           "\nThe chip was not " + notDone + ".";
}
