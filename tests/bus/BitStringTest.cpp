// SPDX-License-Identifier: MIT
#include "bus/MicrowireEeprom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Bits go out most significant first, and a field wider than the value's 32
// bits starts with zeros: a READ clocks as many as its words have.
TEST(BitStringTest, AppendPacksTheLowBitsMostSignificantFirst) {
    struct SCase {
        uint32_t value;
        int nBits;
        std::vector<uint8_t> bytes;
    };
    const SCase cases[] = {
        {0b101, 3, {0xA0}},
        {0x1FF, 8, {0xFF}},
        {0xFFFFFFFF, 33, {0x7F, 0xFF, 0xFF, 0xFF, 0x80}},
        {1, 40, {0x00, 0x00, 0x00, 0x00, 0x01}},
        {0, 1025, std::vector<uint8_t>(129, 0)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.nBits);
        CBitString bits;
        bits.Append(c.value, c.nBits);
        EXPECT_EQ(bits.Bits(), c.nBits);
        EXPECT_EQ(bits.Bytes(), c.bytes);
    }
}

} // namespace
