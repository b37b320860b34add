// SPDX-License-Identifier: MIT
// The command runner both front ends use: what comes back for them to word.
#include "run/CommandRunner.h"
#include "sim/SimulatedSession.h"
#include "support/EnvironmentValue.h"
#include "support/MarkedAdvice.h"
#include "support/RecordingPort.h"
#include "support/RecordingSink.h"
#include "support/SpiOnlySession.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// A parallel port with no chip on it whose session reports, after each
// command, that it failed meanwhile.
class CFailingSession : public IPortSession {
public:
    IPortIo* Port() override { return &port; }
    IClock& Clock() override { return clock; }
    std::string Description() const override { return "failing port"; }
    SPortFault FinishCommand() override { return DescribedFault("The port stopped working."); }

    CRecordingPort port;
    CMonotonicClock clock;
};

std::unique_ptr<CSimulatedSession> OpenSimulated() {
    SPortFault fault;
    std::unique_ptr<CSimulatedSession> session =
        CSimulatedSession::Open("", SChipGeometry{}, 0, fault);
    EXPECT_NE(session, nullptr) << fault.strText;
    return session;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(CommandRunnerTest, ChipThePortCannotCarryIsRefusedBeforeTheCommandRuns) {
    CSpiOnlySession session;
    CRecordingSink view;
    CCommandRunner runner(session, {}, view);
    bool bRan = false;
    bool bShown = false;
    const SCommandOutcome outcome = runner.RunOnChip(
        EChipAccess::Write, [&] { bRan = true; },
        [&](const SCommandOutcome& shown) {
            bShown = shown.fault.eCause == EPortFault::ChipNotCarried;
        });
    EXPECT_FALSE(bRan);
    EXPECT_TRUE(bShown);
    EXPECT_FALSE(outcome.Quiet());
    EXPECT_EQ(runner.Lacking(EChipAccess::Write), EBusRisk::None);
    EXPECT_EQ(MarkedText(outcome.fault),
              "The 24C08 is an I2C EEPROM, which Kestrin cannot drive on the SPI-only board: "
              "nothing was sent to the chip.\n<Other port or chip.>");
    EXPECT_EQ(session.spi.transfers, 0);
}

// Detection asks the port, not the chip chosen: a chip the port cannot carry
// stops nothing there.
TEST(CommandRunnerTest, DetectionRunsWhateverChipIsChosen) {
    CSpiOnlySession session;
    CRecordingSink view;
    CCommandRunner runner(session, {}, view);
    SDetection found;
    const SCommandOutcome outcome = runner.RunOnPort([&] { found = runner.Programmer().Detect(); });
    EXPECT_FALSE(outcome.fault);
    EXPECT_GT(session.spi.transfers, 0);
    EXPECT_EQ(found.ExitStatus(), 2);
}

TEST(CommandRunnerTest, PortFaultReplacesWhatTheCoreConcluded) {
    CFailingSession session;
    CRecordingSink view;
    CCommandRunner runner(session, {}, view);
    const SCommandOutcome outcome =
        runner.RunOnChip(EChipAccess::Read, [&] { runner.Programmer().ReadChip(); });
    // The core found no chip; the port says why, and only that is true.
    EXPECT_EQ(outcome.messages, std::vector<std::string>{});
    EXPECT_EQ(outcome.fault.strText, "The port stopped working.");
    EXPECT_GT(session.port.accesses.size(), 0U);
}

TEST(CommandRunnerTest, WriteKeepsTheOldContentsOrStopsWithTheFrontEndsWords) {
    const CTempDir dir;
    const CEnvironmentValue state{"XDG_STATE_HOME", dir.Path("state")};
    const std::unique_ptr<CSimulatedSession> session = OpenSimulated();
    ASSERT_NE(session, nullptr);
    std::vector<uint8_t>& chip = session->SimulatedPort().Chip().Memory();
    chip.assign(chip.size(), 0x3C);
    CRecordingSink view;
    SPortOptions port;
    port.eKind = SPortOptions::EKind::Simulated;
    CCommandRunner runner(*session, port, view);
    runner.Programmer().Initialise();
    runner.KeepBackups([](const std::string& why) { return "[refused] " + why; });
    const auto write = [&] {
        return runner.RunOnChip(EChipAccess::Write, [&] {
            runner.Programmer().OpenData("FILE", std::string(1024, '\x42'), EImageFormat::Binary);
            runner.Programmer().ProgramImage();
        });
    };

    const SCommandOutcome kept = write();
    EXPECT_TRUE(kept.Quiet()) << (kept.messages.empty() ? "" : kept.messages[0]);
    ASSERT_FALSE(kept.strBackupPath.empty());
    EXPECT_EQ(ReadAll(kept.strBackupPath), std::string(1024, '\x3C'));
    EXPECT_EQ(chip[1023], 0x42);

    // The backups' folder is a file now: the write stops before its first page.
    chip.assign(chip.size(), 0x3C);
    std::filesystem::remove_all(dir.Path("state/kestrin/backups"));
    std::ofstream(dir.Path("state/kestrin/backups")) << "in the way";
    const SCommandOutcome refused = write();
    ASSERT_EQ(refused.messages.size(), 1U);
    EXPECT_EQ(refused.messages[0].rfind("[refused] ", 0), 0U) << refused.messages[0];
    EXPECT_TRUE(refused.strBackupPath.empty());
    EXPECT_EQ(chip[0], 0x3C);
}

// The files hold each word low byte first; the backup, the chip's own
// order, named so, so that it goes back as it came out.
TEST(CommandRunnerTest, ASwappedWriteKeepsItsBackupInTheChipsOrder) {
    const CTempDir dir;
    const CEnvironmentValue state{"XDG_STATE_HOME", dir.Path("state")};
    const SChipType& chipType = *FindChipType("93C46");
    SPortFault fault;
    const std::unique_ptr<CSimulatedSession> session =
        CSimulatedSession::Open("", OrganisedGeometry(chipType, 16), 0, fault);
    ASSERT_NE(session, nullptr) << fault.strText;
    std::vector<uint8_t>& chip = session->MicrowireChip().Memory();
    for (size_t i = 0; i < chip.size(); ++i) {
        chip[i] = static_cast<uint8_t>(i);
    }
    const std::vector<uint8_t> old = chip;
    CRecordingSink view;
    SPortOptions port;
    port.eKind = SPortOptions::EKind::Simulated;
    CCommandRunner runner(*session, port, view);
    runner.Programmer().SelectChip(chipType);
    runner.Programmer().SetSwapBytes(true);
    runner.KeepBackups([](const std::string& why) { return why; });
    const SCommandOutcome outcome = runner.RunOnChip(EChipAccess::Write, [&] {
        runner.Programmer().OpenData("FILE", std::string(128, '\x42'), EImageFormat::Binary);
        runner.Programmer().ProgramImage();
    });
    EXPECT_TRUE(outcome.Quiet()) << (outcome.messages.empty() ? "" : outcome.messages[0]);
    ASSERT_FALSE(outcome.strBackupPath.empty());
    EXPECT_NE(outcome.strBackupPath.find("_93C46-x16-high-byte-first_"), std::string::npos)
        << outcome.strBackupPath;
    const std::string backup = ReadAll(outcome.strBackupPath);
    EXPECT_TRUE(backup == std::string(old.begin(), old.end()));
    EXPECT_EQ(chip, std::vector<uint8_t>(128, 0x42));
}

} // namespace
