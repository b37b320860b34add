#pragma once

#include "core/ChipProgrammer.h"

#include <cstdio>

// Reports the core's progress and messages on a terminal stream (standard
// error). The bar is drawn only when the stream is a terminal, so logs and
// scripts see just the messages.
class CCliSink : public IOperationSink {
public:
    CCliSink(std::FILE* stream, bool drawBar) : m_pStream(stream), m_bDrawBar(drawBar) {}

    void ResetProgress() override;
    void StepProgress() override;
    void ShowMessage(const std::string& text) override;

    // Ends the bar's line once a command is over.
    void FinishLine();
    // Whether the core said anything since the last call: any message means the step failed.
    bool TakeMessageShown();

private:
    void DrawBar();

    std::FILE* m_pStream;
    bool m_bDrawBar;
    bool m_bBarOnLine = false;
    bool m_bMessageShown = false;
    int m_nPosition = 0;
};
