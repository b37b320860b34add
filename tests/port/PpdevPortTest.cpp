// SPDX-License-Identifier: MIT
#include "port/PpdevPort.h"
#include "core/ChipProgrammer.h"
#include "port/PpdevSession.h"
#include "sim/SimulatedPort.h"
#include "support/FakeParport.h"
#include "support/MarkedAdvice.h"
#include "support/RecordingPort.h"
#include "support/RecordingSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tests the port that turns register accesses into ppdev ioctls, mostly against a fake kernel that
// records calls and can be told to fail one. Opening asks for exclusive use and then claims the
// port; a command then runs through the programmer, FinishCommand hands over any fault, and
// destroying the session releases and closes the device. After a fault the port stays silent until
// the fault is taken, and then it sets the data direction anew. The last tests use real system
// calls on files that are not parallel ports.
const std::string kDevice = "/dev/parport0";

// Lets call sequences be compared and printed as text. A request outside the list becomes "?",
// which matches none of the expected strings.
std::string Name(unsigned long request) {
    switch (request) {
    case PPWDATA:
        return "PPWDATA";
    case PPRDATA:
        return "PPRDATA";
    case PPRSTATUS:
        return "PPRSTATUS";
    case PPWCONTROL:
        return "PPWCONTROL";
    case PPDATADIR:
        return "PPDATADIR";
    case PPEXCL:
        return "PPEXCL";
    case PPCLAIM:
        return "PPCLAIM";
    case PPRELEASE:
        return "PPRELEASE";
    default:
        return "?";
    }
}

// Shows at most n calls and stops at the end of the list, so a large n is allowed. Each call is
// followed by a space, which is why the expected strings end in one: a single direction call gives
// "PPDATADIR(0) ".
std::string Show(const std::vector<CFakeParport::SCall>& calls, size_t from, size_t n) {
    std::string out;
    for (size_t i = from; i < calls.size() && i < from + n; ++i) {
        out += Name(calls[i].request) + "(" + std::to_string(calls[i].value) + ") ";
    }
    return out;
}

// The ioctls a port access must become: data and status map one to one; a
// control write becomes PPDATADIR when bit 5 differs from the direction set
// last (or none was set yet), then PPWCONTROL with the four line bits.
std::vector<CFakeParport::SCall> ExpectedIoctls(const std::vector<CRecordingPort::SAccess>& bus) {
    std::vector<CFakeParport::SCall> out;
    // Matches neither 0 nor 1, so the first control write is sure to set the direction.
    int direction = -1;
    for (const CRecordingPort::SAccess& a : bus) {
        if (!a.out) {
            out.push_back({a.port == LPT_DATA ? PPRDATA : PPRSTATUS, a.value});
        } else if (a.port == LPT_DATA) {
            out.push_back({PPWDATA, a.value});
        } else {
            // Bit 5 set means that the data lines are inputs. Thus 0xE2 gives direction 1 and
            // control value 2, while 0xC2 gives direction 0 and the same control value 2.
            const int wanted = (a.value & 0x20) ? 1 : 0;
            if (wanted != direction) {
                out.push_back({PPDATADIR, wanted});
                direction = wanted;
            }
            out.push_back({PPWCONTROL, a.value & 0x0F});
        }
    }
    return out;
}

// The order of the members matters: they are destroyed in reverse, so the session can still
// release and close the device through the fake kernel when it goes.
struct SOpenedPort {
    CFakeParport kernel;
    std::unique_ptr<IPortSession> session;
    CRecordingSink sink;
};

// Opens a session on the fake and returns the number of ioctls opening took.
size_t OpenSession(SOpenedPort& p) {
    SPortFault fault;
    p.session = OpenPpdevSession(kDevice, fault, p.kernel);
    // A fatal assertion cannot be used in a function that returns a value, so a failed opening is
    // only noted here.
    EXPECT_TRUE(p.session) << MarkedText(fault);
    return p.kernel.calls.size();
}

