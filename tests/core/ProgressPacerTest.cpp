// SPDX-License-Identifier: MIT
#include "core/ProgressPacer.h"
#include "support/RecordingSink.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The bar's position after each byte of an n-byte transfer.
std::vector<int> Positions(int n) {
    // Runs the pacer as a transfer does, with indices from 0 upwards and one call a byte, and
    // notes where the sink's bar stands after each.
    CRecordingSink sink;
    CProgressPacer pacer(sink, n);
    std::vector<int> positions;
    for (int i = 0; i < n; ++i) {
        pacer.AfterByte(i);
        positions.push_back(sink.position);
    }
    return positions;
}

struct SPacingCase {
    int n;
    int fullAtIndex; // first byte after which the bar stands at 128
};

class PacingTest : public testing::TestWithParam<SPacingCase> {};

// The equality holds both ways: the bar is not full before the given byte and stays at exactly 128
// after it, so one step too many fails as well.
TEST_P(PacingTest, BarEndsFullAndNeverPassesTheRange) {
    const auto positions = Positions(GetParam().n);
    ASSERT_EQ(positions.size(), size_t(GetParam().n));
    EXPECT_EQ(positions.back(), kProgressSteps);
    for (int i = 0; i < GetParam().n; ++i) {
        EXPECT_EQ(positions[i] == kProgressSteps, i >= GetParam().fullAtIndex) << "byte " << i;
        if (i > 0) {
            EXPECT_GE(positions[i], positions[i - 1]);
        }
    }
}

// From 128 bytes on, a step comes every n / 128 bytes, rounded down, and the bar is full at 127
// times that: 300 gives 2 and 254, 1000 gives 7 and 889. Below 128 it is full only at the last
// byte.
INSTANTIATE_TEST_SUITE_P(Lengths, PacingTest,
                         testing::Values(SPacingCase{1024, 1016}, SPacingCase{1000, 889},
                                         SPacingCase{300, 254}, SPacingCase{255, 127},
                                         SPacingCase{129, 127}, SPacingCase{128, 127},
                                         SPacingCase{127, 126}, SPacingCase{100, 99},
                                         SPacingCase{3, 2}, SPacingCase{1, 0}));

TEST(ProgressPacer, EveryEighthByteStepsForAWholeChip) {
    const auto positions = Positions(1024);
    for (int i = 0; i < 1024; ++i) {
        // The first byte already makes a step, and byte 1016 makes the 128th.
        EXPECT_EQ(positions[i], i / 8 + 1) << "byte " << i;
    }
}

TEST(ProgressPacer, ThousandBytesStepEverySeventhUpTo889) {
    const auto positions = Positions(1000);
    EXPECT_EQ(positions[0], 1);
    EXPECT_EQ(positions[6], 1);
    EXPECT_EQ(positions[7], 2);
    EXPECT_EQ(positions[882], 127);
    // 127 * 7 = 889 makes the last step; the 110 bytes after it add none.
    EXPECT_EQ(positions[889], 128);
}

TEST(ProgressPacer, ShortTransfersFollowTheProportion) {
    // After byte i of n < 128 the bar stands at (i + 1) * 128 / n.
    const auto positions = Positions(100);
    EXPECT_EQ(positions[0], 1);
    EXPECT_EQ(positions[1], 2);
    // 4 * 128 / 100 is 5.12, rounded down. Byte 2 stood at 3, so one byte can make two steps.
    EXPECT_EQ(positions[3], 5);
    EXPECT_EQ(positions[49], 64);
    const auto three = Positions(3);
    EXPECT_EQ(three, (std::vector<int>{42, 85, 128}));
}

} // namespace
