// SPDX-License-Identifier: MIT
#include "GadgetFs.h"

#include <linux/usb/gadgetfs.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace {

// dummy_hcd's device controller, as gadgetfs names its file.
const char* const kController = "/dev/gadget/dummy_udc";

void Append16(std::vector<uint8_t>& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// What gadgetfs takes on the controller's file: a tag of 0, the full-speed
// configuration with its interface and endpoints, then the device descriptor.
// No high-speed configuration: the device stays at full speed.
std::vector<uint8_t> DeviceSetup(const SGadgetDescriptors& d) {
    std::vector<uint8_t> bytes(4, 0x00);
    size_t total = USB_DT_CONFIG_SIZE + USB_DT_INTERFACE_SIZE;
    for (const std::vector<uint8_t>& endpoint : d.endpoints) {
        total += endpoint.size();
    }
    bytes.insert(bytes.end(), {USB_DT_CONFIG_SIZE, USB_DT_CONFIG});
    Append16(bytes, static_cast<uint16_t>(total));
    // One interface, configuration 1, no string, bus-powered, 100 mA.
    bytes.insert(bytes.end(), {1, 1, 0, USB_CONFIG_ATT_ONE, 50});
    bytes.insert(bytes.end(),
                 {USB_DT_INTERFACE_SIZE, USB_DT_INTERFACE, 0, 0,
                  static_cast<uint8_t>(d.endpoints.size()), d.nClass, d.nSubclass, d.nProtocol, 0});
    for (const std::vector<uint8_t>& endpoint : d.endpoints) {
        bytes.insert(bytes.end(), endpoint.begin(), endpoint.end());
    }
    bytes.insert(bytes.end(), {USB_DT_DEVICE_SIZE, USB_DT_DEVICE});
    Append16(bytes, 0x0110);
    // The class is the interface's; ep0's packet size gadgetfs fills in.
    bytes.insert(bytes.end(), {0, 0, 0, 8});
    Append16(bytes, d.nVendor);
    Append16(bytes, d.nProduct);
    Append16(bytes, d.nRelease);
    // No strings, one configuration.
    bytes.insert(bytes.end(), {0, 0, 0, 1});
    return bytes;
}

void Say(const std::string& name, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), what.c_str());
}

void SayErrno(const std::string& name, const std::string& what) {
    Say(name, what + ": " + std::strerror(errno));
}

// Stalls a request: gadgetfs takes I/O in the wrong direction for it.
void Stall(int ep0, const usb_ctrlrequest& setup) {
    uint8_t none = 0;
    const ssize_t rc =
        (setup.bRequestType & USB_DIR_IN) != 0 ? read(ep0, &none, 0) : write(ep0, &none, 0);
    (void)rc;
}

// Ends a request without data: reading nothing acknowledges it.
bool Acknowledge(int ep0) {
    uint8_t none = 0;
    return read(ep0, &none, 0) == 0;
}

bool Setup(const std::string& name, int ep0, const usb_ctrlrequest& setup,
           IGadgetFunction& function) {
    const uint16_t length = setup.wLength;
    if ((setup.bRequestType & USB_TYPE_MASK) == USB_TYPE_STANDARD) {
        if (setup.bRequest == USB_REQ_SET_CONFIGURATION && setup.bRequestType == 0) {
            // gadgetfs leaves only a configuration's start to the device;
            // the host's request waits until the endpoints are enabled.
            if (setup.wValue != 0 && !function.Configure()) {
                return false;
            }
            if (!Acknowledge(ep0)) {
                SayErrno(name, "acknowledging the configuration");
            }
        } else if (setup.bRequest == USB_REQ_SET_INTERFACE && length == 0) {
            Acknowledge(ep0);
        } else {
            Stall(ep0, setup);
        }
        return true;
    }
    if ((setup.bRequestType & USB_TYPE_MASK) != USB_TYPE_VENDOR) {
        Stall(ep0, setup);
        return true;
    }
    if ((setup.bRequestType & USB_DIR_IN) != 0) {
        std::vector<uint8_t> reply;
        if (!function.ControlIn(setup, reply)) {
            Stall(ep0, setup);
        } else if (write(ep0, reply.data(), std::min<size_t>(reply.size(), length)) < 0) {
            SayErrno(name, "answering a vendor request");
        }
        return true;
    }
    std::vector<uint8_t> data(length);
    if (length != 0) {
        // The data stage has already been taken; it cannot be stalled.
        const ssize_t n = read(ep0, data.data(), data.size());
        if (n < 0) {
            SayErrno(name, "a control request was lost: receiving its data");
            return true;
        }
        data.resize(static_cast<size_t>(n));
        function.ControlOut(setup, data);
    } else if (function.ControlOut(setup, data)) {
        Acknowledge(ep0);
    } else {
        Stall(ep0, setup);
    }
    return true;
}

} // namespace

