// SPDX-License-Identifier: MIT
// A whole new image, and only that, counts as a new generation: the front
// ends tell a load or read that put one in from one that failed by it.
#include "core/ChipProgrammer.h"
#include "sim/SimulatedSession.h"
#include "support/RecordingSink.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Runs one programmer step per case against a simulated 24C02 and checks how far the image
// generation counter moved. Each case pairs a callable with the exact increase expected: 1 for a
// completed load or read, 0 for a failed one or a single-byte edit.
struct SCase {
    // Becomes part of the test's name, so it must be unique here and hold only letters, digits or
    // underscores.
    const char* pszName;
    std::function<void(CChipProgrammer&, CSimulatedSession&)> step;
    int nNewGenerations;
};

class ImageGenerationTest : public testing::TestWithParam<SCase> {};

TEST_P(ImageGenerationTest, CountsOnlyImagesPutInWhole) {
    SPortFault fault;
    const auto session = CSimulatedSession::Open("", FindChipType("24C02")->geometry, 0, fault);
    // Stops here on failure, since the lines below dereference the session.
    ASSERT_NE(session, nullptr) << fault.strText;
    CRecordingSink sink;
    CChipProgrammer programmer(*session, sink);
    programmer.SelectChip(*FindChipType("24C02"));
    // Taken after the chip is selected, so that setup cannot count towards the step.
    const uint64_t before = programmer.ImageGeneration();
    GetParam().step(programmer, *session);
    // The subtraction is unsigned: a counter that went backwards would wrap to a huge value and
    // fail too.
    EXPECT_EQ(programmer.ImageGeneration() - before,
              static_cast<uint64_t>(GetParam().nNewGenerations));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ImageGenerationTest,
    testing::Values(SCase{"Load",
                          [](CChipProgrammer& p, CSimulatedSession&) {
                              p.OpenData("four bytes", "\x01\x02\x03\x04", EImageFormat::Binary);
                          },
                          1},
                    SCase{"RefusedLoad",
                          [](CChipProgrammer& p, CSimulatedSession&) {
                              p.OpenData("not hex", "hello", EImageFormat::Hex);
                          },
                          0},
                    SCase{"Read", [](CChipProgrammer& p, CSimulatedSession&) { p.ReadChip(); }, 1},
                    SCase{"ReadWithNoChip",
                          [](CChipProgrammer& p, CSimulatedSession& s) {
                              // The chip leaves after the session opened, so the read itself
                              // fails.
                              s.SimulatedPort().Chip().SetPresent(false);
                              p.ReadChip();
                          },
                          0},
                    SCase{"AnEdit",
                          [](CChipProgrammer& p, CSimulatedSession&) { p.SetImageByte(3, 0x5A); },
                          0}),
    [](const testing::TestParamInfo<SCase>& info) { return std::string(info.param.pszName); });

} // namespace
