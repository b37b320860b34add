// SPDX-License-Identifier: MIT
#include "port/PortSession.h"
#include "bus/LptI2cBus.h"
#include "port/SimulatedPort.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <grp.h>
#include <unistd.h>

namespace {

// Opens port sessions from options and checks what the caller gets: a working session, or null
// with an error text. For a simulated chip, the session loads the chip file when it opens and
// writes it back in FinishCommand, so a change to the chip's memory lasts only once that call has
// succeeded. The tests reach into that memory directly to make a change without going over the
// bus. Failed opens and failed saves must name the path or device concerned.
SPortOptions Simulated(const std::string& chipFile) {
    SPortOptions options;
    options.kind = SPortOptions::EKind::Simulated;
    options.chipFile = chipFile;
    return options;
}

// The cast to a reference throws std::bad_cast if the session holds another kind of port, so a
// wrong session fails the test instead of giving a bad chip.
CAt24c08& ChipOf(CPortSession& session) {
    return dynamic_cast<CSimulatedPort&>(session.Port()).Chip();
}

TEST(PortSessionTest, PpdevOptionOpensThatDevice) {
    SPortOptions options;
    options.device = "/dev/kestrin-no-such-port";
    std::string error;
    EXPECT_EQ(OpenPortSession(options, error), nullptr);
    EXPECT_NE(error.find("Cannot open /dev/kestrin-no-such-port: No such file or directory"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("--simulate"), std::string::npos) << error;
}

TEST(PortSessionTest, DirectOptionAsksForThePortPermission) {
    // Root may have it: ask as an ordinary user, in a child.
    EXPECT_EXIT(
        {
            if (getuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
                // Reached only when root could not be given up; code 3 then fails the test, which
                // expects 0.
                _exit(3);
            }
            SPortOptions options;
            options.kind = SPortOptions::EKind::Direct;
            std::string error;
            const bool refused = OpenPortSession(options, error) == nullptr;
            fprintf(stderr, "%s", error.c_str());
            _exit(refused ? 0 : 1);
        },
        testing::ExitedWithCode(0), "Direct I/O at 0x378-0x37A was refused");
}

TEST(PortSessionTest, SimulatedChipWithoutFileAnswersOnTheBus) {
    std::string error;
    auto session = OpenPortSession(Simulated(""), error);
    ASSERT_NE(session, nullptr) << error;
    EXPECT_EQ(session->Description(), "simulated chip");
    CLptI2cBus bus(session->Port());
    bus.BusReset();
    bus.Start();
    // 0xA0 is the I2C address 0x50 shifted left by one with the write bit 0, and the result 1
    // means that the chip acknowledged it. The reset and start before it are needed for the chip
    // to take the byte as an address.
    EXPECT_EQ(bus.SendByte(0xA0), 1);
    EXPECT_TRUE(session->FinishCommand(error)) << error;
}

TEST(PortSessionTest, ChipFileIsCreatedAndKeepsTheChipBetweenRuns) {
    CTempDir folder;
    const std::string path = folder.Path("chip.bin");
    std::string error;
    {
        auto session = OpenPortSession(Simulated(path), error);
        ASSERT_NE(session, nullptr) << error;
        EXPECT_EQ(session->Description(), "simulated chip (" + path + ")");
        // Opening alone must not create the file; the first FinishCommand does, with 1,024 bytes
        // of 0xFF for a blank chip.
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_TRUE(session->FinishCommand(error)) << error;
        EXPECT_EQ(ReadByteVector(path), std::vector<uint8_t>(1024, 0xFF));
        ChipOf(*session).Memory()[77] = 0x12;
        EXPECT_TRUE(session->FinishCommand(error)) << error;
    }
    // The first session ended with its scope, so the value can only come from the file. Byte 78
    // still being 0xFF shows that the change stayed at its own address.
    auto again = OpenPortSession(Simulated(path), error);
    ASSERT_NE(again, nullptr) << error;
    EXPECT_EQ(ChipOf(*again).Memory()[77], 0x12);
    EXPECT_EQ(ChipOf(*again).Memory()[78], 0xFF);
}

TEST(PortSessionTest, WrongSizeChipFileIsRefusedUntouched) {
    CTempDir folder;
    const std::string path = folder.Path("notes.txt");
    // Three bytes where a chip file has 1,024.
    const std::vector<uint8_t> original{'h', 'i', '\n'};
    WriteBytes(path, original);
    std::string error;
    EXPECT_EQ(OpenPortSession(Simulated(path), error), nullptr);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(ReadByteVector(path), original);
}

TEST(PortSessionTest, FinishCommandReportsAFailedSave) {
    CTempDir folder;
    const std::string sub = folder.Path("sub");
    std::filesystem::create_directory(sub);
    const std::string path = sub + "/chip.bin";
    std::string error;
    auto session = OpenPortSession(Simulated(path), error);
    ASSERT_NE(session, nullptr) << error;
    // Removes the folder under the open session so that the save has nowhere to write. This works
    // only on an empty folder, so it also relies on opening not having created the file.
    std::filesystem::remove(sub);
    EXPECT_FALSE(session->FinishCommand(error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

} // namespace
