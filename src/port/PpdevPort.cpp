// SPDX-License-Identifier: MIT
#include "port/PpdevPort.h"

#include "bus/LptI2cBus.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

namespace {

std::string Reason(int negErrno) {
    return std::strerror(-negErrno);
}

SPortFault Fault(EPortFault cause, const std::string& device, int rc) {
    SPortFault fault;
    fault.eCause = cause;
    fault.strDevice = device;
    fault.nErrno = -rc;
    return fault;
}

SPortFault ParportOpenFault(const std::string& device, int rc) {
    switch (-rc) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return Fault(EPortFault::ParportMissing, device, rc);
    case EACCES:
    case EPERM:
        return Fault(EPortFault::ParportDenied, device, rc);
    default:
        return Fault(EPortFault::ParportOpenFailed, device, rc);
    }
}

SPortFault ClaimFault(const std::string& device, int rc) {
    switch (-rc) {
    case ENXIO:
    case EBUSY:
        // With PPEXCL the kernel refuses to register next to any other user of
        // the port and says ENXIO, the same as for a node with no port behind it.
        return Fault(EPortFault::ParportBusy, device, rc);
    case ENOTTY:
    case EINVAL:
        return Fault(EPortFault::NotParport, device, rc);
    default:
        return Fault(EPortFault::ParportClaimFailed, device, rc);
    }
}

} // namespace

std::unique_ptr<CPpdevPort> CPpdevPort::Open(const std::string& device, IDeviceCalls& calls,
                                             SPortFault& fault) {
    const int fd = calls.Open(device);
    if (fd < 0) {
        fault = ParportOpenFault(device, fd);
        return nullptr;
    }
    // Exclusive: no other driver may toggle the lines in the middle of a
    // transaction. PPEXCL only takes effect at the claim that follows.
    if (const int rc = calls.Ioctl(fd, PPEXCL, nullptr); rc != 0) {
        calls.Close(fd);
        fault = Fault(EPortFault::NotParport, device, rc);
        return nullptr;
    }
    // The kernel restores the port's saved control register here: the control
    // lines (SCL among them) can change level before the first command.
    if (const int rc = calls.Ioctl(fd, PPCLAIM, nullptr); rc != 0) {
        calls.Close(fd);
        fault = ClaimFault(device, rc);
        return nullptr;
    }
    return std::unique_ptr<CPpdevPort>(new CPpdevPort(device, calls, fd));
}

CPpdevPort::CPpdevPort(const std::string& device, IDeviceCalls& calls, int fd)
    : m_strDevice(device), m_calls(calls), m_nFd(fd) {}

CPpdevPort::~CPpdevPort() {
    // Closing the descriptor releases the port as well, so a failed release
    // loses nothing.
    static_cast<void>(m_calls.Ioctl(m_nFd, PPRELEASE, nullptr));
    m_calls.Close(m_nFd);
}

void CPpdevPort::PortOut(uint16_t port, uint8_t value) {
    if (m_bFaulted) {
        return;
    }
    if (port == LPT_DATA) {
        Call(PPWDATA, &value, "writing the data register (PPWDATA)");
    } else if (port == LPT_CONTROL) {
        WriteControl(value);
    } else {
        char what[64];
        std::snprintf(what, sizeof what, "a write to register 0x%03X", static_cast<unsigned>(port));
        Fail(std::string(what) + " was refused (the port has no such output register)");
    }
}

uint8_t CPpdevPort::PortIn(uint16_t port) {
    uint8_t value = 0xFF;
    if (m_bFaulted) {
        return value;
    }
    if (port == LPT_DATA) {
        Call(PPRDATA, &value, "reading the data register (PPRDATA)");
    } else if (port == LPT_STATUS) {
        Call(PPRSTATUS, &value, "reading the status register (PPRSTATUS)");
    } else {
        char what[64];
        std::snprintf(what, sizeof what, "a read of register 0x%03X", static_cast<unsigned>(port));
        Fail(std::string(what) + " was refused (the port has no such input register)");
    }
    return m_bFaulted ? 0xFF : value;
}

void CPpdevPort::WriteControl(uint8_t value) {
    // Bit 5 is the data lines' direction. PPWCONTROL would switch them to
    // input for it but never back to output, so direction goes through
    // PPDATADIR, and only when it changes: every ioctl costs bus time.
    const EDirection wanted = (value & 0x20) ? EDirection::Reverse : EDirection::Forward;
    if (wanted != m_eDirection) {
        int reverse = wanted == EDirection::Reverse ? 1 : 0;
        if (!Call(PPDATADIR, &reverse, "switching the data lines' direction (PPDATADIR)")) {
            return;
        }
        m_eDirection = wanted;
    }
    // The low four bits are the control lines as the register holds them; the
    // port hardware, not the driver, inverts AutoFeed.
    uint8_t lines = value & 0x0F;
    Call(PPWCONTROL, &lines, "writing the control register (PPWCONTROL)");
}

bool CPpdevPort::Call(unsigned long request, void* arg, const char* what) {
    if (const int rc = m_calls.Ioctl(m_nFd, request, arg); rc != 0) {
        Fail(std::string(what) + " was refused (" + Reason(rc) + ")");
        return false;
    }
    return true;
}

void CPpdevPort::Fail(const std::string& what) {
    m_bFaulted = true;
    // After a failure the lines' state is not known; the next command sets
    // the direction again before anything else.
    m_eDirection = EDirection::Unknown;
    m_strFault = "The parallel port " + m_strDevice + " failed during the command: " + what +
                 ".\nThe command did not finish, so what it read or checked does not count, and "
                 "a Write may have left the chip partly programmed. Check that the port and its "
                 "driver are still there, then try again.";
}

std::string CPpdevPort::TakeFault() {
    m_bFaulted = false;
    std::string fault;
    fault.swap(m_strFault);
    return fault;
}
