// SPDX-License-Identifier: MIT
#include "usb/Ch341aSession.h"
#include "usb/Ch341aMicrowireMaster.h"
#include "usb/Ch341aSpiMaster.h"

#include <algorithm>
#include <libusb.h>

namespace {

// Finds CH341A boards in the USB device list, opens one and wraps it in a session whose I2C, SPI
// and Microwire masters share one device object. Control runs from the list through a filter on
// vendor, product and path to the opening and claiming of the interface, then to the session,
// which gets its I2C clock before the caller sees it. USB calls report failure as negative libusb
// numbers, which become port faults on the way out. The session owns the USB handle from its
// construction on, and replaces it when its master asks for the board to be reopened.
constexpr uint16_t kSerialProduct = 0x5523;
constexpr int kInterface = 0;

// The numbers of a USB path ("1-1.10": 1, 1, 10), so that paths sort as
// lsusb -t shows the ports: 1-2 before 1-10.
std::vector<int> PathNumbers(const std::string& path) {
    // Starts with one zero so that back() has a number to build on. "1-10" goes {0}, {1}, {1, 0},
    // {1, 1}, {1, 10}; a character that is not a digit starts the next number.
    std::vector<int> numbers(1, 0);
    for (const char c : path) {
        if (c >= '0' && c <= '9') {
            numbers.back() = numbers.back() * 10 + (c - '0');
        } else {
            numbers.push_back(0);
        }
    }
    return numbers;
}

// Vectors compare number by number, and a path that is the beginning of another sorts first: "1-1"
// before "1-1.4" before "1-2".
bool PathBefore(const std::string& a, const std::string& b) {
    return PathNumbers(a) < PathNumbers(b);
}

std::string BoardName(const std::string& path) {
    return "CH341A " + path;
}

SPortFault Fault(EPortFault cause, std::string device, int error = 0) {
    SPortFault fault;
    fault.eCause = cause;
    fault.strDevice = std::move(device);
    // With `error` 0 no reason text is set, for faults whose cause already says it all.
    if (error != 0) {
        fault.strReason = UsbErrorText(error);
    }
    return fault;
}

// A libusb error from opening or claiming the board, as a fault.
SPortFault OpenFault(const std::string& path, int error) {
    switch (error) {
    case LIBUSB_ERROR_ACCESS:
        return Fault(EPortFault::Ch341aDenied, BoardName(path), error);
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
        return Fault(EPortFault::Ch341aMissing, BoardName(path));
    case LIBUSB_ERROR_BUSY:
        return Fault(EPortFault::Ch341aBusy, BoardName(path), error);
    default:
        return Fault(EPortFault::Ch341aOpenFailed, BoardName(path), error);
    }
}

// Opens the board at `path`, takes it from a kernel driver and claims its
// interface: the handle, or a libusb error.
int OpenBoard(IUsbCalls& calls, const std::string& path) {
    const int handle = calls.Open(path);
    // Only negative values are errors: 0 is a valid handle, the first one SystemUsbCalls() gives
    // out.
    if (handle < 0) {
        return handle;
    }
    // The detach has to come first, as libusb cannot claim an interface a kernel driver still
    // holds. 0 also covers a board with no driver bound.
    int rc = calls.DetachKernelDriver(handle, kInterface);
    if (rc == 0) {
        rc = calls.ClaimInterface(handle, kInterface);
    }
    if (rc != 0) {
        calls.Close(handle);
        return rc;
    }
    return handle;
}

class CCh341aSession : public IPortSession {
public:
    CCh341aSession(IUsbCalls& calls, int handle, const std::string& path, IClock* clock)
        : m_pClock(clock != nullptr ? clock : &m_realClock), m_calls(calls), m_nHandle(handle),
          m_strPath(path), m_strBoard(BoardName(path)), m_master(calls, handle, m_strBoard) {
        // The callback keeps `this`, so the session must stay at its address, one reason it cannot
        // be copied. The other is that two copies would release the same handle.
        m_master.SetReopen([this] { return Reopen(); });
    }
    ~CCh341aSession() override { LetGo(); }
    CCh341aSession(const CCh341aSession&) = delete;
    CCh341aSession& operator=(const CCh341aSession&) = delete;

    // The concrete master, for SetSpeed before the session is handed out as an IPortSession.
    CCh341aMaster& Ch341a() { return m_master; }
    II2cMaster* Master() override { return &m_master; }
    ISpiMaster* SpiMaster() override { return &m_spi; }
    IMicrowireMaster* MicrowireMaster() override { return &m_microwire; }
    IClock& Clock() override { return *m_pClock; }
    std::string Description() const override { return m_strBoard; }
    // The master reports what failed during a command itself, unplugging included.
    SPortFault FinishCommand() override { return {}; }
    // The chip's address pins only name themselves in the advice when it does not answer.
    SPortFault SelectChip(const SChipGeometry& geometry, int addressPins) override {
        m_master.SetAddressPins(addressPins, geometry.nTiedHighPins);
        return {};
    }

private:
    // Does nothing once the handle is -1, so the destructor may follow a failed Reopen. The
    // release needs the handle still open, so Close comes last.
    void LetGo() {
        if (m_nHandle >= 0) {
            m_calls.ReleaseInterface(m_nHandle, kInterface);
            m_calls.Close(m_nHandle);
            m_nHandle = -1;
        }
    }

