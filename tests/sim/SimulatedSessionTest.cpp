// SPDX-License-Identifier: MIT
#include "sim/SimulatedSession.h"
#include "ChipFamily.h"
#include "bus/LptI2cBus.h"
#include "files/PathNames.h"
#include "support/MarkedAdvice.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::unique_ptr<CSimulatedSession> OpenAt24c08(const std::string& chipFile, SPortFault& fault) {
    return CSimulatedSession::Open(chipFile, SChipGeometry{}, 0, fault);
}

TEST(SimulatedSessionTest, WithoutFileAnswersOnTheBus) {
    SPortFault fault;
    auto session = OpenAt24c08("", fault);
    ASSERT_NE(session, nullptr) << fault.strText;
    EXPECT_EQ(session->Description(), "simulated chip");
    CLptI2cBus bus(*session->Port());
    bus.BusReset();
    bus.Start();
    EXPECT_EQ(bus.SendByte(0xA0), 1);
    EXPECT_TRUE(NoFault(session->FinishCommand()));
}

TEST(SimulatedSessionTest, ChipFileIsCreatedAndKeepsTheChipBetweenRuns) {
    CTempDir folder;
    const std::string path = folder.Path("chip.bin");
    SPortFault fault;
    {
        auto session = OpenAt24c08(path, fault);
        ASSERT_NE(session, nullptr) << fault.strText;
        EXPECT_EQ(session->Description(), "simulated chip (" + path + ")");
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_TRUE(NoFault(session->FinishCommand()));
        EXPECT_EQ(ReadByteVector(path), std::vector<uint8_t>(1024, 0xFF));
        session->SimulatedPort().Chip().Memory()[77] = 0x12;
        EXPECT_TRUE(NoFault(session->FinishCommand()));
    }
    auto again = OpenAt24c08(path, fault);
    ASSERT_NE(again, nullptr) << fault.strText;
    EXPECT_EQ(again->SimulatedPort().Chip().Memory()[77], 0x12);
    EXPECT_EQ(again->SimulatedPort().Chip().Memory()[78], 0xFF);
}

TEST(SimulatedSessionTest, WrongSizeChipFileIsRefusedUntouched) {
    CTempDir folder;
    const std::string path = folder.Path("notes.txt");
    const std::vector<uint8_t> original{'h', 'i', '\n'};
    WriteBytes(path, original);
    SPortFault fault;
    EXPECT_EQ(OpenAt24c08(path, fault), nullptr);
    EXPECT_NE(fault.strText.find(path), std::string::npos) << fault.strText;
    EXPECT_EQ(ReadByteVector(path), original);
}

TEST(SimulatedSessionTest, FinishCommandReportsAFailedSave) {
    CTempDir folder;
    const std::string sub = folder.Path("sub");
    std::filesystem::create_directory(sub);
    const std::string path = sub + "/chip.bin";
    SPortFault fault;
    auto session = OpenAt24c08(path, fault);
    ASSERT_NE(session, nullptr) << fault.strText;
    std::filesystem::remove_all(sub);
    fault = session->FinishCommand();
    EXPECT_EQ(fault.eCause, EPortFault::Described);
    EXPECT_NE(fault.strText.find(path), std::string::npos) << fault.strText;
}

// A chip file the session refuses for itself, as `prepare` makes it in a
// fresh folder; `reason` is part of the refusal.
struct SRefusedChipFile {
    const char* name;
    std::function<std::string(const CTempDir&)> prepare; // the chip file's path
    const char* reason;
};

