// SPDX-License-Identifier: MIT
// A chip of a family the port cannot carry: every command refuses it before
// a single access, and the image stays as it was.
#include "core/ChipProgrammer.h"
#include "core/Messages.h"
#include "sim/SimulatedSession.h"
#include "support/RecordingPort.h"
#include "support/RecordingSink.h"
#include "support/SpiOnlySession.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Checks that the core compares the selected chip's bus with what the port or session can carry
// before it does anything else. Commands() lists the calls as data, and the first test runs each
// on a fresh programmer with a 16-byte file open, then looks at the port accesses, the one refusal
// and the image. The second test turns the mismatch round, with I2C chips on a session that has
// SPI but no I2C, and the last asks Carries() directly about each family.
SChipType SpiChip() {
    SChipGeometry geometry;
    geometry.nSize = 32768;
    geometry.nPageBytes = 64;
    geometry.nAddressBytes = 2;
    geometry.eBus = EChipBus::Spi;
    return {"25LC256", geometry};
}

struct SCommandCase {
    const char* pszName;
    const char* pszAction; // as the refusal names it
    std::function<void(CChipProgrammer&)> run;
};

// Built once, on the first call, and handed out by reference. A new command that touches the chip
// belongs in this table with the verb its refusal uses.
const std::vector<SCommandCase>& Commands() {
    static const std::vector<SCommandCase> commands = {
        {"Read", "read", [](CChipProgrammer& p) { p.ReadChip(); }},
        {"Verify", "verified", [](CChipProgrammer& p) { p.VerifyChip(); }},
        {"VerifyFile", "verified", [](CChipProgrammer& p) { p.VerifyFile(); }},
        {"CompareImage", "verified",
         [](CChipProgrammer& p) {
             std::vector<SByteDifference> differences;
             // A refused comparison must return false, so that an empty list of differences is not
             // taken for a match.
             EXPECT_FALSE(p.CompareImage(differences));
         }},
        {"Write", "written", [](CChipProgrammer& p) { p.ProgramImage(); }},
        {"WriteEdited", "written",
         [](CChipProgrammer& p) {
             p.ProgramEditedImage("the edited image", std::vector<bool>(16, true));
         }},
        // The file changed on disk since it was opened: the refusal comes
        // before Write reloads it, so the image keeps what was opened.
        {"WriteFile", "written",
         [](CChipProgrammer& p) {
             // The temporary stream closes at the end of this statement, so the new content is on
             // disk before ProgramChip runs.
             std::ofstream(p.Path(), std::ios::binary) << std::string(32, '\x11');
             p.ProgramChip();
         }},
    };
    return commands;
}

TEST(UncarriedChipTest, ParallelPortRefusesAnSpiChipBeforeAnyAccess) {
    static const SChipType chip = SpiChip();
    for (const SCommandCase& command : Commands()) {
        SCOPED_TRACE(command.pszName);
        // Port, sink, programmer and folder are new for each command, so the file rewritten by
        // WriteFile does not reach another case.
        CRecordingPort port;
        CRecordingSink sink;
        CChipProgrammer programmer(port, sink);
        programmer.Initialise();
        programmer.SelectChip(chip);
        const CTempDir files;
        std::ofstream(files.Path("fw.bin"), std::ios::binary) << std::string(16, '\x5A');
        programmer.OpenFile(files.Path("fw.bin"), "bin");
        ASSERT_EQ(sink.messages.size(), 0U);
        // Drops whatever the setup did on the port, so the count below belongs to the command
        // alone.
        port.accesses.clear();

        command.run(programmer);
        EXPECT_EQ(port.accesses.size(), 0U);
        ASSERT_EQ(sink.messages.size(), 1U);
        EXPECT_EQ(sink.messages[0], "The chip was not " + std::string(command.pszAction) +
                                        ": the 25LC256 is an SPI EEPROM, and this port cannot "
                                        "carry SPI chips. Choose a port that can.");
        // Had WriteFile reloaded the changed file, the length would be 32 and byte 15 would be
        // 0x11. Byte 16 is the first past the opened file and still holds the 0xFF fill.
        EXPECT_EQ(programmer.DataLen(), 16);
        EXPECT_EQ(programmer.Image()[15], 0x5A);
        EXPECT_EQ(programmer.Image()[16], 0xFF);
    }
}

TEST(UncarriedChipTest, SessionWithoutI2cRefusesEvery24CxxChip) {
    CSpiOnlySession session;
    CRecordingSink sink;
    CChipProgrammer programmer(session, sink);
    programmer.Initialise();
    for (const SChipType& chip : ChipTypes()) {
        if (chip.geometry.eBus != EChipBus::I2c) {
            continue;
        }
        SCOPED_TRACE(chip.pszName);
        // One programmer serves all the chips, so the last refusal must go before the next is
        // counted.
        sink.messages.clear();
        programmer.SelectChip(chip);
        programmer.ReadChip();
        ASSERT_EQ(sink.messages.size(), 1U);
        EXPECT_EQ(sink.messages[0], "The chip was not read: the " + std::string(chip.pszName) +
                                        " is an I2C EEPROM, and this port cannot carry I2C "
                                        "chips. Choose a port that can.");
    }
    // The session's SPI side was not used as a substitute, and with no file opened and no read
    // done the image has no length.
    EXPECT_EQ(session.spi.transfers, 0);
    EXPECT_EQ(programmer.DataLen(), 0);
}

TEST(UncarriedChipTest, SessionsSayWhichFamiliesTheyCarry) {
    SPortFault fault;
    // A default geometry is enough here: the simulated session carries all three families
    // whichever chip it was opened for.
    const auto simulated = CSimulatedSession::Open("", SChipGeometry{}, 0, fault);
    ASSERT_NE(simulated, nullptr) << fault.strText;
    CSpiOnlySession spiOnly;
    struct SCase {
        IPortSession* pSession;
        bool bI2c, bSpi, bMicrowire;
    } const cases[] = {{simulated.get(), true, true, true}, {&spiOnly, false, true, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pSession->Description());
        EXPECT_EQ(Carries(*c.pSession, EChipBus::I2c), c.bI2c);
        EXPECT_EQ(Carries(*c.pSession, EChipBus::Spi), c.bSpi);
        EXPECT_EQ(Carries(*c.pSession, EChipBus::Microwire), c.bMicrowire);
    }
}

} // namespace
