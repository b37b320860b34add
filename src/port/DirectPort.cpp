// SPDX-License-Identifier: MIT
#include "port/DirectPort.h"

#include "bus/LptI2cBus.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define KESTRIN_HAS_PORT_IO 1
#else
#define KESTRIN_HAS_PORT_IO 0
#endif

namespace {

// Drives the first parallel port with x86 port instructions, after asking the kernel for access to
// its registers. OpenDirectSession gets that permission before it builds a session, because an
// access without it would kill the process. An access out of range does not interrupt the caller:
// the port keeps a message, and FinishCommand turns it into the command's fault.
bool g_bPermissionTaken = false;

SPortFault PermissionFault(int rc) {
    SPortFault fault;
    fault.eCause = KESTRIN_HAS_PORT_IO ? EPortFault::DirectRefused : EPortFault::DirectUnavailable;
    // The code arrives negated: -EPERM is stored as EPERM.
    fault.nErrno = -rc;
    return fault;
}

class CDirectSession : public IPortSession {
public:
    IPortIo* Port() override { return &m_port; }
    IClock& Clock() override { return m_clock; }
    std::string Description() const override { return "direct I/O at 0x378"; }
    SPortFault FinishCommand() override {
        std::string fault = m_port.TakeFault();
        if (fault.empty()) {
            return {};
        }
        return DescribedFault(std::move(fault));
    }

private:
    CDirectPort m_port;
    CMonotonicClock m_clock;
};

} // namespace

bool CDirectPort::InRange(uint16_t port, const char* access) {
    if (port >= LPT_DATA && port <= LPT_CONTROL) {
        return true;
    }
    // Keeps the first refusal until TakeFault() collects it; later ones do not replace it.
    if (m_strFault.empty()) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "The program tried %s I/O port 0x%03X, outside the parallel port at "
                      "0x378-0x37A; the access was refused and the command did not finish.",
                      access, static_cast<unsigned>(port));
        m_strFault = text;
    }
    return false;
}

void CDirectPort::PortOut(uint16_t port, uint8_t value) {
    if (!InRange(port, "to write")) {
        return;
    }
#if KESTRIN_HAS_PORT_IO
    outb(value, port);
#else
    static_cast<void>(value);
#endif
}

uint8_t CDirectPort::PortIn(uint16_t port) {
    if (!InRange(port, "to read")) {
        return 0xFF;
    }
#if KESTRIN_HAS_PORT_IO
    return inb(port);
#else
    return 0xFF;
#endif
}

std::string CDirectPort::TakeFault() {
    std::string fault;
    // The swap empties the member, so a message is reported once and the next command starts
    // without it.
    fault.swap(m_strFault);
    return fault;
}

int TakeDirectPortPermission() {
    // Asking again could fail once the privileges are dropped, although the permission still
    // holds.
    if (g_bPermissionTaken) {
        return 0;
    }
#if KESTRIN_HAS_PORT_IO
    // 0x37A - 0x378 + 1 makes three ports.
    if (ioperm(LPT_DATA, LPT_CONTROL - LPT_DATA + 1, 1) != 0) {
        return -errno;
    }
    g_bPermissionTaken = true;
    return 0;
#else
    return -ENOSYS;
#endif
}

std::unique_ptr<IPortSession> OpenDirectSession(SPortFault& fault) {
    if (const int rc = TakeDirectPortPermission(); rc != 0) {
        fault = PermissionFault(rc);
        return nullptr;
    }
    return std::make_unique<CDirectSession>();
}
