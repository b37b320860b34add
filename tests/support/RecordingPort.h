// SPDX-License-Identifier: MIT
#pragma once

#include "bus/LptI2cBus.h"
#include "bus/PortIo.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Records every port access. Reads of the data register return `dataLevel`.
class CRecordingPort : public IPortIo {
public:
    struct SAccess {
        bool out;
        uint16_t port;
        uint8_t value;
    };

    void PortOut(uint16_t port, uint8_t value) override { accesses.push_back({true, port, value}); }
    uint8_t PortIn(uint16_t port) override {
        const uint8_t value = port == LPT_DATA ? dataLevel : 0x7F;
        accesses.push_back({false, port, value});
        return value;
    }

    int Count(bool out, uint16_t port) const {
        int n = 0;
        for (const SAccess& a : accesses) {
            n += a.out == out && a.port == port;
        }
        return n;
    }

    // The accesses in the notation of the bus timing tables: "D<-FF" and
    // "C<-C2" for writes, "W" for four status reads in a row, "R" for a data
    // read, separated by ", ". A status read outside a group of four shows as "S".
    std::string Trace() const {
        std::string out;
        auto add = [&out](const std::string& item) {
            if (!out.empty()) {
                out += ", ";
            }
            out += item;
        };
        for (size_t i = 0; i < accesses.size(); ++i) {
            const SAccess& a = accesses[i];
            if (!a.out && a.port == LPT_STATUS) {
                bool group = i + 3 < accesses.size();
                for (size_t j = 1; group && j < 4; ++j) {
                    group = !accesses[i + j].out && accesses[i + j].port == LPT_STATUS;
                }
                add(group ? "W" : "S");
                i += group ? 3 : 0;
                continue;
            }
            if (!a.out && a.port == LPT_DATA) {
                add("R");
                continue;
            }
            char text[16];
            std::snprintf(text, sizeof text, "%s<-%02X", a.port == LPT_DATA ? "D" : "C", a.value);
            add(a.out && (a.port == LPT_DATA || a.port == LPT_CONTROL) ? text : "?");
        }
        return out;
    }

    std::vector<SAccess> accesses;
    uint8_t dataLevel = 0xFF;
};