std::vector<uint8_t> BulkEndpoint(uint8_t address, uint16_t maxPacket) {
    std::vector<uint8_t> bytes{USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT, address,
                               USB_ENDPOINT_XFER_BULK};
    Append16(bytes, maxPacket);
    bytes.push_back(0);
    return bytes;
}

int EnableEndpoint(const std::string& name, std::span<const uint8_t> descriptor) {
    const std::string path = "/dev/gadget/" + name;
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) {
        SayErrno(name, "opening " + path);
        return -1;
    }
    // A tag of 1, then the full-speed descriptor.
    std::vector<uint8_t> bytes{1, 0, 0, 0};
    bytes.insert(bytes.end(), descriptor.begin(), descriptor.end());
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        SayErrno(name, "enabling " + path);
        close(fd);
        return -1;
    }
    return fd;
}

void ServeGadget(const std::string& name, const SGadgetDescriptors& descriptors,
                 IGadgetFunction& function) {
    const int ep0 = open(kController, O_RDWR);
    if (ep0 < 0) {
        SayErrno(name, std::string("opening ") + kController +
                           " (are dummy_hcd loaded and gadgetfs mounted on /dev/gadget?)");
        return;
    }
    const std::vector<uint8_t> setup = DeviceSetup(descriptors);
    if (write(ep0, setup.data(), setup.size()) != static_cast<ssize_t>(setup.size())) {
        SayErrno(name, "writing the descriptors");
        return;
    }
    for (;;) {
        std::array<usb_gadgetfs_event, 5> events{};
        const ssize_t n = read(ep0, events.data(), sizeof events);
        if (n < 0) {
            // A request the host gave up on, or one that overtook another
            // (gadgetfs says so once, then goes on with the next), ends
            // nothing but itself.
            if (errno == EIDRM || errno == EL2HLT || errno == ECANCELED) {
                SayErrno(name, "a control request was lost");
                continue;
            }
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            SayErrno(name, "reading ep0's events");
            return;
        }
        for (size_t i = 0; i < static_cast<size_t>(n) / sizeof events[0]; ++i) {
            if (events[i].type == GADGETFS_SETUP &&
                !Setup(name, ep0, events[i].u.setup, function)) {
                return;
            }
            if (events[i].type == GADGETFS_DISCONNECT) {
                Say(name, "disconnected");
            }
        }
    }
}

void ServeUntilStopped(const std::function<void()>& serve) {
    // dummy_hcd ends a control request with OUT data as soon as the data has
    // come, and the host may send its next request before the device has read
    // that data; gadgetfs then drops the data. Ahead of every other program
    // (the threads started here inherit it), the device reads it first.
    const sched_param priority{.sched_priority = 10};
    if (sched_setscheduler(0, SCHED_FIFO, &priority) != 0) {
        SayErrno("gadget", "running ahead of other programs (SCHED_FIFO)");
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::thread([serve] {
        serve();
        // Serving ends only on an error.
        _exit(1);
    }).detach();
    int signal = 0;
    sigwait(&stop, &signal);
}
