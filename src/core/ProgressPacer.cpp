// SPDX-License-Identifier: MIT
#include "core/ProgressPacer.h"

CProgressPacer::CProgressPacer(IOperationSink& sink, int n)
    : m_sink(sink), m_nBytes(n), m_nBytesPerStep(n / kProgressSteps) {}

void CProgressPacer::AfterByte(int i) {
    if (m_nBytesPerStep > 0) {
        if (i % m_nBytesPerStep == 0 && i / m_nBytesPerStep < kProgressSteps) {
            m_sink.StepProgress();
        }
        return;
    }
    const int target = (i + 1) * kProgressSteps / m_nBytes;
    while (m_nSteps < target) {
        m_sink.StepProgress();
        ++m_nSteps;
    }
}
