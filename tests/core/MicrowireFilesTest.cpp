// SPDX-License-Identifier: MIT
// Files and a 93Cxx of 16-bit words on the simulated socket: a backup holds
// the chip's own byte order, so byte swapping never takes one.
#include "core/ChipProgrammer.h"
#include "core/Messages.h"
#include "files/Backups.h"
#include "sim/SimulatedSession.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 512;

// A simulated 93C66 of 16-bit words holding bytes of its own, and a
// programmer on it.
struct SMicrowireBench {
    SMicrowireBench() {
        SPortFault fault;
        session = CSimulatedSession::Open("", FindChipType("93C66")->geometry, 0, fault);
        EXPECT_NE(session, nullptr) << fault.strText;
        std::vector<uint8_t>& memory = session->MicrowireChip().Memory();
        for (size_t i = 0; i < memory.size(); ++i) {
            memory[i] = static_cast<uint8_t>(i * 5 + 3);
        }
        programmer = std::make_unique<CChipProgrammer>(*session, sink);
        programmer->Initialise();
        programmer->SelectChip(*FindChipType("93C66"));
    }

    std::unique_ptr<CSimulatedSession> session;
    CRecordingSink sink;
    std::unique_ptr<CChipProgrammer> programmer;
};

// Refused when opened with swapping on, and again when a Write reloads it,
// also once swapping is turned on after it was opened without: the chip is
// left as it was. Without swapping it goes back as it was kept.
TEST(MicrowireFilesTest, ABackupIsNeverWrittenWithItsBytesSwapped) {
    for (const bool bSwapBeforeOpen : {true, false}) {
        SCOPED_TRACE(bSwapBeforeOpen ? "swapped, then opened" : "opened, then swapped");
        SMicrowireBench bench;
        CTempDir dir;
        const std::string path = dir.Path(
            BackupFileName({BackupTimeStamp(0), 1, 7, "93C66-x16-high-byte-first", "simulated"}));
        std::string bytes(kSize, '\0');
        for (int i = 0; i < kSize; ++i) {
            bytes[static_cast<size_t>(i)] = static_cast<char>(i * 3 + 1);
        }
        WriteBytes(path, bytes);
        const std::vector<uint8_t> before = bench.session->MicrowireChip().Memory();
        bench.programmer->SetSwapBytes(bSwapBeforeOpen);
        bench.programmer->OpenFile(path, "bin");
        bench.programmer->SetSwapBytes(true);
        bench.sink.messages.clear();
        bench.programmer->ProgramChip();
        EXPECT_EQ(bench.sink.messages, std::vector<std::string>{SwappedBackupMessage(path) +
                                                                "\nThe chip was not written."});
        EXPECT_EQ(bench.session->MicrowireChip().Memory(), before);
        EXPECT_EQ(bench.session->MicrowireChip().Counts().writes, 0);
        bench.sink.messages.clear();
        bench.programmer->SetSwapBytes(false);
        bench.programmer->ProgramChip();
        EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
        EXPECT_TRUE(bench.session->MicrowireChip().Memory() ==
                    std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
}

// A backup read with 8-bit words, on the chip of 16-bit words: refused, the
// chip left as it was; its own organisation's backup goes back.
TEST(MicrowireFilesTest, ABackupGoesBackOnlyInTheOrganisationItWasReadIn) {
    for (const char* organisation : {"93C66-x8", "93C66-x16-high-byte-first"}) {
        SCOPED_TRACE(organisation);
        SMicrowireBench bench;
        CTempDir dir;
        const std::string path =
            dir.Path(BackupFileName({BackupTimeStamp(0), 1, 3, organisation, "simulated"}));
        WriteBytes(path, std::string(kSize, '\x42'));
        const std::vector<uint8_t> before = bench.session->MicrowireChip().Memory();
        bench.programmer->OpenFile(path, "bin");
        bench.programmer->ProgramChip();
        if (std::string(organisation) == "93C66-x8") {
            EXPECT_EQ(bench.sink.messages,
                      std::vector<std::string>{BackupOrganisationMessage(path, 8, 16)});
            EXPECT_EQ(bench.session->MicrowireChip().Memory(), before);
            EXPECT_EQ(bench.session->MicrowireChip().Counts().writes, 0);
        } else {
            EXPECT_EQ(bench.sink.messages, std::vector<std::string>{});
            EXPECT_EQ(bench.session->MicrowireChip().Memory(), std::vector<uint8_t>(kSize, 0x42));
        }
    }
}

} // namespace
