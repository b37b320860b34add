// SPDX-License-Identifier: MIT
// A program built as an outside one is: the two public headers, and the one
// archive alone on its link line. It reads from a port with no chip on it.
#include "bus/PortIo.h"
#include "core/ChipProgrammer.h"

#include <cstdio>
#include <string>

namespace {

// A parallel port with nothing on the cable: every line reads high.
class CEmptyPort : public IPortIo {
public:
    void PortOut(uint16_t, uint8_t) override { ++m_nAccesses; }
    uint8_t PortIn(uint16_t) override {
        ++m_nAccesses;
        return 0xFF;
    }
    long m_nAccesses = 0;
};

class CSink : public IOperationSink {
public:
    void ResetProgress() override {}
    void StepProgress() override {}
    void ShowMessage(const std::string& text) override { m_strMessage = text; }
    std::string m_strMessage;
};

} // namespace

int main() {
    CEmptyPort port;
    CSink sink;
    CChipProgrammer programmer(port, sink);
    programmer.Initialise();
    programmer.ReadChip();
    const CChipProgrammer::Image_t& image = programmer.Image();
    const bool bOk = !sink.m_strMessage.empty() && port.m_nAccesses > 0 &&
                     image.size() == kImageSize && image[0] == 0xFF && programmer.DataLen() == 0;
    std::printf("%ld port accesses; the core said: %s\n", port.m_nAccesses,
                sink.m_strMessage.c_str());
    return bOk ? 0 : 1;
}
