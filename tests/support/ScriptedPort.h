// SPDX-License-Identifier: MIT
#pragma once

#include "support/RecordingPort.h"

#include <array>
#include <deque>
#include <vector>

// A plain memory fake of a chip: data-register reads return the next queued
// bit in bit 0, then all ones once the queue is empty (nobody pulls SDA low).
class CScriptedPort : public CRecordingPort {
public:
    // Queues the acknowledges of a read header (0 = ACK) and then `bytes`, most significant bit
    // first.
    void QueueRead(const std::array<int, 3>& headerLevels, const std::vector<uint8_t>& bytes) {
        for (int level : headerLevels) {
            levels.push_back(level);
        }
        for (uint8_t byte : bytes) {
            for (int bit = 7; bit >= 0; --bit) {
                levels.push_back((byte >> bit) & 1);
            }
        }
    }

    uint8_t PortIn(uint16_t port) override {
        if (port == LPT_DATA && !levels.empty()) {
            dataLevel = static_cast<uint8_t>(0xFE | levels.front());
            levels.pop_front();
        } else if (port == LPT_DATA) {
            dataLevel = 0xFF;
        }
        return CRecordingPort::PortIn(port);
    }

    std::deque<int> levels;
};
