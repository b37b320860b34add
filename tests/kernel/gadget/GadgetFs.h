// SPDX-License-Identifier: MIT
#pragma once

#include <linux/usb/ch9.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// A USB device that the guest's own host side sees attached, made in user
// space through the kernel's gadgetfs (mounted at /dev/gadget) on dummy_hcd's
// controller. The kernel enumerates it from the descriptors given; what is
// left for the device to answer (SET_CONFIGURATION, vendor requests) comes
// to its function.
class IGadgetFunction {
public:
    virtual ~IGadgetFunction() = default;
    // The host chose configuration 1: enable the endpoints. False ends the device.
    virtual bool Configure() = 0;
    // A vendor request whose data, if any, came from the host. False stalls it.
    virtual bool ControlOut(const usb_ctrlrequest& setup, std::span<const uint8_t> data) = 0;
    // A vendor request whose data goes to the host: `reply`, at most wLength
    // bytes. False stalls it.
    virtual bool ControlIn(const usb_ctrlrequest& setup, std::vector<uint8_t>& reply) = 0;
};

// The device descriptor's and the one configuration's contents.
struct SGadgetDescriptors {
    uint16_t nVendor = 0;
    uint16_t nProduct = 0;
    uint16_t nRelease = 0;
    // The interface's class, subclass and protocol.
    uint8_t nClass = 0xFF;
    uint8_t nSubclass = 0;
    uint8_t nProtocol = 0;
    // Endpoint descriptors (7 bytes each) of the interface.
    std::vector<std::vector<uint8_t>> endpoints;
};

// A bulk endpoint's descriptor at full speed.
std::vector<uint8_t> BulkEndpoint(uint8_t address, uint16_t maxPacket);

// Opens the gadgetfs endpoint file `name` ("ep2in-bulk") and enables it with
// `descriptor`: its file descriptor, or -1 after saying why on stderr.
int EnableEndpoint(const std::string& name, std::span<const uint8_t> descriptor);

// Presents the device at full speed and answers its host; returns only when
// an error ends it (said on stderr). `name` begins every message.
void ServeGadget(const std::string& name, const SGadgetDescriptors& descriptors,
                 IGadgetFunction& function);

// Runs `serve` on a thread of its own and returns once SIGTERM or SIGINT
// comes, or exits 1 when `serve` returns first. Call it before any other
// thread starts, so the signals come here alone.
void ServeUntilStopped(const std::function<void()>& serve);
