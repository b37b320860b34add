// SPDX-License-Identifier: MIT
// Opening a CH341A: choosing the board, claiming it, and what each failure says.
#include "usb/Ch341aSession.h"
#include "core/ChipTypes.h"
#include "support/FakeCh341a.h"
#include "support/MarkedAdvice.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The name has to be one FindChipType knows, since its result is dereferenced at once. Both the
// fake's construction and the later SelectChip call take this same geometry.
const SChipGeometry& Geometry() {
    return FindChipType("24C08")->geometry;
}

// One way for opening to fail. Each row gets a new fake, which setup alters before the open: it
// swaps the device list, sets an error code for one USB step, or makes an exchange fail. Rows that
// leave the devices alone rely on the fake starting with a board at 1-1.4, the path their expected
// texts name.
struct SOpenFault {
    const char* name;
    std::string path;
    std::function<void(CFakeCh341a&)> setup;
    EPortFault cause;
    // Empty means that only the cause is compared, not the wording. It is a std::string because
    // some rows build it at run time around UsbErrorText.
    std::string text;
};

class Ch341aOpenFault : public testing::TestWithParam<SOpenFault> {};

TEST_P(Ch341aOpenFault, SaysWhatHappenedAndWhatToDo) {
    CFakeCh341a fake(Geometry());
    GetParam().setup(fake);
    SPortFault fault;
    // The fake goes in twice: as the USB side and, through the last argument, as the clock that
    // the session later returns from Clock().
    EXPECT_EQ(OpenCh341aSession(fake, GetParam().path, ECh341aSpeed::Khz100, fault, &fake),
              nullptr);
    EXPECT_EQ(fault.eCause, GetParam().cause);
    if (!GetParam().text.empty()) {
        EXPECT_EQ(MarkedText(fault), GetParam().text);
    }
    // Nothing is left open or claimed behind a refusal.
    EXPECT_FALSE(fake.bOpen);
    // This matters most for the rows that fail late: Busy is refused at the claim, when the device
    // is already open, and ClockNotSet at an exchange after that, so each must undo the steps that
    // had succeeded.
    EXPECT_FALSE(fake.bClaimed);
}

// Neither 1a86:5512 nor 1a86:5523, so choosing and listing must both pass over it.
const SUsbDevice kOther{1, "1-2", 0x046D, 0xC52B};

