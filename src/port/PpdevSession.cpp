// SPDX-License-Identifier: MIT
#include "port/PpdevSession.h"

#include "port/PpdevPort.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

// N of "parportN", else -1.
int ParportNumber(const std::string& name) {
    // One to three digits must follow the prefix: "parport0" gives 0, while "parport" and
    // "parport1234" give -1. The length limit also keeps std::stoi below from overflowing.
    const std::string prefix = "parport";
    if (!name.starts_with(prefix) || name.size() == prefix.size() ||
        name.size() > prefix.size() + 3) {
        return -1;
    }
    const std::string digits = name.substr(prefix.size());
    // Checking each character first means std::stoi cannot throw or stop early at a stray letter,
    // as in "parport1a".
    if (!std::all_of(digits.begin(), digits.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return -1;
    }
    return std::stoi(digits);
}

class CPpdevSession : public IPortSession {
public:
    explicit CPpdevSession(std::unique_ptr<CPpdevPort> port) : m_pPort(std::move(port)) {}

    IPortIo* Port() override { return m_pPort.get(); }
    IClock& Clock() override { return m_clock; }
    std::string Description() const override { return m_pPort->Device(); }
    SPortFault FinishCommand() override {
        // TakeFault() also clears the fault, so a failure is reported for one command and the next
        // one can use the port again.
        std::string fault = m_pPort->TakeFault();
        if (fault.empty()) {
            return {};
        }
        return DescribedFault(std::move(fault));
    }

private:
    std::unique_ptr<CPpdevPort> m_pPort;
    CMonotonicClock m_clock;
};

} // namespace

std::unique_ptr<IPortSession> OpenPpdevSession(const std::string& device, SPortFault& fault,
                                               IDeviceCalls& calls) {
    // Open() fills in `fault` itself. The session is built only around a port that exists, which
    // lets Port() and Description() use m_pPort unchecked.
    std::unique_ptr<CPpdevPort> port = CPpdevPort::Open(device, calls, fault);
    if (!port) {
        return nullptr;
    }
    return std::make_unique<CPpdevSession>(std::move(port));
}

std::vector<std::string> ListParallelPorts(const std::string& dev) {
    std::vector<std::pair<int, std::string>> found;
    std::error_code ec;
    // With the error code, a directory that cannot be opened yields an empty range instead of an
    // exception, so the list is then empty.
    for (const auto& entry : std::filesystem::directory_iterator(dev, ec)) {
        if (const int n = ParportNumber(entry.path().filename().string()); n >= 0) {
            found.emplace_back(n, entry.path().string());
        }
    }
    // Pairs compare by number first, so parport2 comes before parport10; sorting the paths as text
    // would reverse them.
    std::sort(found.begin(), found.end());
    std::vector<std::string> ports;
    for (auto& [n, device] : found) {
        ports.push_back(std::move(device));
    }
    return ports;
}
