// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What went over the two wires, as a bus analyser lists it: the conditions,
// and each byte with the side that drove it and the other side's answer on
// the ninth clock.
struct SWireEvent {
    enum class EKind {
        Start, // also a repeated START
        Stop,
        Sent, // the master drove the byte; `bAck`: the chip acknowledged it
        Read, // the master clocked the byte in; `bAck`: the master acknowledged it
    };
    EKind kind;
    uint8_t byte = 0;
    bool bAck = false;
};

// "START, >A1 ack, <5C ack, <00 nack, STOP": > for a byte the master sent,
// < for one it read.
inline std::string WireText(const std::vector<SWireEvent>& log) {
    std::string text;
    for (const SWireEvent& event : log) {
        text += text.empty() ? "" : ", ";
        if (event.kind == SWireEvent::EKind::Start || event.kind == SWireEvent::EKind::Stop) {
            text += event.kind == SWireEvent::EKind::Start ? "START" : "STOP";
            continue;
        }
        char byte[16];
        std::snprintf(byte, sizeof byte, "%c%02X %s",
                      event.kind == SWireEvent::EKind::Sent ? '>' : '<', event.byte,
                      event.bAck ? "ack" : "nack");
        text += byte;
    }
    return text;
}

// Splits `log` into the current-address reads it holds, each START, the
// read address `device | 1` acknowledged, the bytes read, each acknowledged
// but the last, STOP; fails at the first event that does not fit. Nothing
// else may be sent: no STOP after a byte the master sent, no data byte.
inline testing::AssertionResult CurrentReads(const std::vector<SWireEvent>& log, uint8_t device,
                                             std::vector<std::vector<uint8_t>>& pieces) {
    using EKind = SWireEvent::EKind;
    pieces.clear();
    const auto misfit = [&](size_t at, const char* expected) {
        return testing::AssertionFailure()
               << "event " << at << " is not " << expected << " in: " << WireText(log);
    };
    for (size_t i = 0; i < log.size();) {
        if (log[i].kind != EKind::Start) {
            return misfit(i, "a START");
        }
        ++i;
        if (i == log.size() || log[i].kind != EKind::Sent || log[i].byte != (device | 1) ||
            !log[i].bAck) {
            return misfit(i, "the read address, acknowledged");
        }
        ++i;
        std::vector<uint8_t> piece;
        for (bool bMore = true; bMore; ++i) {
            if (i == log.size() || log[i].kind != EKind::Read) {
                return misfit(i, "a byte read");
            }
            piece.push_back(log[i].byte);
            bMore = log[i].bAck;
        }
        if (i == log.size() || log[i].kind != EKind::Stop) {
            return misfit(i, "the STOP after the NACKed byte");
        }
        ++i;
        pieces.push_back(piece);
    }
    return testing::AssertionSuccess();
}