TEST(PpdevPortTest, WholeReadIsOneIoctlPerAccessPlusOnePerDirectionChange) {
    // The same command on a port that only records, with a chip that pulls
    // every line low: all acknowledges, all bytes 0x00.
    CRecordingPort recorder;
    recorder.dataLevel = 0x00;
    CRecordingSink recorderSink;
    CChipProgrammer reference(recorder, recorderSink);
    reference.Initialise();
    reference.ReadChip();

    SOpenedPort p;
    // The same low levels as on the recording port, so both programmers see the same answers and
    // make the same accesses.
    p.kernel.inputLevels = 0x00;
    const size_t opening = OpenSession(p);
    ASSERT_EQ(Show(p.kernel.calls, 0, opening), "PPEXCL(0) PPCLAIM(0) ");
    CChipProgrammer programmer(*p.session->Port(), p.sink);
    programmer.Initialise();
    programmer.ReadChip();
    EXPECT_TRUE(NoFault(p.session->FinishCommand()));

    EXPECT_TRUE(p.sink.messages.empty());
    EXPECT_EQ(programmer.DataLen(), kChipSize);
    EXPECT_EQ(programmer.Image()[0], 0x00);
    EXPECT_EQ(programmer.Image()[kChipSize - 1], 0x00);

    // The calls made by opening are left out, since the recording port has no counterpart for
    // them.
    const std::vector<CFakeParport::SCall> got(p.kernel.calls.begin() + opening,
                                               p.kernel.calls.end());
    const std::vector<CFakeParport::SCall> expected = ExpectedIoctls(recorder.accesses);
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], expected[i])
            << "ioctl " << i << ": " << Show(got, i, 1) << "expected " << Show(expected, i, 1);
    }
    // By hand: the first control write sets the direction once, then each of
    // the three header bytes and each of the 1,024 received bytes switches
    // the data lines to input and back.
    EXPECT_EQ(got.size(), recorder.accesses.size() + 1 + 2 * 3 + 2 * 1024);

    // What the hardware's control register held after each control write is
    // what the bus wrote (bits 6 and 7 do not exist on the port).
    std::vector<uint8_t> busControl;
    for (const CRecordingPort::SAccess& a : recorder.accesses) {
        if (a.out && a.port == LPT_CONTROL) {
            // Keeps the four line bits and the direction bit: 0xE2 becomes 0x22.
            busControl.push_back(a.value & 0x2F);
        }
    }
    EXPECT_EQ(p.kernel.controlAfterWrite, busControl);
}

TEST(PpdevPortTest, ReadAndVerifyThroughTheDriverOnTheSimulatedChip) {
    // The registers the driver leaves in the hardware drive the simulated
    // cable: the chip only answers when direction and lines come out right.
    CSimulatedPort wire;
    for (int i = 0; i < kChipSize; ++i) {
        // The term i >> 8 tells the 256-byte blocks apart. Without it, addresses 0 and 256 would
        // both hold 0, and a read from the wrong block would go unnoticed; with it they hold 0 and
        // 1.
        wire.Chip().Memory()[i] = static_cast<uint8_t>(i * 37 + (i >> 8));
    }
    SOpenedPort p;
    p.kernel.pWire = &wire;
    OpenSession(p);
    CChipProgrammer programmer(*p.session->Port(), p.sink);
    programmer.Initialise();
    programmer.ReadChip();
    // front() is evaluated only if the check fails, and then there is a message to show.
    EXPECT_TRUE(p.sink.messages.empty()) << p.sink.messages.front();
    ASSERT_EQ(programmer.DataLen(), kChipSize);
    EXPECT_TRUE(std::equal(wire.Chip().Memory().begin(), wire.Chip().Memory().end(),
                           programmer.Image().begin()));

    // This pass must be clean, so that the message counted later can come only from the changed
    // bit.
    programmer.VerifyChip();
    EXPECT_TRUE(p.sink.messages.empty());
    // Flips one bit behind the programmer's back: address 700, which is 0x2BC, goes from 0x2E to
    // 0x3E while the image read earlier keeps 0x2E.
    wire.Chip().Memory()[700] ^= 0x10;
    programmer.VerifyChip();
    ASSERT_EQ(p.sink.messages.size(), 1u);
    EXPECT_NE(p.sink.messages[0].find("Verify error in address 0X02bc"), std::string::npos)
        << p.sink.messages[0];
    EXPECT_TRUE(NoFault(p.session->FinishCommand()));
}

