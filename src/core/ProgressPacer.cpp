// SPDX-License-Identifier: MIT
#include "core/ProgressPacer.h"

CProgressPacer::CProgressPacer(IOperationSink& sink, int n)
    : m_sink(sink), m_n(n), m_k(n / kProgressSteps) {}

void CProgressPacer::AfterByte(int i) {
    if (m_k > 0) {
        if (i % m_k == 0 && i / m_k < kProgressSteps) {
            m_sink.StepProgress();
        }
        return;
    }
    const int target = (i + 1) * kProgressSteps / m_n;
    while (m_nSteps < target) {
        m_sink.StepProgress();
        ++m_nSteps;
    }
}