void PrintTo(const SRefusedChipFile& c, std::ostream* os) {
    *os << c.name;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

class RefusedChipFileTest : public testing::TestWithParam<SRefusedChipFile> {};

TEST_P(RefusedChipFileTest, LeavesNoLockFile) {
    CTempDir folder;
    const std::string path = GetParam().prepare(folder);
    const std::string lockFile = FolderOf(path) + "/." + NameOf(path) + ".lock";
    const bool lockFileBefore = Exists(lockFile);
    const std::vector<std::string> names = folder.Names();
    SPortFault fault;
    EXPECT_EQ(OpenAt24c08(path, fault), nullptr);
    EXPECT_NE(fault.strText.find(GetParam().reason), std::string::npos) << fault.strText;
    EXPECT_EQ(Exists(lockFile), lockFileBefore) << lockFile;
    EXPECT_EQ(folder.Names(), names);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedChipFileTest,
    testing::Values(SRefusedChipFile{"ZeroDevice",
                                     [](const CTempDir&) { return std::string("/dev/zero"); },
                                     "is not a regular file"},
                    SRefusedChipFile{"Folder",
                                     [](const CTempDir& dir) {
                                         std::filesystem::create_directory(dir.Path("chip.bin"));
                                         return dir.Path("chip.bin");
                                     },
                                     "is not a regular file"},
                    SRefusedChipFile{"Fifo",
                                     [](const CTempDir& dir) {
                                         EXPECT_EQ(::mkfifo(dir.Path("chip.bin").c_str(), 0600), 0);
                                         return dir.Path("chip.bin");
                                     },
                                     "is not a regular file"},
                    SRefusedChipFile{"WrongSize",
                                     [](const CTempDir& dir) {
                                         WriteBytes(dir.Path("chip.bin"), std::string(1000, 'x'));
                                         return dir.Path("chip.bin");
                                     },
                                     "holds 1,000 bytes"},
                    SRefusedChipFile{"SecondName",
                                     [](const CTempDir& dir) {
                                         WriteBytes(dir.Path("chip.bin"), std::string(1024, 'x'));
                                         EXPECT_EQ(::link(dir.Path("chip.bin").c_str(),
                                                          dir.Path("other.bin").c_str()),
                                                   0);
                                         return dir.Path("chip.bin");
                                     },
                                     "has 2 names (hard links)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A hard link made while one program holds the chip file got around the lock,
// and the next save parted the two names into two chips.
TEST(SimulatedSessionTest, SecondNameForAChipFileInUseIsRefusedAndNeverParted) {
    CTempDir folder;
    const std::string path = folder.Path("chip.bin");
    WriteBytes(path, std::vector<uint8_t>(1024, 0xFF));
    SPortFault fault;
    auto session = OpenAt24c08(path, fault);
    ASSERT_NE(session, nullptr) << fault.strText;
    const std::string other = folder.Path("other.bin");
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);

    EXPECT_EQ(OpenAt24c08(other, fault), nullptr);
    EXPECT_NE(fault.strText.find(other + " has 2 names (hard links)"), std::string::npos)
        << fault.strText;
    session->SimulatedPort().Chip().Memory()[5] = 0x12;
    fault = session->FinishCommand();
    EXPECT_EQ(fault.eCause, EPortFault::Described);
    EXPECT_NE(fault.strText.find(path + " has 2 names (hard links)"), std::string::npos)
        << fault.strText;
    EXPECT_TRUE(std::filesystem::equivalent(path, other));
    EXPECT_EQ(ReadByteVector(other), std::vector<uint8_t>(1024, 0xFF));
}

class SessionChipFileTest : public testing::TestWithParam<SFamilyChip> {};

TEST_P(SessionChipFileTest, MissingFileStartsErasedAtTheChipsSizeAndOtherSizesAreRefused) {
    const SChipGeometry& geometry = GetParam().geometry;
    CTempDir folder;
    const std::string path = folder.Path("chip.bin");
    SPortFault fault;
    {
        auto session = CSimulatedSession::Open(path, geometry, 0, fault);
        ASSERT_NE(session, nullptr) << fault.strText;
        EXPECT_EQ(session->SimulatedPort().Chip().Size(), geometry.nSize);
        EXPECT_TRUE(NoFault(session->FinishCommand()));
    }
    EXPECT_EQ(ReadByteVector(path), std::vector<uint8_t>(geometry.nSize, 0xFF));

    // The 24C08's file on another chip, or another chip's file on the 24C08.
    const std::vector<uint8_t> other(geometry.nSize == 1024 ? 2048 : 1024, 0x42);
    WriteBytes(path, other);
    EXPECT_EQ(CSimulatedSession::Open(path, geometry, 0, fault), nullptr);
    EXPECT_NE(fault.strText.find(path + " holds " + (other.size() == 1024 ? "1,024" : "2,048") +
                                 " bytes, but a chip file for this chip holds exactly "),
              std::string::npos)
        << fault.strText;
    EXPECT_EQ(ReadByteVector(path), other);
}

INSTANTIATE_TEST_SUITE_P(Family, SessionChipFileTest, testing::ValuesIn(kFamily),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatedSessionTest, ChipAnswersAtItsPinsOnTheSessionsClock) {
    SChipGeometry geometry;
    geometry.nSize = 4096;
    geometry.nPageBytes = 32;
    geometry.nAddressBytes = 2;
    geometry.nBlockMask = 0;
    SPortFault fault;
    auto session = CSimulatedSession::Open("", geometry, 5, fault);
    ASSERT_NE(session, nullptr) << fault.strText;
    EXPECT_EQ(session->Clock().NowNs(), 0u);
    CLptI2cBus bus(*session->Port());
    bus.BusReset();
    for (const int device : {0xA0, 0xA2, 0xAA, 0xAE}) {
        bus.Start();
        EXPECT_EQ(bus.SendByte(static_cast<uint8_t>(device)), device == 0xAA ? 1 : 0) << device;
        bus.Stop();
    }
    const CSimulatedPort& port = session->SimulatedPort();
    EXPECT_GT(port.NowNs(), 0u);
    EXPECT_EQ(session->Clock().NowNs(), port.NowNs());
    EXPECT_EQ(port.NowNs(), port.Counters().Accesses() * CSimulatedPort::kDefaultAccessTimeNs);
}

} // namespace
