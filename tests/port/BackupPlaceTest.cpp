// SPDX-License-Identifier: MIT
#include "port/BackupPlace.h"
#include "support/EnvironmentValue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(BackupPlaceTest, FolderFollowsTheXdgRules) {
    struct SCase {
        std::optional<std::string> state;
        std::optional<std::string> home;
        std::string folder; // empty: none, with a reason
    };
    // The last two columns meet in the row "state", "home": a relative HOME is no fallback for a
    // relative XDG_STATE_HOME, so no folder is expected.
    const SCase cases[] = {
        {"/var/s", "/home/u", "/var/s/kestrin/backups"},
        {std::nullopt, "/home/u", "/home/u/.local/state/kestrin/backups"},
        // A relative or empty XDG_STATE_HOME is ignored, as the rules say.
        {"state", "/home/u", "/home/u/.local/state/kestrin/backups"},
        {"", "/home/u", "/home/u/.local/state/kestrin/backups"},
        {std::nullopt, std::nullopt, ""},
        {"state", "home", ""},
        // No path shows a slash doubled.
        {"/var//s/", "/home/u", "/var/s/kestrin/backups"},
        {"/", "/home/u", "/kestrin/backups"},
        {std::nullopt, "/home/u//", "/home/u/.local/state/kestrin/backups"},
        {std::nullopt, "/", "/.local/state/kestrin/backups"},
    };
    for (const SCase& c : cases) {
        // Both objects are named so that they live to the end of the pass, past the call that
        // reads the environment.
        const CEnvironmentValue state("XDG_STATE_HOME", c.state);
        const CEnvironmentValue home("HOME", c.home);
        std::string error;
        EXPECT_EQ(BackupFolder(error), c.folder);
        // Exactly one of folder and reason may be filled: a row with an empty folder needs a
        // message, the others must leave `error` empty.
        EXPECT_EQ(error.empty(), !c.folder.empty()) << error;
    }
}

TEST(BackupPlaceTest, PortNamesAreShortAndSayWhichPort) {
    SPortOptions port;
    EXPECT_EQ(BackupPortName(port), "parport0");
    port.eKind = SPortOptions::EKind::I2cDev;
    port.strDevice = "/dev/i2c-7";
    EXPECT_EQ(BackupPortName(port), "i2c-7");
    // strDevice still holds "/dev/i2c-7" here and for Simulated below, so these two names also
    // show that a leftover device does not get into them.
    port.eKind = SPortOptions::EKind::Direct;
    EXPECT_EQ(BackupPortName(port), "direct");
    port.eKind = SPortOptions::EKind::Simulated;
    EXPECT_EQ(BackupPortName(port), "simulated");
    port.eKind = SPortOptions::EKind::Ch341a;
    // The device follows the kind's prefix whole, while "/dev/i2c-7" above lost its folder and got
    // no prefix.
    port.strDevice = "1-1.4";
    EXPECT_EQ(BackupPortName(port), "ch341a-1-1.4");
}

} // namespace
