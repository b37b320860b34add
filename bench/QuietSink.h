// SPDX-License-Identifier: MIT
#pragma once

#include "core/ChipProgrammer.h"

#include <string>

// Keeps only the messages, so a benchmark can report them as its error.
class CQuietSink final : public IOperationSink {
public:
    void ResetProgress() override {}
    void StepProgress() override {}
    void ShowMessage(const std::string& text) override { messages += text; }
    std::string messages;
};