TEST(PpdevPortTest, ClosingReleasesThenClosesTheDevice) {
    CFakeParport kernel;
    SPortFault fault;
    std::unique_ptr<IPortSession> session = OpenPpdevSession(kDevice, fault, kernel);
    ASSERT_TRUE(session) << MarkedText(fault);
    EXPECT_EQ(session->Description(), kDevice);
    EXPECT_EQ(kernel.openedPath, kDevice);
    EXPECT_TRUE(kernel.exclusive && kernel.claimed);
    // Destroying the session is what gives the port back; there is no separate close call to make.
    session.reset();
    EXPECT_EQ(Show(kernel.calls, 0, 3), "PPEXCL(0) PPCLAIM(0) PPRELEASE(0) ");
    EXPECT_EQ(kernel.closes, 1);
    EXPECT_EQ(kernel.closedFd, CFakeParport::kFd);
}

TEST(PpdevPortTest, NoRedundantDirectionChange) {
    CFakeParport kernel;
    SPortFault fault;
    std::unique_ptr<CPpdevPort> port = CPpdevPort::Open(kDevice, kernel, fault);
    ASSERT_TRUE(port) << MarkedText(fault);
    // Drops the calls made by opening. The port has set no direction yet, so the first write below
    // still has to.
    kernel.calls.clear();
    for (uint8_t value : {0xC2, 0xC0, 0xE2, 0xE0, 0xE2, 0xC2, 0xC2}) {
        port->PortOut(LPT_CONTROL, value);
    }
    // Seven control writes and three direction changes make ten calls. The limit of 20 leaves room
    // for a superfluous one to show up.
    EXPECT_EQ(Show(kernel.calls, 0, 20),
              "PPDATADIR(0) PPWCONTROL(2) PPWCONTROL(0) PPDATADIR(1) PPWCONTROL(2) "
              "PPWCONTROL(0) PPWCONTROL(2) PPDATADIR(0) PPWCONTROL(2) PPWCONTROL(2) ");
}

// One ioctl to fail during a command, and the words the report must then contain. The occurrence
// counts from 0 among calls of the same request, so PPDATADIR with 1 fails the second direction
// change.
struct SFaultCase {
    const char* name;
    unsigned long request;
    int occurrence;
    const char* what;
};

// Without this, the test framework would print the raw bytes of the structure. It has to be in the
// same namespace as the type to be found.
void PrintTo(const SFaultCase& c, std::ostream* os) {
    *os << c.name;
}

class PpdevFaultTest : public testing::TestWithParam<SFaultCase> {};

TEST_P(PpdevFaultTest, FailingIoctlEndsTheCommandWithAMessage) {
    const SFaultCase& c = GetParam();
    SOpenedPort p;
    p.kernel.inputLevels = 0x00;
    p.kernel.failRequest = c.request;
    p.kernel.failOccurrence = c.occurrence;
    // The failure is already armed here, but opening still succeeds because the table names
    // neither of the two requests that opening makes.
    OpenSession(p);
    CChipProgrammer programmer(*p.session->Port(), p.sink);
    programmer.Initialise();
    programmer.ReadChip();

    // The failing ioctl was the last one: the port left the hardware alone.
    ASSERT_FALSE(p.kernel.calls.empty());
    // The fake records a failed call with the value -1. The programmer went on with its read after
    // that, so this being the last call shows that the port dropped the accesses that followed.
    EXPECT_EQ(p.kernel.calls.back(), (CFakeParport::SCall{c.request, -1}));
    const SPortFault fault = p.session->FinishCommand();
    // Taking the fault is also what lets the port work again.
    ASSERT_EQ(fault.eCause, EPortFault::Described);
    const std::string& error = fault.strText;
    EXPECT_NE(error.find("The parallel port /dev/parport0 failed during the command: "),
              std::string::npos)
        << error;
    EXPECT_NE(error.find(c.what), std::string::npos) << error;
    EXPECT_NE(error.find("(Input/output error)"), std::string::npos) << error;
    EXPECT_NE(error.find("try again"), std::string::npos) << error;

    // The fault is reported once; the next command uses the port again and
    // sets the data lines' direction first, since it is no longer known.
    p.kernel.failRequest = 0;
    // Marks where the calls of the second command begin.
    const size_t before = p.kernel.calls.size();
    p.sink.messages.clear();
    programmer.ReadChip();
    EXPECT_TRUE(NoFault(p.session->FinishCommand()));
    EXPECT_TRUE(p.sink.messages.empty());
    EXPECT_EQ(programmer.DataLen(), kChipSize);
    // Direction 0 is sent again even where it was the last one set, because a failed call leaves
    // the state of the hardware unknown.
    EXPECT_EQ(Show(p.kernel.calls, before, 3), "PPWDATA(255) PPDATADIR(0) PPWCONTROL(2) ");
}

