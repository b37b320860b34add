// SPDX-License-Identifier: MIT
#pragma once

#include "core/ChipProgrammer.h"

// Spreads kProgressSteps steps over a transfer of n bytes. From 128 bytes up
// it steps after every k = n / 128 bytes, at most 128 times; below that it
// keeps the bar at (i + 1) * 128 / n steps so a short transfer still ends full.
class CProgressPacer {
public:
    CProgressPacer(IOperationSink& sink, int n);
    // Call once the byte at index i has been handled.
    void AfterByte(int i);

private:
    IOperationSink& m_sink;
    int m_nBytes;
    int m_nBytesPerStep;
    int m_nSteps = 0;
};