// The lambda at the end turns each row's name into the test's suffix, as in
// Cases/Ch341aOpenFault.SaysWhatHappenedAndWhatToDo/Busy. GoogleTest therefore needs the names to
// be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Ch341aOpenFault,
    testing::Values(
        SOpenFault{"NoneAttached", "", [](CFakeCh341a& f) { f.devices = {kOther}; },
                   EPortFault::Ch341aMissing,
                   "Cannot find a CH341A: no USB device 1a86:5512 is attached.\n"
                   "Plug the board in with its jumper set for I2C/SPI (set for the serial port it "
                   "shows up as 1a86:5523 instead), and see what is attached with \"lsusb\"; "
                   "<list CH341As>.\n<Try simulate.>"},
        SOpenFault{"NoneAtThePath", "3-2", [](CFakeCh341a&) {}, EPortFault::Ch341aMissing,
                   "Cannot find the CH341A 3-2: no USB device 1a86:5512 is attached at 3-2.\n"
                   "Plug the board in with its jumper set for I2C/SPI (set for the serial port it "
                   "shows up as 1a86:5523 instead), and see what is attached with \"lsusb\"; "
                   "<list CH341As>.\n<Try simulate.>"},
        SOpenFault{"SerialMode", "",
                   [](CFakeCh341a& f) {
                       // No path is asked for and no 5512 is attached, yet the answer is not
                       // "missing": a board found as 5523 gives the more useful cause and is named
                       // by its path.
                       f.devices = {kOther, {1, "1-1.4", 0x1A86, 0x5523}};
                   },
                   EPortFault::Ch341aSerialMode,
                   "The CH341A 1-1.4 is in its serial mode (USB 1a86:5523), not its I2C mode.\n"
                   "Unplug it, move its jumper to I2C/SPI (not UART), and plug it back in."},
        SOpenFault{"SerialModeAtThePath", "1-1.4",
                   [](CFakeCh341a& f) {
                       f.devices = {{1, "1-1.4", 0x1A86, 0x5523}};
                   },
                   EPortFault::Ch341aSerialMode,
                   "The CH341A 1-1.4 is in its serial mode (USB "
                   "1a86:5523), not its I2C mode.\nUnplug it, move "
                   "its jumper to I2C/SPI (not UART), and plug it "
                   "back in."},
        SOpenFault{"Denied", "", [](CFakeCh341a& f) { f.openError = LIBUSB_ERROR_ACCESS; },
                   EPortFault::Ch341aDenied,
                   "Cannot open the CH341A 1-1.4: " + UsbErrorText(LIBUSB_ERROR_ACCESS) +
                       ".\nA USB device belongs to root unless a udev rule gives it to you: the "
                       "kestrin-cli package installs "
                       "/usr/lib/udev/rules.d/70-kestrin-ch341a.rules, which gives the board to "
                       "the user at the computer's own screen and to the group plugdev (for SSH: "
                       "\"sudo usermod -aG plugdev $USER\", then log out and back in). Without "
                       "the package, add that rule by hand as the README shows, then plug the "
                       "board in again."},
        SOpenFault{"Busy", "1-1.4", [](CFakeCh341a& f) { f.claimError = LIBUSB_ERROR_BUSY; },
                   EPortFault::Ch341aBusy,
                   "The CH341A 1-1.4 is busy: another program has its interface (" +
                       UsbErrorText(LIBUSB_ERROR_BUSY) +
                       ").\nClose the other program (flashrom, another Kestrin, ...), then try "
                       "again."},
        SOpenFault{"DetachRefused", "", [](CFakeCh341a& f) { f.detachError = LIBUSB_ERROR_ACCESS; },
                   EPortFault::Ch341aDenied, ""},
        SOpenFault{"UnpluggedWhileOpening", "",
                   [](CFakeCh341a& f) { f.openError = LIBUSB_ERROR_NO_DEVICE; },
                   EPortFault::Ch341aMissing, ""},
        SOpenFault{
            "Several", "",
            [](CFakeCh341a& f) {
                // Given with 3-2 first, while the text expects 1-1.4 first, so the message has to
                // sort the boards. The other device must not be named. Only an empty path is
                // ambiguous here; naming one of two boards opens it, as the 3-2 row of Ch341aOpen
                // shows.
                f.devices = {{3, "3-2", 0x1A86, 0x5512}, kOther, {1, "1-1.4", 0x1A86, 0x5512}};
            },
            EPortFault::Ch341aSeveral,
            "Several CH341As are attached: ch341a:1-1.4, ch341a:3-2.\n<Name CH341A.>"},
        SOpenFault{"OpenFailed", "", [](CFakeCh341a& f) { f.openError = LIBUSB_ERROR_IO; },
                   EPortFault::Ch341aOpenFailed,
                   "Cannot open the CH341A 1-1.4: " + UsbErrorText(LIBUSB_ERROR_IO) +
                       ".\nUnplug the board and plug it back in, then try again."},
        SOpenFault{"ListFailed", "", [](CFakeCh341a& f) { f.listError = LIBUSB_ERROR_NO_MEM; },
                   EPortFault::Ch341aOpenFailed,
                   "Cannot open the CH341A: " + UsbErrorText(LIBUSB_ERROR_NO_MEM) +
                       ".\nUnplug the board and plug it back in, then try again."},
        SOpenFault{"ClockNotSet", "",
                   [](CFakeCh341a& f) {
                       // Exchanges count from 0, so the very first one fails. Opening and claiming
                       // succeed before it, which makes setting the clock the step that is
                       // refused.
                       f.failExchange = 0;
                       f.fault = CFakeCh341a::EFault::BeforeOut;
                   },
                   EPortFault::Described, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The cases above without a text repeat the wording of one with it, but one:
// a clock that could not be set says what the adapter met.
TEST(Ch341aOpenFaultText, ClockNotSetSaysWhatTheAdapterMet) {
    CFakeCh341a fake(Geometry());
    fake.failExchange = 0;
    fake.fault = CFakeCh341a::EFault::BeforeOut;
    SPortFault fault;
    ASSERT_EQ(OpenCh341aSession(fake, "", ECh341aSpeed::Khz400, fault, &fake), nullptr);
    // Only the start is compared, leaving the rest of the adapter's wording free. The board
    // appears twice because the adapter's own sentence follows the one about the clock.
    EXPECT_TRUE(MarkedText(fault).starts_with("Cannot set the I2C clock of the CH341A 1-1.4: the "
                                              "CH341A 1-1.4 reported a USB error"))
        << MarkedText(fault);
}

// An open that must succeed. The path asked for and the path opened differ only when the first is
// empty and the board is picked automatically.
struct SChoice {
    std::string path;
    const char* opened;
    ECh341aSpeed speed;
};

class Ch341aOpen : public testing::TestWithParam<SChoice> {};

// The board named, or the one attached among other devices; the clock set
// before any chip is touched; the interface released when the session ends.
TEST_P(Ch341aOpen, ClaimsTheBoardAndSetsTheClock) {
    CFakeCh341a fake(Geometry());
    // Just one device is in I2C mode. With an empty path, the serial-mode board at 2-1 must
    // neither count as a second choice nor cause a refusal.
    fake.devices = {kOther, {1, "1-1.4", 0x1A86, 0x5512}, {2, "2-1", 0x1A86, 0x5523}};
    // The second I2C board is added for this row alone; with the empty path it would end in
    // Ch341aSeveral instead.
    if (GetParam().path == "3-2") {
        fake.devices.push_back({3, "3-2", 0x1A86, 0x5512});
    }
    SPortFault fault;
    std::unique_ptr<IPortSession> session =
        OpenCh341aSession(fake, GetParam().path, GetParam().speed, fault, &fake);
    // An ASSERT, because the lines below dereference the session.
    ASSERT_NE(session, nullptr) << MarkedText(fault);
    EXPECT_EQ(fake.openedPath, GetParam().opened);
    EXPECT_EQ(session->Description(), std::string("CH341A ") + GetParam().opened);
    EXPECT_EQ(fake.speed, static_cast<int>(GetParam().speed));
    EXPECT_TRUE(fake.bClaimed);
    EXPECT_EQ(&session->Clock(), &fake);
    ASSERT_NE(session->Master(), nullptr);
    EXPECT_TRUE(NoFault(session->SelectChip(Geometry(), 2)));
    // Ending the session here, while the fake still exists, lets the next lines see the release.
    session.reset();
    EXPECT_FALSE(fake.bClaimed);
    EXPECT_FALSE(fake.bOpen);
    // Checked last so that it also covers whatever the session sent while closing.
    EXPECT_EQ(fake.protocolErrors, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, Ch341aOpen,
                         testing::Values(SChoice{"", "1-1.4", ECh341aSpeed::Khz20},
                                         SChoice{"1-1.4", "1-1.4", ECh341aSpeed::Khz100},
                                         SChoice{"3-2", "3-2", ECh341aSpeed::Khz750}));

// In the order of their ports' numbers, as lsusb -t shows them: 1-1.10 after 1-1.4.
TEST(Ch341aList, NamesTheBoardsByPathAndTellsTheSerialMode) {
    CFakeCh341a fake(Geometry());
    // Shuffled so that order has to come from sorting. Comparing paths as text would put 1-1.10
    // before 1-1.4 and 10-1 before 2-1; comparing numbers gives 4 before 10 and bus 3 before bus
    // 10. The 1a86:7523 device shares the vendor but not a product looked for, so five of the
    // seven remain.
    fake.devices = {
        {3, "3-2", 0x1A86, 0x5512},  {1, "1-1.10", 0x1A86, 0x5512}, kOther,
        {2, "2-1", 0x1A86, 0x5523},  {1, "1-1.4", 0x1A86, 0x5512},  {1, "1-3", 0x1A86, 0x7523},
        {10, "10-1", 0x1A86, 0x5512}};
    std::vector<SCh341aBoard> boards;
    EXPECT_EQ(ListCh341a(fake, boards), 0);
    std::vector<std::string> listed;
    for (const SCh341aBoard& board : boards) {
        listed.push_back(board.strPath + (board.bSerialMode ? " serial" : ""));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"1-1.4", "1-1.10", "2-1 serial", "3-2", "10-1"}));
    // The vector still holds the five boards from the first call, so the empty check below proves
    // that a failed listing clears old results.
    fake.listError = LIBUSB_ERROR_NO_MEM;
    EXPECT_EQ(ListCh341a(fake, boards), LIBUSB_ERROR_NO_MEM);
    EXPECT_TRUE(boards.empty());
}

} // namespace
