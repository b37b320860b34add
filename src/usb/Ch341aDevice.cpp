// SPDX-License-Identifier: MIT
#include "usb/Ch341aDevice.h"

#include "files/FileMessages.h"

#include <array>
#include <libusb.h>
#include <utility>

namespace {

// The two ways on after a failure: a board that is gone only has to be plugged in again, while one
// still present that stalls or errs has to be unplugged first.
const char* const kPlugAgain = "Plug it in again and repeat the command";
const char* const kReplugBoard =
    "Unplug the board, plug it in again and repeat the command; if it happens again, try "
    "another USB port or cable";

} // namespace

// calls is kept by reference, so it has to outlive this object.
CCh341aDevice::CCh341aDevice(IUsbCalls& calls, int handle, std::string board)
    : m_calls(calls), m_nHandle(handle), m_strBoard(std::move(board)) {}

bool CCh341aDevice::Exchange(const std::vector<uint8_t>& packets, int answerPackets,
                             std::span<uint8_t> reply, const char* what, unsigned timeoutMs) {
    // The whole chain is viewed as a single transfer, without copying it.
    return Exchange(std::span(&packets, 1), answerPackets, reply, what, timeoutMs);
}

bool CCh341aDevice::Exchange(std::span<const std::vector<uint8_t>> transfers, int answerPackets,
                             std::span<uint8_t> reply, const char* what, unsigned timeoutMs) {
    int received = 0;
    const int rc = m_calls.Exchange(m_nHandle, kOutEndpoint, transfers, kInEndpoint, reply,
                                    kPacketBytes, answerPackets, timeoutMs, received);
    // An empty reply counts as complete with 0 bytes received, so commands that ask for no answer
    // succeed here too.
    if (rc == 0 && received == static_cast<int>(reply.size())) {
        return true;
    }
    // Set on every failure, even an unplug, because the board may still hold part of an answer.
    // Only a Recover that runs to its end clears it.
    m_bRecover = true;
    if (rc == LIBUSB_ERROR_NO_DEVICE) {
        m_bUnplugged = true;
        m_strFailure = "the " + m_strBoard + " was unplugged while " + what + ".\n" + kPlugAgain;
    } else if (rc == LIBUSB_ERROR_TIMEOUT && received == 0) {
        m_strFailure = "the " + m_strBoard + " did not answer within " +
                       GroupedNumber(static_cast<int>(timeoutMs)) + " ms while " + what + ".\n" +
                       kReplugBoard;
    } else if (rc == LIBUSB_ERROR_TIMEOUT || rc == 0) {
        // Part of the answer came before the limit, or the call ended without an error but short.
        // With 32 bytes expected, a timeout after 12 lands here and a timeout after 0 in the
        // branch above.
        m_strFailure = "the " + m_strBoard + " answered with " + GroupedNumber(received) +
                       " of the " + GroupedNumber(static_cast<int>(reply.size())) +
                       " bytes expected while " + what + ", and no more within " +
                       GroupedNumber(static_cast<int>(timeoutMs)) + " ms.\n" + kReplugBoard;
    } else {
        m_strFailure = "the " + m_strBoard + " reported a USB error while " + what + " (" +
                       UsbErrorText(rc) + ").\n" + kReplugBoard;
    }
    return false;
}

bool CCh341aDevice::Ready(const char* what) {
    // An unplugged board is refused at once without trying to open it; that takes a call to
    // Recover. Until then each Ready fails with this text.
    if (m_bUnplugged) {
        m_strFailure =
            m_nReopenError == 0
                ? "the " + m_strBoard + " was unplugged before " + what + ".\n" + kPlugAgain
                : "the " + m_strBoard + " is plugged in again but cannot be opened (" +
                      UsbErrorText(m_nReopenError) +
                      ").\nIf another program uses the board, close it; if access is denied, "
                      "install the udev rule /usr/lib/udev/rules.d/70-kestrin-ch341a.rules as "
                      "the README says. Then repeat the command.";
        return false;
    }
    // A command whose Recover failed fails with its words; the next one tries again.
    if (m_bRecoverFailed) {
        m_bRecoverFailed = false;
        return false;
    }
    if (m_bRecover) {
        Recover();
        // This call already reports the failure, so the flag is cleared; left set, the next Ready
        // would fail once more without trying to recover.
        if (m_bRecover || m_bUnplugged) {
            m_bRecoverFailed = false;
            return false;
        }
    }
    return true;
}

bool CCh341aDevice::Reopen() {
    // Without a reopen function the board counts as still absent.
    const int handle = m_reopen ? m_reopen() : LIBUSB_ERROR_NO_DEVICE;
    if (handle < 0) {
        // Absent is stored as 0, so Ready says the board was unplugged; another error, such as
        // LIBUSB_ERROR_ACCESS, makes it say the board is back but cannot be opened.
        m_nReopenError = handle == LIBUSB_ERROR_NO_DEVICE ? 0 : handle;
        return false;
    }
    m_nReopenError = 0;
    // The old handle is replaced, not closed here, since the caller owns it. m_bRecover is left
    // alone: the reopened board still needs its reset and drain.
    m_nHandle = handle;
    m_bUnplugged = false;
    m_bRecoverFailed = false;
    return true;
}

void CCh341aDevice::Recover() {
    // Runs at most twice: a second pass happens only when the first reset finds the board gone and
    // a reopen function is set.
    for (int attempt = 0;; ++attempt) {
        // A command begins: a board that was unplugged may be back.
        if (m_bUnplugged && !Reopen()) {
            return;
        }
        // No reset function counts as a successful reset. The reset goes through Exchange, which
        // can set m_bUnplugged and the failure text used below.
        if (!m_reset || m_reset()) {
            break;
        }
        // Unplugged and plugged in again since the last command: only the
        // old handle is gone, and the board is opened again at once.
        if (!m_bUnplugged || !m_reopen || attempt > 0) {
            m_bRecoverFailed = true;
            return;
        }
    }
    // An answer a failed transaction left behind would be taken for the next one's.
    std::array<uint8_t, kPacketBytes> stale{};
    // The limit keeps a board that never stops sending from holding the command here; usually a
    // timeout or an empty packet ends the loop sooner.
    for (int i = 0; i < kMaxDrainPackets; ++i) {
        int received = 0;
        const int rc = m_calls.BulkIn(m_nHandle, kInEndpoint, stale, kDrainTimeoutMs, received);
        if (rc == LIBUSB_ERROR_NO_DEVICE) {
            m_bUnplugged = true;
            m_strFailure = "the " + m_strBoard + " was unplugged.\n" + kPlugAgain;
            m_bRecoverFailed = true;
            return;
        }
        if (rc != 0 || received == 0) {
            break;
        }
    }
    // Cleared last, so that each early return above leaves the recovery still owed.
    m_bRecover = false;
}
