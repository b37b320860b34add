// SPDX-License-Identifier: MIT
#include "usb/UsbCalls.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <libusb.h>
#include <map>
#include <memory>
#include <thread>
#include <vector>

IUsbCalls::~IUsbCalls() = default;

std::string UsbErrorText(int error) {
    return libusb_strerror(error);
}

namespace {

// The most ports between the root hub and a device that USB allows (seven tiers).
constexpr int kMaxPortDepth = 7;

std::string DevicePath(libusb_device* device) {
    std::array<uint8_t, kMaxPortDepth> ports{};
    const int depth = libusb_get_port_numbers(device, ports.data(), kMaxPortDepth);
    std::string path = std::to_string(libusb_get_bus_number(device));
    for (int i = 0; i < depth; ++i) {
        path += i == 0 ? '-' : '.';
        path += std::to_string(ports[static_cast<size_t>(i)]);
    }
    return path;
}

// One IN transfer queued before an OUT transfer, with a buffer of its own.
// A transfer whose cancellation does not report back in time is left to
// libusb, orphaned: it frees itself when it does, and never writes into
// memory that has gone.
struct SQueuedIn {
    libusb_transfer* pTransfer = nullptr;
    std::vector<uint8_t> buffer;
    bool bDone = false;
    bool bOrphaned = false;
};

void LIBUSB_CALL OnInDone(libusb_transfer* transfer) {
    auto* queued = static_cast<SQueuedIn*>(transfer->user_data);
    if (queued->bOrphaned) {
        libusb_free_transfer(transfer);
        delete queued;
        return;
    }
    queued->bDone = true;
}

int StatusError(libusb_transfer_status status) {
    switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
        return 0;
    case LIBUSB_TRANSFER_TIMED_OUT:
    case LIBUSB_TRANSFER_CANCELLED:
        return LIBUSB_ERROR_TIMEOUT;
    case LIBUSB_TRANSFER_STALL:
        return LIBUSB_ERROR_PIPE;
    case LIBUSB_TRANSFER_NO_DEVICE:
        return LIBUSB_ERROR_NO_DEVICE;
    case LIBUSB_TRANSFER_OVERFLOW:
        return LIBUSB_ERROR_OVERFLOW;
    case LIBUSB_TRANSFER_ERROR:
        break;
    }
    return LIBUSB_ERROR_IO;
}

// How long a failed transfer waits for the host to tell an unplugged device,
// and how often it asks.
constexpr auto kUnplugNoticeTime = std::chrono::milliseconds(1000);
constexpr unsigned kUnplugAskTimeoutMs = 100;
constexpr auto kUnplugAskPause = std::chrono::milliseconds(10);
// GET_STATUS of the device: IN, standard, to the device (all zero but the direction).
constexpr uint8_t kDeviceStatus = LIBUSB_ENDPOINT_IN;

// A transfer cut off by an unplug fails as a transaction error (-EPROTO,
// LIBUSB_ERROR_IO) when the host controller meets the empty port, before
// the hub has told the kernel that the device is gone; only from then on do
// calls say LIBUSB_ERROR_NO_DEVICE. After such an `error`, asks the device
// for its status until it answers (it is there: `error` stands) or the
// kernel says it is gone (LIBUSB_ERROR_NO_DEVICE), for a bounded time.
int UnpluggedOr(libusb_device_handle* device, int error) {
    if (error == 0 || error == LIBUSB_ERROR_NO_DEVICE || error == LIBUSB_ERROR_TIMEOUT) {
        return error;
    }
    const auto deadline = std::chrono::steady_clock::now() + kUnplugNoticeTime;
    do {
        std::array<uint8_t, 2> status{};
        const int rc =
            libusb_control_transfer(device, kDeviceStatus, LIBUSB_REQUEST_GET_STATUS, 0, 0,
                                    status.data(), status.size(), kUnplugAskTimeoutMs);
        if (rc == LIBUSB_ERROR_NO_DEVICE) {
            return rc;
        }
        if (rc >= 0) {
            return error;
        }
        std::this_thread::sleep_for(kUnplugAskPause);
    } while (std::chrono::steady_clock::now() < deadline);
    return error;
}

class CSystemUsbCalls : public IUsbCalls {
public:
    CSystemUsbCalls() = default;
    ~CSystemUsbCalls() override {
        for (const auto& [handle, device] : m_handles) {
            libusb_close(device);
        }
        if (m_bInitTried && m_nInit == 0) {
            libusb_exit(m_pContext);
        }
    }
    CSystemUsbCalls(const CSystemUsbCalls&) = delete;
    CSystemUsbCalls& operator=(const CSystemUsbCalls&) = delete;

