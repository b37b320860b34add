// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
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

// Splits `log` as detection may leave it on the wires: nothing but
// current-address reads (as CurrentReads takes them) at the read addresses
// 0xA1-0xAF, probes there that nothing acknowledged (a byte clocked after
// one is driven by no chip), and a STOP alone where a master frees the bus
// before it starts. `bytes` gets what the acknowledged reads took, in order.
// Fails at the first transaction that does not fit: a write address, a byte
// sent after the address, a START without its STOP.
inline testing::AssertionResult DetectionReads(const std::vector<SWireEvent>& log,
                                               std::vector<uint8_t>& bytes) {
    using EKind = SWireEvent::EKind;
    bytes.clear();
    for (size_t i = 0; i < log.size();) {
        if (log[i].kind == EKind::Stop) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < log.size() && log[end].kind != EKind::Stop) {
            ++end;
        }
        if (log[i].kind != EKind::Start || end == log.size() || end == i + 1 ||
            log[i + 1].kind != EKind::Sent || (log[i + 1].byte & 0xF1) != 0xA1) {
            return testing::AssertionFailure()
                   << "event " << i
                   << " does not start a probe or a current-address read in: " << WireText(log);
        }
        const std::vector<SWireEvent> transaction(log.begin() + static_cast<std::ptrdiff_t>(i),
                                                  log.begin() + static_cast<std::ptrdiff_t>(end) +
                                                      1);
        if (!log[i + 1].bAck) {
            for (size_t at = i + 2; at < end; ++at) {
                if (log[at].kind != EKind::Read) {
                    return testing::AssertionFailure()
                           << "event " << at
                           << " follows an unanswered probe in: " << WireText(log);
                }
            }
        } else {
            std::vector<std::vector<uint8_t>> pieces;
            if (testing::AssertionResult read =
                    CurrentReads(transaction, static_cast<uint8_t>(log[i + 1].byte & 0xFE), pieces);
                !read) {
                return read;
            }
            bytes.insert(bytes.end(), pieces.front().begin(), pieces.front().end());
        }
        i = end + 1;
    }
    return testing::AssertionSuccess();
}

// A `take` for a read that keeps each byte in `taken`, checking that they
// come in order, and refuses the one at index `refuseAt` (-1: none).
inline std::function<bool(int, uint8_t)> TakeInOrder(std::vector<uint8_t>& taken, int refuseAt) {
    return [&taken, refuseAt](int i, uint8_t byte) {
        EXPECT_EQ(i, static_cast<int>(taken.size()));
        taken.push_back(byte);
        return i != refuseAt;
    };
}

// The bytes of `pieces` one after the other, as the chip sent them.
inline std::vector<uint8_t> Joined(const std::vector<std::vector<uint8_t>>& pieces) {
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t>& piece : pieces) {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    return bytes;
}