// Failures are placed at the start and deep inside a read. A whole read makes 1 + 6 + 2,048 =
// 2,055 direction changes, the first seven of them before the data, so occurrence 999 falls among
// the received bytes.
INSTANTIATE_TEST_SUITE_P(
    EachIoctl, PpdevFaultTest,
    testing::Values(
        SFaultCase{"FirstDataWrite", PPWDATA, 0, "writing the data register (PPWDATA)"},
        SFaultCase{"LaterDataWrite", PPWDATA, 40, "writing the data register (PPWDATA)"},
        SFaultCase{"FirstDirection", PPDATADIR, 0, "direction (PPDATADIR)"},
        SFaultCase{"DirectionToInput", PPDATADIR, 1, "direction (PPDATADIR)"},
        SFaultCase{"DirectionInMidRead", PPDATADIR, 999, "direction (PPDATADIR)"},
        SFaultCase{"FirstControlWrite", PPWCONTROL, 0, "writing the control register"},
        SFaultCase{"ControlWriteInMidRead", PPWCONTROL, 20000, "writing the control register"},
        SFaultCase{"FirstStatusRead", PPRSTATUS, 0, "reading the status register (PPRSTATUS)"},
        SFaultCase{"AcknowledgeRead", PPRDATA, 0, "reading the data register (PPRDATA)"},
        SFaultCase{"DataReadInMidRead", PPRDATA, 4000, "reading the data register (PPRDATA)"}),
    [](const testing::TestParamInfo<SFaultCase>& info) { return info.param.name; });

TEST(PpdevPortTest, AccessToARegisterThePortDoesNotHaveIsAFault) {
    CFakeParport kernel;
    SPortFault fault;
    std::unique_ptr<CPpdevPort> port = CPpdevPort::Open(kDevice, kernel, fault);
    ASSERT_TRUE(port) << MarkedText(fault);
    const size_t opening = kernel.calls.size();
    // The control register cannot be read through this port: the caller gets 0xFF, no ioctl is
    // made, and a fault is stored.
    EXPECT_EQ(port->PortIn(LPT_CONTROL), 0xFF);
    port->PortOut(LPT_DATA, 0xFE);
    // The data write is a valid access by itself, but it is dropped too because the fault has not
    // been taken yet.
    EXPECT_EQ(kernel.calls.size(), opening);
    EXPECT_NE(port->TakeFault().find("register 0x37A"), std::string::npos);
    // Taking a fault clears it, so it cannot be reported twice.
    EXPECT_EQ(port->TakeFault(), "");
}

// One way for opening to fail. A nonzero openError fails the open itself; otherwise failRequest
// names the ioctl that fails, with failError as its errno. The fragments are pieces the text must
// contain, in any order.
struct SOpenCase {
    const char* name;
    int openError;
    unsigned long failRequest;
    int failError;
    EPortFault eCause;
    std::vector<std::string> fragments;
};

void PrintTo(const SOpenCase& c, std::ostream* os) {
    *os << c.name;
}

class PpdevOpenTest : public testing::TestWithParam<SOpenCase> {};

TEST_P(PpdevOpenTest, RefusedOpenSaysWhyAndWhatToDo) {
    const SOpenCase& c = GetParam();
    CFakeParport kernel;
    kernel.openError = c.openError;
    kernel.failRequest = c.failRequest;
    kernel.failError = c.failError;
    SPortFault fault;
    EXPECT_FALSE(OpenPpdevSession(kDevice, fault, kernel));
    EXPECT_EQ(fault.eCause, c.eCause);
    const std::string error = MarkedText(fault);
    for (const std::string& fragment : c.fragments) {
        EXPECT_NE(error.find(fragment), std::string::npos) << fragment << "\n in: " << error;
    }
    EXPECT_NE(error.find(kDevice), std::string::npos) << error;
    // The leading line break checks that the advice starts a line of its own.
    EXPECT_NE(error.find("\n<Try simulate.>"), std::string::npos) << error;
    // A descriptor that was opened is closed again, and nothing was claimed.
    EXPECT_EQ(kernel.closes, c.openError ? 0 : 1);
    EXPECT_FALSE(kernel.claimed);
}

