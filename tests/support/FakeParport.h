// SPDX-License-Identifier: MIT
#pragma once

#include "bus/LptI2cBus.h"
#include "bus/PortIo.h"
#include "port/DeviceCalls.h"

#include <cerrno>
#include <cstdint>
#include <linux/ppdev.h>
#include <string>
#include <sys/ioctl.h>
#include <vector>

// Stands in for the kernel's ppdev driver on a PC parallel port (parport_pc):
// it keeps the registers the hardware holds and the driver's quirks, records
// every ioctl and can fail any one of them.
// - Claiming restores the control register the kernel saved for a new user:
//   0x0C, data lines as outputs.
// - PPWCONTROL writes the four control lines (bits 0-3); bit 5 set also
//   switches the data lines to input, bit 5 clear does not switch them back.
// - PPDATADIR switches the data lines (bit 5) either way.
// - PPRDATA returns the latch while the lines are outputs, `inputLevels`
//   while they are inputs.
// With `pWire` set, the registers are mirrored onto that port instead (the
// simulated chip): every change is written to it and every read comes from it.
class CFakeParport : public IDeviceCalls {
public:
    struct SCall {
        unsigned long request;
        int value;
        bool operator==(const SCall&) const = default;
    };

    static constexpr int kFd = 7;

    int Open(const std::string& path) override {
        openedPath = path;
        ++opens;
        return openError ? -openError : kFd;
    }

    int Ioctl(int fd, unsigned long request, void* arg) override {
        ++ioctls;
        if (fd != kFd || closes != 0) {
            return -EBADF;
        }
        int& seen = occurrences[Index(request)];
        if (request == failRequest && seen++ == failOccurrence) {
            Record(request, -1);
            return -failError;
        }
        switch (request) {
        case PPEXCL:
            exclusive = true;
            Record(request, 0);
            return 0;
        case PPCLAIM:
            claimed = true;
            control = 0x0C;
            Mirror();
            Record(request, 0);
            return 0;
        case PPRELEASE:
            claimed = false;
            Record(request, 0);
            return 0;
        default:
            break;
        }
        if (!claimed) {
            return -EINVAL;
        }
        uint8_t* byte = static_cast<uint8_t*>(arg);
        switch (request) {
        case PPWDATA:
            data = *byte;
            if (pWire) {
                pWire->PortOut(LPT_DATA, data);
            }
            Record(request, *byte);
            return 0;
        case PPRDATA:
            *byte = pWire ? pWire->PortIn(LPT_DATA) : (control & 0x20) ? inputLevels : data;
            Record(request, *byte);
            return 0;
        case PPRSTATUS:
            *byte = pWire ? pWire->PortIn(LPT_STATUS) : 0x7F;
            Record(request, *byte);
            return 0;
        case PPWCONTROL:
            control = static_cast<uint8_t>((control & 0xF0) | (*byte & 0x0F) | (*byte & 0x20));
            Mirror();
            controlAfterWrite.push_back(control);
            Record(request, *byte);
            return 0;
        case PPDATADIR: {
            const int reverse = *static_cast<int*>(arg);
            control = static_cast<uint8_t>(reverse ? control | 0x20 : control & ~0x20);
            Mirror();
            Record(request, reverse);
            return 0;
        }
        default:
            return -EINVAL;
        }
    }

    void Close(int fd) override {
        closedFd = fd;
        ++closes;
    }

    // Settings.
    int openError = 0;
    unsigned long failRequest = 0;
    int failOccurrence = 0;
    int failError = EIO;
    uint8_t inputLevels = 0xFF;
    IPortIo* pWire = nullptr;
    bool record = true;

    // What happened.
    std::string openedPath;
    int opens = 0;
    int closes = 0;
    int closedFd = -1;
    uint64_t ioctls = 0;
    bool exclusive = false;
    bool claimed = false;
    uint8_t control = 0;
    uint8_t data = 0xFF;
    std::vector<SCall> calls;
    std::vector<uint8_t> controlAfterWrite;

private:
    static int Index(unsigned long request) {
        switch (request) {
        case PPWDATA:
            return 0;
        case PPRDATA:
            return 1;
        case PPRSTATUS:
            return 2;
        case PPWCONTROL:
            return 3;
        case PPDATADIR:
            return 4;
        case PPEXCL:
            return 5;
        case PPCLAIM:
            return 6;
        default:
            return 7;
        }
    }

    void Record(unsigned long request, int value) {
        if (record) {
            calls.push_back({request, value});
        }
    }

    void Mirror() {
        if (pWire) {
            pWire->PortOut(LPT_CONTROL, control);
        }
    }

    int occurrences[8] = {};
};
