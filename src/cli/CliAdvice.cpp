// SPDX-License-Identifier: MIT
#include "cli/CliAdvice.h"

#include "files/FileMessages.h"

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
        .strOtherPortOrChip = "Name another port with --port, or another chip with --chip.",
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

std::string ChipFileSizeRefusal(const std::string& path, long long nFileSize,
                                const SChipType& chip) {
    const int size = chip.geometry.nSize;
    std::string text = "The chip file " + path + " holds " + GroupedNumber(nFileSize) +
                       " bytes, but a chip file for the " + chip.pszName + " holds exactly " +
                       GroupedNumber(size) + " bytes";
    // The size in kilobits too, as the chip's name gives it (24C32: 32 kbit).
    if (size % 128 == 0) {
        text += " (its whole " + std::to_string(size / 128) + " kbit)";
    }
    text += ". Kestrin has not used or changed it. ";
    const std::string other = "the name of a chip file of " + GroupedNumber(size) +
                              " bytes, or a new name to start with an erased chip.";
    if (const SChipType* fits = ChipOfSize(nFileSize)) {
        return text + "It is the size of a " + fits->pszName +
               ": to use it, choose that chip with -c " + fits->pszName + ". Otherwise give " +
               other;
    }
    return text + "Give " + other;
}
