// SPDX-License-Identifier: MIT
#include "cli/CliSink.h"

#include <algorithm>
#include <string>

void CCliSink::ResetProgress() {
    m_nPosition = 0;
    DrawBar();
}

void CCliSink::StepProgress() {
    m_nPosition = std::min(m_nPosition + 1, kProgressSteps);
    DrawBar();
}

void CCliSink::ShowMessage(const std::string& text) {
    FinishLine();
    std::fprintf(m_pStream, "%s\n", text.c_str());
}

void CCliSink::FinishLine() {
    if (m_bBarOnLine) {
        std::fputc('\n', m_pStream);
        m_bBarOnLine = false;
    }
}

void CCliSink::DrawBar() {
    if (!m_bDrawBar) {
        return;
    }
    constexpr int kWidth = 32;
    const int filled = m_nPosition * kWidth / kProgressSteps;
    const std::string bar = std::string(filled, '#') + std::string(kWidth - filled, '.');
    std::fprintf(m_pStream, "\r[%s] %3d%%", bar.c_str(), m_nPosition * 100 / kProgressSteps);
    std::fflush(m_pStream);
    m_bBarOnLine = true;
}