    // The same board, plugged in again at its path (a CH341A in I2C mode
    // there, not whatever took its socket).
    int Reopen() {
        // The old claim goes before the board is looked for, so every failure below leaves the
        // session without a handle.
        LetGo();
        std::vector<SUsbDevice> devices;
        if (const int rc = m_calls.List(devices); rc != 0) {
            return rc;
        }
        const bool bBack = std::any_of(devices.begin(), devices.end(), [&](const SUsbDevice& d) {
            return d.strPath == m_strPath && d.nVendor == CCh341aMaster::kVendor &&
                   d.nProduct == CCh341aMaster::kProduct;
        });
        if (!bBack) {
            return LIBUSB_ERROR_NO_DEVICE;
        }
        const int handle = OpenBoard(m_calls, m_strPath);
        // An error is stored as plain -1, while the caller gets the libusb number: -3 is kept as
        // -1 and returned as -3.
        m_nHandle = std::max(handle, -1);
        return handle;
    }

    CMonotonicClock m_realClock;
    IClock* m_pClock;
    IUsbCalls& m_calls;
    int m_nHandle;
    std::string m_strPath;
    std::string m_strBoard;
    // Members are built in this order: the board name before the master that receives it, and the
    // master before the two below, which take its device.
    CCh341aMaster m_master;
    CCh341aSpiMaster m_spi{m_master.Device()};
    CCh341aMicrowireMaster m_microwire{m_master.Device()};
};

} // namespace

ECh341aSpeed Ch341aSpeedOfKhz(int khz) {
    switch (khz) {
    case 20:
        return ECh341aSpeed::Khz20;
    case 400:
        return ECh341aSpeed::Khz400;
    case 750:
        return ECh341aSpeed::Khz750;
    default:
        return ECh341aSpeed::Khz100;
    }
}

// `boards` is emptied first, so after an error it holds nothing stale. Boards in serial mode are
// listed too, but flagged.
int ListCh341a(IUsbCalls& calls, std::vector<SCh341aBoard>& boards) {
    boards.clear();
    std::vector<SUsbDevice> devices;
    if (const int rc = calls.List(devices); rc != 0) {
        return rc;
    }
    for (const SUsbDevice& device : devices) {
        if (device.nVendor == CCh341aMaster::kVendor &&
            (device.nProduct == CCh341aMaster::kProduct || device.nProduct == kSerialProduct)) {
            boards.push_back({device.strPath, device.nProduct == kSerialProduct});
        }
    }
    std::sort(boards.begin(), boards.end(), [](const SCh341aBoard& a, const SCh341aBoard& b) {
        return PathBefore(a.strPath, b.strPath);
    });
    return 0;
}

std::unique_ptr<IPortSession> OpenCh341aSession(IUsbCalls& calls, const std::string& path,
                                                ECh341aSpeed speed, SPortFault& fault,
                                                IClock* clock) {
    std::vector<SUsbDevice> devices;
    if (const int rc = calls.List(devices); rc != 0) {
        fault = Fault(EPortFault::Ch341aOpenFailed, "CH341A", rc);
        return nullptr;
    }
    std::vector<std::string> boards;
    std::vector<std::string> serial;
    for (const SUsbDevice& device : devices) {
        // An empty `path` lets every board of this vendor through; otherwise only the one at that
        // path.
        if (device.nVendor != CCh341aMaster::kVendor || (!path.empty() && device.strPath != path)) {
            continue;
        }
        if (device.nProduct == CCh341aMaster::kProduct) {
            boards.push_back(device.strPath);
        } else if (device.nProduct == kSerialProduct) {
            serial.push_back(device.strPath);
        }
    }
    std::sort(boards.begin(), boards.end(), PathBefore);
    // A board in serial mode counts only when no usable one was found; beside a usable one it is
    // passed over.
    if (boards.empty()) {
        fault = !serial.empty()
                    ? Fault(EPortFault::Ch341aSerialMode, BoardName(serial.front()))
                    : Fault(EPortFault::Ch341aMissing, path.empty() ? "CH341A" : BoardName(path));
        return nullptr;
    }
    if (boards.size() > 1) {
        fault = Fault(EPortFault::Ch341aSeveral, "CH341A");
        for (const std::string& board : boards) {
            // Each choice is named with its prefix, such as "ch341a:1-1.4", in port order from the
            // sort above.
            fault.boards.push_back("ch341a:" + board);
        }
        return nullptr;
    }
    const std::string& chosen = boards.front();
    const int handle = OpenBoard(calls, chosen);
    if (handle < 0) {
        fault = OpenFault(chosen, handle);
        return nullptr;
    }
    // From here the session owns the handle, so the early return below releases and closes it
    // through the destructor.
    auto session = std::make_unique<CCh341aSession>(calls, handle, chosen, clock);
    if (session->Ch341a().SetSpeed(speed) != EI2cStatus::Done) {
        // The failure text is read into the fault while the session, and the master that holds it,
        // still exist.
        fault = DescribedFault("Cannot set the I2C clock of the " + BoardName(chosen) + ": " +
                               session->Ch341a().FailureText());
        return nullptr;
    }
    return session;
}
