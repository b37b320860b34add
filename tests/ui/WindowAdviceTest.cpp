// SPDX-License-Identifier: MIT
// The window's words for what a port needs: its Port menu, never
// kestrin-cli's options.
#include "ui/WindowAdvice.h"
#include "support/PortWords.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowAdviceTest, NamesNoCommandLineOption) {
    for (const SPortAdvice* advice : {&WindowPortAdvice(), &StartupPortAdvice()}) {
        for (const std::string& text : EveryPortText(*advice)) {
            EXPECT_EQ(text.find("--"), std::string::npos) << text;
        }
    }
}

TEST(WindowAdviceTest, SaysWhereInTheWindowAnotherPortIsChosen) {
    SPortFault fault;
    fault.eCause = EPortFault::I2cBusOpenFailed;
    fault.strDevice = "/dev/i2c-9";
    fault.nErrno = EISDIR;
    EXPECT_EQ(WindowPortFaultText(fault),
              "Cannot open /dev/i2c-9: Is a directory.\nChoose an I2C bus in the Port menu (right "
              "click on the window).");
}

} // namespace
