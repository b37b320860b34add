// SPDX-License-Identifier: MIT
#pragma once

#include "core/ChipProgrammer.h"

#include <functional>
#include <string>
#include <vector>

// Remembers what the core reported. `onStep` lets a test note the moment of each step.
class CRecordingSink : public IOperationSink {
public:
    void ResetProgress() override {
        ++resets;
        position = 0;
    }
    void StepProgress() override {
        ++position;
        ++steps;
        if (onStep) {
            onStep();
        }
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }

    int resets = 0;
    int steps = 0;
    int position = 0;
    std::vector<std::string> messages;
    std::function<void()> onStep;
};