    int List(std::vector<SUsbDevice>& devices) override {
        devices.clear();
        if (const int rc = Init(); rc != 0) {
            return rc;
        }
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(m_pContext, &list);
        if (count < 0) {
            return static_cast<int>(count);
        }
        for (ssize_t i = 0; i < count; ++i) {
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(list[i], &descriptor) != 0) {
                continue;
            }
            devices.push_back({libusb_get_bus_number(list[i]), DevicePath(list[i]),
                               descriptor.idVendor, descriptor.idProduct});
        }
        libusb_free_device_list(list, 1);
        return 0;
    }

    int Open(const std::string& path) override {
        if (const int rc = Init(); rc != 0) {
            return rc;
        }
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(m_pContext, &list);
        if (count < 0) {
            return static_cast<int>(count);
        }
        int rc = LIBUSB_ERROR_NO_DEVICE;
        for (ssize_t i = 0; i < count; ++i) {
            if (DevicePath(list[i]) == path) {
                libusb_device_handle* device = nullptr;
                rc = libusb_open(list[i], &device);
                if (rc == 0) {
                    rc = m_nNext++;
                    m_handles[rc] = device;
                }
                break;
            }
        }
        libusb_free_device_list(list, 1);
        return rc;
    }

    int DetachKernelDriver(int handle, int interface) override {
        libusb_device_handle* device = Device(handle);
        if (device == nullptr) {
            return LIBUSB_ERROR_NOT_FOUND;
        }
        const int active = libusb_kernel_driver_active(device, interface);
        if (active == 1) {
            const int rc = libusb_detach_kernel_driver(device, interface);
            if (rc == 0) {
                m_detached[handle] = interface;
            }
            return rc;
        }
        return active == LIBUSB_ERROR_NOT_SUPPORTED ? 0 : std::min(active, 0);
    }

    int ClaimInterface(int handle, int interface) override {
        libusb_device_handle* device = Device(handle);
        return device == nullptr ? LIBUSB_ERROR_NOT_FOUND
                                 : libusb_claim_interface(device, interface);
    }

    int ReleaseInterface(int handle, int interface) override {
        libusb_device_handle* device = Device(handle);
        if (device == nullptr) {
            return LIBUSB_ERROR_NOT_FOUND;
        }
        const int rc = libusb_release_interface(device, interface);
        // The kernel driver Kestrin took the board from gets it back (some
        // kernels bind 1a86:5512: the ch341 serial driver did for a while,
        // and there is an SPI driver for it).
        if (const auto detached = m_detached.find(handle);
            detached != m_detached.end() && detached->second == interface) {
            libusb_attach_kernel_driver(device, interface);
            m_detached.erase(detached);
        }
        return rc;
    }

    void Close(int handle) override {
        if (libusb_device_handle* device = Device(handle); device != nullptr) {
            libusb_close(device);
            m_handles.erase(handle);
            m_detached.erase(handle);
        }
    }

    int Exchange(int handle, uint8_t outEndpoint, std::span<const std::vector<uint8_t>> outs,
                 uint8_t inEndpoint, std::span<uint8_t> in, int inPacketBytes, int inPackets,
                 unsigned timeoutMs, int& received) override;

    int BulkIn(int handle, uint8_t endpoint, std::span<uint8_t> in, unsigned timeoutMs,
               int& received) override {
        received = 0;
        libusb_device_handle* device = Device(handle);
        if (device == nullptr) {
            return LIBUSB_ERROR_NOT_FOUND;
        }
        return UnpluggedOr(device,
                           libusb_bulk_transfer(device, endpoint, in.data(),
                                                static_cast<int>(in.size()), &received, timeoutMs));
    }

private:
    libusb_device_handle* Device(int handle) const {
        const auto found = m_handles.find(handle);
        return found == m_handles.end() ? nullptr : found->second;
    }

    // libusb looks at every USB device when it starts: not before a port
    // scan or a board needs it, so a window on another port opens without.
    int Init() {
        if (!m_bInitTried) {
            m_nInit = libusb_init(&m_pContext);
            m_bInitTried = true;
        }
        return m_nInit;
    }

    libusb_context* m_pContext = nullptr;
    bool m_bInitTried = false;
    int m_nInit = 0;
    int m_nNext = 0;
    std::map<int, libusb_device_handle*> m_handles;
    // The interface whose kernel driver was detached, by handle.
    std::map<int, int> m_detached;
};

