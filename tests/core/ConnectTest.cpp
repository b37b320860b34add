// SPDX-License-Identifier: MIT
// Moving the core from one port to another, as the window's Port menu does.
#include "core/ChipProgrammer.h"
#include "sim/SimulatedSession.h"
#include "support/RecordingPort.h"
#include "support/RecordingSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A parallel port that records what the core does to it.
class CRecordingSession : public IPortSession {
public:
    IPortIo* Port() override { return &port; }
    IClock& Clock() override { return clock; }
    std::string Description() const override { return "recording port"; }
    SPortFault FinishCommand() override { return {}; }

    CRecordingPort port;
    CMonotonicClock clock;
};

TEST(ConnectTest, AnotherPortGetsSdaReleasedAndTheImageStays) {
    SPortFault fault;
    auto simulated = CSimulatedSession::Open("", SChipGeometry{}, 0, fault);
    ASSERT_NE(simulated, nullptr) << fault.strText;
    for (int i = 0; i < 1024; ++i) {
        simulated->SimulatedPort().Chip().Memory()[static_cast<size_t>(i)] =
            static_cast<uint8_t>(i * 5);
    }
    CRecordingSink sink;
    CChipProgrammer programmer(*simulated, sink);
    programmer.Initialise();
    programmer.ReadChip();
    ASSERT_EQ(sink.messages, std::vector<std::string>{});

    CRecordingSession other;
    programmer.Connect(other);
    // Only SDA released, as at start-up; the next command's BusReset does the rest.
    EXPECT_EQ(other.port.Trace(), "D<-FF");
    EXPECT_EQ(programmer.DataLen(), 1024);
    EXPECT_EQ(programmer.Image()[1023], static_cast<uint8_t>(1023 * 5));

    // Back on the simulated chip, Verify finds the image there unchanged.
    programmer.Connect(*simulated);
    programmer.VerifyChip();
    EXPECT_EQ(sink.messages, std::vector<std::string>{});
}

} // namespace