// The cause depends on both the step and the errno. ENOENT and ENODEV from the open both mean a
// missing port, and ENXIO and EBUSY from the claim both mean a busy one. Other errors, such as
// EISDIR or EINTR, fall to the general cause of their step.
INSTANTIATE_TEST_SUITE_P(
    Errors, PpdevOpenTest,
    testing::Values(
        SOpenCase{"NoSuchDevice",
                  ENOENT,
                  0,
                  0,
                  EPortFault::ParportMissing,
                  {"Cannot open /dev/parport0: No such file or directory.", "sudo modprobe ppdev"}},
        SOpenCase{"NoDriverBehindTheNode",
                  ENODEV,
                  0,
                  0,
                  EPortFault::ParportMissing,
                  {"No such device", "modprobe ppdev"}},
        SOpenCase{"NotInGroupLp",
                  EACCES,
                  0,
                  0,
                  EPortFault::ParportDenied,
                  {"Cannot open /dev/parport0: Permission denied.", "group lp",
                   "sudo usermod -aG lp $USER"}},
        SOpenCase{"NotAParport",
                  0,
                  PPEXCL,
                  ENOTTY,
                  EPortFault::NotParport,
                  {"/dev/parport0 is not a parallel port", "(Inappropriate ioctl for device)"}},
        SOpenCase{"HeldByAnotherDriver",
                  0,
                  PPCLAIM,
                  ENXIO,
                  EPortFault::ParportBusy,
                  {"/dev/parport0 is busy", "(No such device or address)", "lp", "i2c-parport",
                   "sudo modprobe -r lp i2c-parport"}},
        SOpenCase{"Busy",
                  0,
                  PPCLAIM,
                  EBUSY,
                  EPortFault::ParportBusy,
                  {"/dev/parport0 is busy", "(Device or resource busy)"}},
        SOpenCase{"ClaimInterrupted",
                  0,
                  PPCLAIM,
                  EINTR,
                  EPortFault::ParportClaimFailed,
                  {"Cannot claim /dev/parport0: Interrupted system call."}},
        SOpenCase{
            "OddOpenError",
            EISDIR,
            0,
            0,
            EPortFault::ParportOpenFailed,
            {"Cannot open /dev/parport0: Is a directory.\n<Name parport.>\n<Try simulate.>"}}),
    [](const testing::TestParamInfo<SOpenCase>& info) { return info.param.name; });

// The real system calls, on files that are not parallel ports.
TEST(PpdevOpenSystemTest, MissingDevice) {
    SPortFault fault;
    EXPECT_FALSE(OpenPpdevSession("/dev/kestrin-no-such-port", fault));
    const std::string error = MarkedText(fault);
    EXPECT_NE(error.find("Cannot open /dev/kestrin-no-such-port: No such file or directory."),
              std::string::npos)
        << error;
}

// The null device can be opened, so the refusal has to come from the first parport ioctl.
TEST(PpdevOpenSystemTest, DeviceThatIsNotAParport) {
    SPortFault fault;
    EXPECT_FALSE(OpenPpdevSession("/dev/null", fault));
    const std::string error = MarkedText(fault);
    EXPECT_NE(error.find("/dev/null is not a parallel port"), std::string::npos) << error;
}

TEST(PpdevOpenSystemTest, DeviceTheUserMayNotOpen) {
    // mkstemp replaces the six X characters in place, so the path must be a writable array.
    char path[] = "/tmp/kestrin-parport-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // With no permission bits left, even the owner is refused unless it is root.
    ASSERT_EQ(chmod(path, 0), 0);
    // Root may open anything: try it as an ordinary user in a child.
    EXPECT_EXIT(
        {
            if (getuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
                // As the child ends with _exit in each case, it never reaches the unlink below.
                _exit(3);
            }
            SPortFault fault;
            const bool refused = !OpenPpdevSession(path, fault);
            fprintf(stderr, "%s", MarkedText(fault).c_str());
            _exit(refused ? 0 : 1);
        },
        testing::ExitedWithCode(0), "Permission denied");
    // A failed EXPECT_EXIT does not end the test, so the parent still removes the file.
    unlink(path);
}

} // namespace