int CSystemUsbCalls::Exchange(int handle, uint8_t outEndpoint,
                              std::span<const std::vector<uint8_t>> outs, uint8_t inEndpoint,
                              std::span<uint8_t> in, int inPacketBytes, int inPackets,
                              unsigned timeoutMs, int& received) {
    received = 0;
    libusb_device_handle* device = Device(handle);
    if (device == nullptr) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The device answers in `inPackets` packets, short ones included, or packs
    // its answer into whole packets: a transfer for each packet of either
    // kind takes it, and the answer is complete when its bytes are in.
    const size_t packet = static_cast<size_t>(std::max(inPacketBytes, 1));
    const size_t count = in.empty() ? 0
                                    : std::max(static_cast<size_t>(std::max(inPackets, 0)),
                                               (in.size() + packet - 1) / packet);
    std::vector<std::unique_ptr<SQueuedIn>> queued;
    int rc = 0;
    while (queued.size() < count && rc == 0) {
        auto entry = std::make_unique<SQueuedIn>();
        entry->pTransfer = libusb_alloc_transfer(0);
        if (entry->pTransfer == nullptr) {
            rc = LIBUSB_ERROR_NO_MEM;
            break;
        }
        entry->buffer.resize(packet);
        libusb_fill_bulk_transfer(entry->pTransfer, device, inEndpoint, entry->buffer.data(),
                                  static_cast<int>(packet), OnInDone, entry.get(), timeoutMs);
        rc = libusb_submit_transfer(entry->pTransfer);
        if (rc != 0) {
            libusb_free_transfer(entry->pTransfer);
            break;
        }
        queued.push_back(std::move(entry));
    }
    for (const std::vector<uint8_t>& out : outs) {
        if (rc != 0) {
            break;
        }
        int sent = 0;
        // libusb handles the queued transfers' events while this one runs.
        rc = libusb_bulk_transfer(device, outEndpoint, const_cast<uint8_t*>(out.data()),
                                  static_cast<int>(out.size()), &sent, timeoutMs);
        if (rc == 0 && sent != static_cast<int>(out.size())) {
            rc = LIBUSB_ERROR_IO;
        }
    }
    // The answers in the order they came, until all the bytes asked for are in.
    size_t next = 0;
    const auto take = [&] {
        for (; next < queued.size() && queued[next]->bDone; ++next) {
            const libusb_transfer& transfer = *queued[next]->pTransfer;
            const int status = StatusError(transfer.status);
            const auto length = static_cast<size_t>(transfer.actual_length);
            if (static_cast<size_t>(received) + length > in.size()) {
                // More than the commands asked for: stale, or not this adapter's protocol.
                rc = rc != 0 ? rc : LIBUSB_ERROR_OVERFLOW;
            } else {
                std::copy_n(queued[next]->buffer.begin(), length, in.begin() + received);
                received += static_cast<int>(length);
            }
            if (status != 0) {
                rc = rc != 0 ? rc : status;
            }
        }
    };
    take();
    while (rc == 0 && static_cast<size_t>(received) < in.size()) {
        const auto left = deadline - std::chrono::steady_clock::now();
        // Every transfer back, and the answer still short: no more is coming.
        if (left <= std::chrono::milliseconds(0) || next == queued.size()) {
            rc = LIBUSB_ERROR_TIMEOUT;
            break;
        }
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
        timeval wait{static_cast<time_t>(micros / 1'000'000),
                     static_cast<suseconds_t>(micros % 1'000'000)};
        libusb_handle_events_timeout(m_pContext, &wait);
        take();
    }
    // Transfers the answer did not need. One that took bytes all the same
    // makes the exchange fail, so the next transaction drains the adapter.
    for (size_t i = next; i < queued.size(); ++i) {
        if (!queued[i]->bDone) {
            libusb_cancel_transfer(queued[i]->pTransfer);
        }
    }
    // A cancelled transfer reports back within the host's own time.
    const auto cancelDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::any_of(queued.begin() + static_cast<std::ptrdiff_t>(next), queued.end(),
                       [](const auto& q) { return !q->bDone; }) &&
           std::chrono::steady_clock::now() < cancelDeadline) {
        timeval tick{0, 10'000};
        libusb_handle_events_timeout(m_pContext, &tick);
    }
    for (size_t i = next; i < queued.size(); ++i) {
        if (queued[i]->bDone && queued[i]->pTransfer->actual_length > 0 && rc == 0) {
            rc = LIBUSB_ERROR_OVERFLOW;
        }
    }
    for (std::unique_ptr<SQueuedIn>& entry : queued) {
        if (entry->bDone) {
            libusb_free_transfer(entry->pTransfer);
        } else {
            entry->bOrphaned = true;
            static_cast<void>(entry.release());
        }
    }
    return UnpluggedOr(device, rc);
}

} // namespace

IUsbCalls& SystemUsbCalls() {
    static CSystemUsbCalls calls;
    return calls;
}
