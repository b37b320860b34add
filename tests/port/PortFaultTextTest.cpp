// SPDX-License-Identifier: MIT
// How the port words a fault around a front end's advice.
#include "port/PortFaultText.h"
#include "support/EveryPortFault.h"
#include "support/MarkedAdvice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Checks the text a user reads when a port cannot be used, built from a fault and the advice
// phrases a front end supplies. Sample faults from EveryPortFault are worded with marked phrases
// in angle brackets, so a phrase from the front end can be told from the port's own words. The
// first test looks at the shape of each text, with and without advice on simulation. The second
// looks up one sample per cause and compares how its text ends.
TEST(PortFaultTextTest, EveryFaultIsWordedAsWholeLines) {
    // A copy, so that clearing one phrase leaves the shared marked advice as it was for the other
    // tests.
    SPortAdvice silent = MarkedAdvice();
    silent.strTrySimulate.clear();
    // Both list elements need the same pointer type for the list to be deduced, so the address of
    // the non-const copy is cast to a const pointer.
    for (const SPortAdvice* advice : {&MarkedAdvice(), static_cast<const SPortAdvice*>(&silent)}) {
        for (const SPortFault& fault : EveryPortFault()) {
            const std::string text = PortFaultText(fault, *advice);
            SCOPED_TRACE(text);
            EXPECT_FALSE(text.empty());
            // An empty phrase joined with its line break would show up here as a blank line, or in
            // the next check as a trailing one.
            EXPECT_EQ(text.find("\n\n"), std::string::npos);
            EXPECT_NE(text.back(), '\n');
            if (!fault.strDevice.empty()) {
                EXPECT_NE(text.find(fault.strDevice), std::string::npos);
            }
        }
    }
}

// Which advice each cause ends with, and that it is the front end's phrase
// that says how to choose, never the port's own.
TEST(PortFaultTextTest, EachCauseTakesItsAdviceFromTheFrontEnd) {
    // Only the ending is compared, so the wording before it may change freely. An entry without
    // angle brackets at its end, such as Ch341aBusy, closes with the port's own words and takes no
    // closing phrase from the front end.
    const struct {
        EPortFault eCause;
        const char* ending;
    } cases[] = {
        {EPortFault::ParportMissing, "or <other parport>.\n<Try simulate.>"},
        {EPortFault::ParportDenied, "log out and back in.\n<Try simulate.>"},
        {EPortFault::ParportOpenFailed, ": Is a directory.\n<Name parport.>\n<Try simulate.>"},
        {EPortFault::NotParport,
         "(Inappropriate ioctl for device).\n<Name parport.>\n<Try simulate.>"},
        {EPortFault::ParportBusy, "then try again.\n<Try simulate.>"},
        {EPortFault::ParportClaimFailed, "then try again.\n<Try simulate.>"},
        {EPortFault::DirectUnavailable, "only on x86 PCs.\nThe kernel's ppdev driver needs no "
                                        "special rights: <use ppdev>.\n<Try simulate.>"},
        {EPortFault::DirectRefused, "refuses it to everyone.\nThe kernel's ppdev driver needs no "
                                    "special rights: <use ppdev>.\n<Try simulate.>"},
        {EPortFault::I2cBusMissing, "once it is plugged in), and <other I2C bus>."},
        {EPortFault::I2cBusOpenFailed, ": Is a directory.\n<Name I2C bus.>"},
        {EPortFault::NotI2cBus, "(Inappropriate ioctl for device).\n<Name I2C bus.>"},
        {EPortFault::ChosenTransferMissing, "24C32 and larger) need.\n<Leave transfer.>"},
        {EPortFault::TransferMissing, "cannot program such a chip on it.\nUse another adapter."},
        {EPortFault::Ch341aMissing,
         "see what is attached with \"lsusb\"; <list CH341As>.\n<Try simulate.>"},
        {EPortFault::Ch341aSerialMode,
         "move its jumper to I2C/SPI (not UART), and plug it back in."},
        {EPortFault::Ch341aDenied, "then plug the board in again."},
        {EPortFault::Ch341aBusy, "then try again."},
        {EPortFault::Ch341aSeveral,
         "Several CH341As are attached: ch341a:1-1.4, ch341a:3-2.\n<Name CH341A.>"},
        {EPortFault::Ch341aOpenFailed, "Unplug the board and plug it back in, then try again."},
        {EPortFault::Described, "The chip file is gone."},
    };
    const std::vector<SPortFault> faults = EveryPortFault();
    for (const auto& c : cases) {
        // Takes the first sample with this cause; later samples of the same cause are not compared
        // here.
        const auto fault = std::find_if(faults.begin(), faults.end(),
                                        [&](const SPortFault& f) { return f.eCause == c.eCause; });
        // Must stop the test, since the iterator is dereferenced next.
        ASSERT_NE(fault, faults.end());
        const std::string text = MarkedText(*fault);
        EXPECT_TRUE(text.ends_with(c.ending)) << text;
    }
}

} // namespace
