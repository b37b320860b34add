// SPDX-License-Identifier: MIT
#include "files/HexDump.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct SDumpCase {
    const char* name;
    std::string bytes;
};

// What `hexdump -C` prints for a file holding `bytes`.
std::string HexdumpOf(const CTempDir& dir, const std::string& bytes) {
    WriteBytes(dir.Path("in.bin"), bytes);
    const std::string command = std::string("'") + KESTRIN_HEXDUMP + "' -C '" + dir.Path("in.bin") +
                                "' >'" + dir.Path("out.txt") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadBytes(dir.Path("out.txt"));
}

class HexDumpTest : public testing::TestWithParam<SDumpCase> {};

TEST_P(HexDumpTest, PrintsWhatHexdumpPrints) {
    if (std::string(KESTRIN_HEXDUMP).empty()) {
        GTEST_FAIL() << "hexdump was not found when the build was configured; run "
                        "scripts/setup.sh (it installs bsdextrautils) and configure again.";
    }
    const CTempDir dir;
    const std::string& bytes = GetParam().bytes;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(FormatHexDump({data, bytes.size()}), HexdumpOf(dir, bytes));
}

std::string Counting(int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i) {
        bytes += static_cast<char>(i);
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexDumpTest,
    testing::Values(SDumpCase{"Empty", ""}, SDumpCase{"ShortLine", "AB\x01\x7F~ z"},
                    SDumpCase{"EveryByteValue", Counting(256)},
                    // An erased chip: one line, a star for all the repeats, the length.
                    SDumpCase{"Erased", std::string(1024, '\xFF')},
                    // Repeats, a different line, repeats again, and a short last line
                    // that equals the start of the one before it.
                    SDumpCase{"RepeatsBrokenAndShortEnd",
                              std::string(48, 'a') + std::string(16, 'b') + std::string(40, 'b')},
                    SDumpCase{"TwoEqualLinesOnly", std::string(32, '\0')}),
    [](const testing::TestParamInfo<SDumpCase>& info) { return info.param.name; });

} // namespace
