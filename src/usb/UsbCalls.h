// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A USB device as the bus enumerates it.
struct SUsbDevice {
    int nBus = 0;
    // The bus and the ports from the root hub down ("1-1.4"), as the kernel
    // names the device in sysfs: the same board in the same socket keeps it
    // across reboots.
    std::string strPath;
    uint16_t nVendor = 0;
    uint16_t nProduct = 0;
};

// The libusb calls a USB programmer needs, behind an interface so tests can
// stand in for the adapter. Errors come back as libusb's negative error
// codes (LIBUSB_ERROR_*); every call that talks to the device has a time limit.
class IUsbCalls {
public:
    virtual ~IUsbCalls();
    // Every attached device; 0 or a libusb error.
    virtual int List(std::vector<SUsbDevice>& devices) = 0;
    // Opens the device at `path` (SUsbDevice::strPath): a handle (0 or more)
    // or a libusb error (LIBUSB_ERROR_NO_DEVICE when nothing is there).
    virtual int Open(const std::string& path) = 0;
    // Detaches the kernel driver bound to `interface`, if one is: 0 or a libusb error.
    virtual int DetachKernelDriver(int handle, int interface) = 0;
    virtual int ClaimInterface(int handle, int interface) = 0;
    virtual int ReleaseInterface(int handle, int interface) = 0;
    virtual void Close(int handle) = 0;
    // Sends each of `outs`, in order, as a bulk OUT transfer of its own to
    // the endpoint `outEndpoint` (USB ends a transfer at its first short
    // packet, so a command stream whose packets are not all whole takes
    // several) and, when `in` is not empty, receives in.size() bytes from
    // the bulk IN endpoint `inEndpoint` into it, in transfers of
    // `inPacketBytes` queued before the first OUT transfer starts: a device
    // that cannot hand on its reply would otherwise stop taking the rest of
    // a long command. The answer may come
    // in packets of any length: `inPackets` of them, one for each OUT packet
    // that asks for an answer, or packed into whole ones. `received` is how many arrived, also on
    // failure. 0, or a libusb error: the first that either direction met; LIBUSB_ERROR_TIMEOUT when
    // the answer was not complete after `timeoutMs`; LIBUSB_ERROR_OVERFLOW
    // when more came than asked for; LIBUSB_ERROR_NO_DEVICE when the device
    // was unplugged, also where the transfer met the empty port before the
    // kernel knew.
    virtual int Exchange(int handle, uint8_t outEndpoint,
                         std::span<const std::vector<uint8_t>> outs, uint8_t inEndpoint,
                         std::span<uint8_t> in, int inPacketBytes, int inPackets,
                         unsigned timeoutMs, int& received) = 0;
    // One bulk IN transfer of at most in.size() bytes: 0 or a libusb error
    // (LIBUSB_ERROR_NO_DEVICE for an unplug, as Exchange).
    virtual int BulkIn(int handle, uint8_t endpoint, std::span<uint8_t> in, unsigned timeoutMs,
                       int& received) = 0;
};

// The real calls, through libusb.
IUsbCalls& SystemUsbCalls();

// libusb's words for one of its error codes ("Access denied (insufficient permissions)").
std::string UsbErrorText(int error);
