// SPDX-License-Identifier: MIT
#include "cli/CliArguments.h"

#include <gtest/gtest.h>

namespace {

using EAction = SCliArguments::EAction;
using EKind = SPortOptions::EKind;

struct SGoodCase {
    std::vector<std::string> args;
    EAction action;
    EKind port;
    std::string device;
    std::string chipFile;
    std::string file;
};

class GoodArguments : public testing::TestWithParam<SGoodCase> {};

TEST_P(GoodArguments, Parse) {
    SCliArguments out;
    std::string error;
    ASSERT_TRUE(ParseCliArguments(GetParam().args, out, error)) << error;
    EXPECT_EQ(out.action, GetParam().action);
    EXPECT_EQ(out.port.kind, GetParam().port);
    EXPECT_EQ(out.port.device, GetParam().device);
    EXPECT_EQ(out.port.chipFile, GetParam().chipFile);
    EXPECT_EQ(out.file, GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GoodArguments,
    testing::Values(
        SGoodCase{{"read", "a.hex"}, EAction::Read, EKind::Ppdev, "/dev/parport0", "", "a.hex"},
        SGoodCase{{"--port=/dev/parport1", "write", "b.bin"},
                  EAction::Write,
                  EKind::Ppdev,
                  "/dev/parport1",
                  "",
                  "b.bin"},
        SGoodCase{{"verify", "--port=direct", "c.hex"},
                  EAction::Verify,
                  EKind::Direct,
                  "/dev/parport0",
                  "",
                  "c.hex"},
        SGoodCase{{"--simulate", "read", "x.bin"},
                  EAction::Read,
                  EKind::Simulated,
                  "/dev/parport0",
                  "",
                  "x.bin"},
        SGoodCase{{"--simulate=chip.img", "write", "--", "-odd.hex"},
                  EAction::Write,
                  EKind::Simulated,
                  "/dev/parport0",
                  "chip.img",
                  "-odd.hex"},
        SGoodCase{{"--help"}, EAction::Help, EKind::Ppdev, "/dev/parport0", "", ""},
        SGoodCase{{"read", "--version"}, EAction::Version, EKind::Ppdev, "/dev/parport0", "", ""}));

struct SBadCase {
    std::vector<std::string> args;
    std::string errorPart;
};

class BadArguments : public testing::TestWithParam<SBadCase> {};

TEST_P(BadArguments, RefusedWithReason) {
    SCliArguments out;
    std::string error;
    EXPECT_FALSE(ParseCliArguments(GetParam().args, out, error));
    EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadArguments,
    testing::Values(SBadCase{{}, "no command given"},
                    SBadCase{{"erase", "a.bin"}, "unknown command erase"},
                    SBadCase{{"read"}, "read needs a FILE"},
                    SBadCase{{"write", "a.bin", "b.bin"}, "one FILE only"},
                    SBadCase{{"--fast", "read", "a.bin"}, "unknown option --fast"},
                    SBadCase{{"--port=lpt1", "read", "a.bin"}, "is not a port"},
                    SBadCase{{"--port", "read", "a.bin"}, "--port needs a value"},
                    SBadCase{{"--simulate=", "read", "a.bin"}, "needs a chip file name"}));

} // namespace
