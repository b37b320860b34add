// SPDX-License-Identifier: MIT
#pragma once

#include "bus/PortFault.h"
#include "bus/PortIo.h"
#include "port/DeviceCalls.h"

#include <cstdint>
#include <memory>
#include <string>

// A parallel port through the kernel's ppdev driver (/dev/parportN), held
// exclusively from opening to destruction, at whatever address the port has.
// Each register access is one ioctl, plus one PPDATADIR when the data lines
// change direction.
//
// IPortIo cannot return an error, so a failing ioctl is recorded instead: the
// port stops touching the hardware for the rest of the command (writes do
// nothing, reads return 0xFF, the level of an idle bus) and TakeFault() hands
// the message to whoever finishes the command. The core then sees a chip that
// does not answer; the front ends show the fault instead of the core's
// conclusion.
class CPpdevPort : public IPortIo {
public:
    // Opens `device` and claims it exclusively. On failure returns null with
    // the reason in `fault`.
    // Claiming makes the kernel restore the port's saved control register, so
    // the control lines may move here although nothing is written yet.
    static std::unique_ptr<CPpdevPort> Open(const std::string& device, IDeviceCalls& calls,
                                            SPortFault& fault);

    CPpdevPort(const CPpdevPort&) = delete;
    CPpdevPort& operator=(const CPpdevPort&) = delete;
    // Releases the port and closes the device.
    ~CPpdevPort() override;

    void PortOut(uint16_t port, uint8_t value) override;
    uint8_t PortIn(uint16_t port) override;

    const std::string& Device() const { return m_strDevice; }
    // The first failure since the last call, as a message for the user, or
    // empty. Clears it, so the next command uses the port again.
    std::string TakeFault();

private:
    // Direction of the data lines as last set through PPDATADIR; unknown until
    // the first control write and after a fault.
    enum class EDirection { Unknown, Forward, Reverse };

    CPpdevPort(const std::string& device, IDeviceCalls& calls, int fd);
    // One ioctl; on failure records the fault and returns false.
    bool Call(unsigned long request, void* arg, const char* what);
    void WriteControl(uint8_t value);
    void Fail(const std::string& what);

    std::string m_strDevice;
    IDeviceCalls& m_calls;
    int m_nFd;
    EDirection m_eDirection = EDirection::Unknown;
    bool m_bFaulted = false;
    std::string m_strFault;
};
