// SPDX-License-Identifier: MIT
#pragma once

#include "bus/PortIo.h"
#include "bus/PortSession.h"

#include <cstdint>
#include <memory>
#include <string>

// The first parallel port by direct I/O: ioperm for 0x378-0x37A only, then
// inb and outb. x86 only; it needs CAP_SYS_RAWIO.
class CDirectPort : public IPortIo {
public:
    // Accesses outside 0x378-0x37A would crash the program (no permission),
    // so they are refused and reported by TakeFault() instead.
    void PortOut(uint16_t port, uint8_t value) override;
    uint8_t PortIn(uint16_t port) override;

    // The refused access since the last call, as a message, or empty.
    std::string TakeFault();

private:
    bool InRange(uint16_t port, const char* access);

    std::string m_strFault;
};

// Takes the permission for 0x378-0x37A once per process: 0, or -errno. The
// permission then lasts for the rest of the run, also after the program has
// dropped its privileges.
int TakeDirectPortPermission();

// Opens the port by direct I/O for the program's whole run, taking the
// permission now unless it was taken at start-up. On failure returns null with
// the reason in `fault`.
std::unique_ptr<IPortSession> OpenDirectSession(SPortFault& fault);
