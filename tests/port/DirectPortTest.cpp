// SPDX-License-Identifier: MIT
#include "port/DirectPort.h"
#include "support/MarkedAdvice.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

namespace {

// Checks direct port access where it must fail: addresses outside the port's range leave a fault
// text to collect, and opening a session without the rights ends in advice.
TEST(DirectPortTest, AccessOutsideTheParallelPortIsRefusedNotMade) {
    // Without the permission an access would kill the program, so reaching
    // the checks proves nothing touched the hardware.
    CDirectPort port;
    port.PortOut(0x80, 0x55);
    // 0x37B is one past the last allowed address; a refused read gives 0xFF.
    EXPECT_EQ(port.PortIn(0x37B), 0xFF);
    const std::string fault = port.TakeFault();
    EXPECT_NE(fault.find("to write I/O port 0x080, outside the parallel port at 0x378-0x37A"),
              std::string::npos)
        << fault;
    // Taking the fault clears it.
    EXPECT_EQ(port.TakeFault(), "");
}

TEST(DirectPortTest, UserWithoutTheCapabilityIsToldWhatToDo) {
    EXPECT_EXIT(
        {
            if (getuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
                // Code 3 tells a failed change of user from a wrong result. The groups go first,
                // because setuid gives up the right to change them.
                _exit(3);
            }
            SPortFault fault;
            const bool refused = !OpenDirectSession(fault);
            fprintf(stderr, "%s", MarkedText(fault).c_str());
            _exit(refused ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        "Direct I/O at 0x378-0x37A was refused: .*\n(.*\n)?The kernel's ppdev driver needs no "
        "special rights: <use ppdev>.\n<Try simulate.>");
}

} // namespace
