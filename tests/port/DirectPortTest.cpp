// SPDX-License-Identifier: MIT
#include "port/DirectPort.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

namespace {

TEST(DirectPortTest, AccessOutsideTheParallelPortIsRefusedNotMade) {
    // Without the permission an access would kill the program, so reaching
    // the checks proves nothing touched the hardware.
    CDirectPort port;
    port.PortOut(0x80, 0x55);
    EXPECT_EQ(port.PortIn(0x37B), 0xFF);
    const std::string fault = port.TakeFault();
    EXPECT_NE(fault.find("to write I/O port 0x080, outside the parallel port at 0x378-0x37A"),
              std::string::npos)
        << fault;
    EXPECT_EQ(port.TakeFault(), "");
}

TEST(DirectPortTest, UserWithoutTheCapabilityIsToldWhatToDo) {
    EXPECT_EXIT(
        {
            if (getuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
                _exit(3);
            }
            std::string error;
            const bool refused = !OpenDirectSession(error);
            fprintf(stderr, "%s", error.c_str());
            _exit(refused ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        "Direct I/O at 0x378-0x37A was refused: .*\n(.*\n)?.*--port=/dev/parport0 as a member of "
        "group lp.\nTo try Kestrin without hardware, use --simulate.");
}

} // namespace
