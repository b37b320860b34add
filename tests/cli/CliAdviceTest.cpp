// SPDX-License-Identifier: MIT
// kestrin-cli's words for what a port or a system bus needs: its options,
// never the window's menus.
#include "cli/CliAdvice.h"
#include "support/PortWords.h"

#include <gtest/gtest.h>

namespace {

// Holds kestrin-cli's port messages to command-line wording. One test searches each text
// EveryPortText builds from CliPortAdvice for the window's words; the other feeds two faults to
// PortFaultText and compares the whole message.
TEST(CliAdviceTest, NamesOptionsNeverTheWindow) {
    for (const std::string& text : EveryPortText(CliPortAdvice())) {
        EXPECT_EQ(text.find("menu"), std::string::npos) << text;
        EXPECT_EQ(text.find("window"), std::string::npos) << text;
    }
}

TEST(CliAdviceTest, SaysWhichOptionChoosesAnotherPort) {
    SPortFault fault;
    fault.eCause = EPortFault::ParportMissing;
    fault.strDevice = "/dev/parport1";
    // The errno supplies the reason in the first sentence: ENOENT reads "No such file or
    // directory".
    fault.nErrno = ENOENT;
    EXPECT_EQ(PortFaultText(fault, CliPortAdvice()),
              "Cannot open /dev/parport1: No such file or directory.\nThere is no parallel port "
              "there, or the kernel's ppdev driver is not loaded: load it with \"sudo modprobe "
              "ppdev\", check that the port is enabled in the firmware settings, or name another "
              "port with --port=/dev/parportN.\nTo try Kestrin without hardware, use --simulate.");
    // The fault is reused with /dev/parport1 still in strDevice, yet the expected text names
    // /dev/parport0: that path belongs to the advice, not to the fault.
    fault.eCause = EPortFault::DirectUnavailable;
    EXPECT_EQ(PortFaultText(fault, CliPortAdvice()),
              "Direct I/O is not available on this machine: direct I/O ports exist only on x86 "
              "PCs.\nThe kernel's ppdev driver needs no special rights: use --port=/dev/parport0 "
              "as a member of group lp.\nTo try Kestrin without hardware, use --simulate.");
}

} // namespace
