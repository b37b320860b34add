// SPDX-License-Identifier: MIT
#include "port/OpenPortSession.h"
#include "support/MarkedAdvice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <grp.h>
#include <unistd.h>

namespace {

// The simulated chip's opener, failing with a known message and counting its calls.
struct SOpenerSpy {
    // Tells which way the options led: 0 after a real port was asked for, 1 after a simulated one.
    int nCalls = 0;
    FOpenSimulated Opener() {
        // The lambda holds a pointer to this spy, so the spy must outlive the opener; each test
        // keeps it as a local around the call.
        return [this](SPortFault& fault) -> std::unique_ptr<IPortSession> {
            ++nCalls;
            fault = DescribedFault("simulated chip refused");
            return nullptr;
        };
    }
};

// The kind stays at its default here. The device name has to come back in the fault, along with
// the errno of the failed open.
TEST(OpenPortSessionTest, PpdevOptionOpensThatDevice) {
    SPortOptions options;
    options.strDevice = "/dev/kestrin-no-such-port";
    SOpenerSpy spy;
    SPortFault fault;
    EXPECT_EQ(OpenPortSession(options, SChipGeometry{}, 0, MarkedAdvice(), fault, spy.Opener()),
              nullptr);
    EXPECT_EQ(fault.eCause, EPortFault::ParportMissing);
    EXPECT_EQ(fault.strDevice, "/dev/kestrin-no-such-port");
    EXPECT_EQ(fault.nErrno, ENOENT);
    EXPECT_EQ(spy.nCalls, 0);
}

TEST(OpenPortSessionTest, DirectOptionAsksForThePortPermission) {
    // Root may have it: ask as an ordinary user, in a child.
    EXPECT_EXIT(
        {
            if (getuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
                // Groups are dropped before the user, because a process that has given up root may
                // no longer change its groups. Exit code 3 sets a failed drop apart from a wrong
                // answer, which exits with 1.
                _exit(3);
            }
            SPortOptions options;
            options.eKind = SPortOptions::EKind::Direct;
            SOpenerSpy spy;
            SPortFault fault;
            const bool refused = OpenPortSession(options, SChipGeometry{}, 0, MarkedAdvice(), fault,
                                                 spy.Opener()) == nullptr;
            fprintf(stderr, "%s", MarkedText(fault).c_str());
            _exit(refused && spy.nCalls == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "Direct I/O at 0x378-0x37A was refused");
}

TEST(OpenPortSessionTest, SimulateOptionOpensThroughTheCallersOpener) {
    SPortOptions options;
    options.eKind = SPortOptions::EKind::Simulated;
    SOpenerSpy spy;
    SPortFault fault;
    EXPECT_EQ(OpenPortSession(options, SChipGeometry{}, 0, MarkedAdvice(), fault, spy.Opener()),
              nullptr);
    EXPECT_EQ(spy.nCalls, 1);
    // The opener's own wording has to reach the caller unchanged.
    EXPECT_EQ(fault.strText, "simulated chip refused");
}

} // namespace
