// SPDX-License-Identifier: MIT
#include "ui/CommandLine.h"

#include <gtest/gtest.h>

namespace {

// Runs tables of arguments through the command line's parser and compares what comes back.
// Accepted arguments are judged by the fields ParseCommandLine fills in, refused ones by the whole
// error text, and the early search for help and version by the action InformationAction returns.
// The help text is checked by cutting out one option's entry and looking for phrases in it. Each
// row parsed gets a fresh SCommandLine and error string, so no row can pass on what an earlier one
// left.
TEST(CommandLineTest, TakesThePortOptionsHelpAndVersion) {
    struct SCase {
        std::vector<std::string> args;
        SCommandLine::EAction action;
        SPortOptions::EKind kind;
        // Empty also for a bare --simulate, so that row and --simulate=chip.bin differ only here.
        std::string chipFile;
    };
    // The row without arguments pins the defaults: Run on Ppdev with no chip file. With --simulate
    // and --help together the action becomes Help, yet the port is still recorded.
    const SCase cases[] = {
        {{}, SCommandLine::EAction::Run, SPortOptions::EKind::Ppdev, ""},
        {{"--simulate"}, SCommandLine::EAction::Run, SPortOptions::EKind::Simulated, ""},
        {{"--simulate=chip.bin"},
         SCommandLine::EAction::Run,
         SPortOptions::EKind::Simulated,
         "chip.bin"},
        {{"--port=direct"}, SCommandLine::EAction::Run, SPortOptions::EKind::Direct, ""},
        {{"--simulate", "--help"}, SCommandLine::EAction::Help, SPortOptions::EKind::Simulated, ""},
        {{"--version"}, SCommandLine::EAction::Version, SPortOptions::EKind::Ppdev, ""},
        // For the bus chosen last in the Port menu.
        {{"--transfer=smbus-byte"}, SCommandLine::EAction::Run, SPortOptions::EKind::Ppdev, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        SCommandLine commandLine;
        std::string error;
        // A refused row ends the test here, since its fields would mean nothing.
        ASSERT_TRUE(ParseCommandLine(c.args, commandLine, error)) << error;
        EXPECT_EQ(commandLine.eAction, c.action);
        EXPECT_EQ(commandLine.port.eKind, c.kind);
        EXPECT_EQ(commandLine.port.strChipFile, c.chipFile);
        // The expected value looks at the first argument only, so a new row must put its port
        // option first. The test for empty arguments has to come before args[0] is read.
        // --simulate with --help gives true; --version or --transfer alone gives false.
        EXPECT_EQ(commandLine.bPortChosen,
                  !c.args.empty() &&
                      (c.args[0].starts_with("--simulate") || c.args[0] == "--port=direct"));
    }
}

// Answered before Qt sees the arguments, whatever Qt options stand beside them.
TEST(CommandLineTest, HelpAndVersionAreFoundAmongQtOptions) {
    struct SCase {
        std::vector<std::string> args;
        SCommandLine::EAction action;
    };
    // Fusion and offscreen are values of the Qt options before them, and such loose words must not
    // stop the search. In the last row Help wins although --version comes first.
    const SCase cases[] = {
        {{"-style", "Fusion", "--simulate"}, SCommandLine::EAction::Run},
        {{"-platform", "offscreen", "--help"}, SCommandLine::EAction::Help},
        {{"--version", "-reverse"}, SCommandLine::EAction::Version},
        {{"--version", "--help"}, SCommandLine::EAction::Help},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(InformationAction(c.args), c.action);
    }
}

// The window asks where kestrin-cli refuses, and it has no erase.
TEST(CommandLineTest, HelpSaysWhatAllowSystemBusSparesTheWindow) {
    const std::string help = CommandLineHelp();
    const size_t start = help.find("  --allow-system-bus");
    // Must stop the test: substr throws when its start is npos.
    ASSERT_NE(start, std::string::npos) << help;
    // The entry ends where the next line starts with two spaces and a dash; its own continuation
    // lines are indented deeper. For the last option find returns npos, and substr then takes the
    // rest of the text.
    const std::string entry = help.substr(start, help.find("\n  -", start + 1) - start);
    EXPECT_NE(entry.find("without asking first"), std::string::npos) << entry;
    // The line break and indent are part of the match, so rewrapping this help entry means
    // changing the test too.
    EXPECT_NE(entry.find("Read or Verify that writes the\n                         chip's address"),
              std::string::npos)
        << entry;
    EXPECT_EQ(entry.find("erase"), std::string::npos) << entry;
}

TEST(CommandLineTest, RefusesAnythingElseSayingWhat) {
    struct SCase {
        std::vector<std::string> args;
        std::string error;
    };
    // Messages are compared in full, so a change to the list of known chips also changes the
    // 24CM04 row. The 25LC256 row expects the message to call the chip 25256, the name its maker's
    // name resolves to. --transfer is refused here beside --simulate, though the first test
    // accepts it without a port option.
    const SCase cases[] = {
        {{"--fast"}, "'--fast' is not an option of kestrin; kestrin --help lists them."},
        {{"--simulate", "chip.bin"},
         "--simulate takes its chip file after '=': use --simulate=chip.bin (--simulate alone "
         "simulates a chip that is not kept)."},
        {{"--simulate", "--port=direct"},
         "--port and --simulate both choose the port: give only one of them."},
        {{"--chip="}, "--chip needs a chip's name, such as --chip=24C256."},
        {{"--chip=25LC256", "--port=ch341a", "--speed=400k"},
         "--speed sets the I2C clock; the 25256 is an SPI EEPROM, which the CH341A clocks at its "
         "one SPI speed: leave out --speed."},
        {{"--chip=24CM04"},
         "--chip=24CM04 is not a chip Kestrin knows: use one of 24C01, 24C02, 24AA02E48, "
         "24AA02E64, 24AA02UID, 24AA025E48, 24AA025E64, 24C04, 24C08, 24C16, 24C32, 24C64, "
         "24C128, 24C256, 24LC515, 24C512, 24C1024, AT24C1024, 24LC1025, 24CM01, 24CM02, "
         "25010, 25020, 25040, 25080, 25LC080B, 25160, 25LC160B, 25320, 25640, 25128, 25256, "
         "25512, 25LC1024, "
         "25M01, 25M02, 93C46, 93C46A, 93C46B, AT93C46D, 93C56, 93C56A, 93C56B, 93C66, 93C66A, "
         "93C66B, 93C76, 93C76A, 93C76B, 93C86, 93C86A, 93C86B. A maker's name for one of them "
         "works too, as in AT24C256, "
         "24LC256-I/P, M24256, 25LC256 or M95256."},
        {{"--port"},
         "--port needs a value: --port=/dev/parportN, --port=/dev/i2c-N, --port=direct or "
         "--port=ch341a."},
        {{"--simulate", "--transfer=i2c"},
         "--transfer chooses the kind of transfer on an I2C bus (--port=/dev/i2c-N); on a "
         "parallel port or the simulated chip Kestrin drives the bus itself, with no kinds to "
         "choose from. Leave out --transfer."},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        SCommandLine commandLine;
        std::string error;
        // A row wrongly accepted does not stop the loop, so its error text and the remaining rows
        // are still checked.
        EXPECT_FALSE(ParseCommandLine(c.args, commandLine, error));
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
