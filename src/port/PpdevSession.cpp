// SPDX-License-Identifier: MIT
#include "port/PpdevSession.h"

#include "port/PpdevPort.h"

namespace {

class CPpdevSession : public IPortSession {
public:
    explicit CPpdevSession(std::unique_ptr<CPpdevPort> port) : m_pPort(std::move(port)) {}

    IPortIo* Port() override { return m_pPort.get(); }
    IClock& Clock() override { return m_clock; }
    std::string Description() const override { return m_pPort->Device(); }
    SPortFault FinishCommand() override {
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
    std::unique_ptr<CPpdevPort> port = CPpdevPort::Open(device, calls, fault);
    if (!port) {
        return nullptr;
    }
    return std::make_unique<CPpdevSession>(std::move(port));
}
