// SPDX-License-Identifier: MIT
#include "usb/UsbCalls.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <libusb.h>
#include <map>
#include <memory>
#include <thread>

IUsbCalls::~IUsbCalls() = default;

std::string UsbErrorText(int error) {
    return libusb_strerror(error);
}

namespace {

// The most ports between the root hub and a device, by the USB specification.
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

// One IN transfer queued before an OUT transfer, and what became of it.
struct SQueuedIn {
    libusb_transfer* pTransfer = nullptr;
    bool bDone = false;
};

void OnInDone(libusb_transfer* transfer) {
    static_cast<SQueuedIn*>(transfer->user_data)->bDone = true;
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
    CSystemUsbCalls() : m_nInit(libusb_init(&m_pContext)) {}
    ~CSystemUsbCalls() override {
        for (const auto& [handle, device] : m_handles) {
            libusb_close(device);
        }
        if (m_nInit == 0) {
            libusb_exit(m_pContext);
        }
    }
    CSystemUsbCalls(const CSystemUsbCalls&) = delete;
    CSystemUsbCalls& operator=(const CSystemUsbCalls&) = delete;

    int List(std::vector<SUsbDevice>& devices) override {
        devices.clear();
        if (m_nInit != 0) {
            return m_nInit;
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
        if (m_nInit != 0) {
            return m_nInit;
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
            return libusb_detach_kernel_driver(device, interface);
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
        return device == nullptr ? LIBUSB_ERROR_NOT_FOUND
                                 : libusb_release_interface(device, interface);
    }

    void Close(int handle) override {
        if (libusb_device_handle* device = Device(handle); device != nullptr) {
            libusb_close(device);
            m_handles.erase(handle);
        }
    }

    int Exchange(int handle, uint8_t outEndpoint, std::span<const uint8_t> out, uint8_t inEndpoint,
                 std::span<uint8_t> in, int inPacketBytes, unsigned timeoutMs,
                 int& received) override;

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

    libusb_context* m_pContext = nullptr;
    int m_nInit;
    int m_nNext = 0;
    std::map<int, libusb_device_handle*> m_handles;
};

int CSystemUsbCalls::Exchange(int handle, uint8_t outEndpoint, std::span<const uint8_t> out,
                              uint8_t inEndpoint, std::span<uint8_t> in, int inPacketBytes,
                              unsigned timeoutMs, int& received) {
    received = 0;
    libusb_device_handle* device = Device(handle);
    if (device == nullptr) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Each IN transfer takes one packet, so a device that answers every OUT
    // packet with a short packet of its own fills them as one that packs its
    // answers does.
    const size_t packet = static_cast<size_t>(std::max(inPacketBytes, 1));
    std::vector<SQueuedIn> queued((in.size() + packet - 1) / packet);
    int rc = 0;
    for (size_t i = 0; i < queued.size() && rc == 0; ++i) {
        libusb_transfer* transfer = libusb_alloc_transfer(0);
        if (transfer == nullptr) {
            rc = LIBUSB_ERROR_NO_MEM;
            break;
        }
        queued[i].pTransfer = transfer;
        const size_t first = i * packet;
        libusb_fill_bulk_transfer(transfer, device, inEndpoint, in.data() + first,
                                  static_cast<int>(std::min(packet, in.size() - first)), OnInDone,
                                  &queued[i], timeoutMs);
        rc = libusb_submit_transfer(transfer);
        if (rc != 0) {
            queued[i].bDone = true;
        }
    }
    if (rc == 0) {
        int sent = 0;
        // libusb handles the queued transfers' events while this one runs.
        rc = libusb_bulk_transfer(device, outEndpoint, const_cast<uint8_t*>(out.data()),
                                  static_cast<int>(out.size()), &sent, timeoutMs);
        if (rc == 0 && sent != static_cast<int>(out.size())) {
            rc = LIBUSB_ERROR_IO;
        }
    }
    // In order: the first packet short of a whole one ends the answer.
    bool bShort = false;
    for (SQueuedIn& entry : queued) {
        if (entry.pTransfer == nullptr) {
            break;
        }
        while (!entry.bDone) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (rc != 0 || bShort || left <= std::chrono::milliseconds(0)) {
                libusb_cancel_transfer(entry.pTransfer);
                // A cancelled transfer reports back within the host's own time.
                for (int tries = 0; tries < 100 && !entry.bDone; ++tries) {
                    timeval tick{0, 10'000};
                    libusb_handle_events_timeout(m_pContext, &tick);
                }
                break;
            }
            const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
            timeval wait{static_cast<time_t>(micros / 1'000'000),
                         static_cast<suseconds_t>(micros % 1'000'000)};
            libusb_handle_events_timeout(m_pContext, &wait);
        }
        if (!bShort && entry.bDone) {
            const int status = StatusError(entry.pTransfer->status);
            if (rc == 0 && status != 0) {
                rc = status;
            }
            if (status == 0 || entry.pTransfer->actual_length > 0) {
                received += entry.pTransfer->actual_length;
                bShort = entry.pTransfer->actual_length < entry.pTransfer->length;
            }
        }
    }
    for (SQueuedIn& entry : queued) {
        // A transfer whose cancellation never reported back stays allocated:
        // freeing it while the host still holds it would be worse.
        if (entry.pTransfer != nullptr && entry.bDone) {
            libusb_free_transfer(entry.pTransfer);
        }
    }
    return UnpluggedOr(device, rc);
}

} // namespace

IUsbCalls& SystemUsbCalls() {
    static CSystemUsbCalls calls;
    return calls;
}
