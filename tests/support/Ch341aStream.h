// SPDX-License-Identifier: MIT
#pragma once

#include "bus/ChipGeometry.h"
#include "sim/Eeprom24.h"
#include "sim/Eeprom25.h"
#include "sim/Eeprom93.h"
#include "support/I2cWireLog.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

// A CH341A in its I2C mode with one 24Cxx chip in its socket, as its command
// stream reads on its own terms: every 32-byte OUT packet must begin with the
// stream command, is parsed up to a 0x00 or its end, and each sub-command
// becomes START, bytes sent, bytes read or STOP on the chip model's wires, so
// page roll-over, write cycles and the address counter behave as on a real
// bus; `wire` can list them. What the master gets wrong lands in
// `protocolErrors` (a byte sent outside a transaction, a read not ended by a
// NACKed byte, an unknown command...). Answers (acknowledge statuses, bytes
// read) queue up in `pending` as the adapter's do; the adapter hands on each
// OUT packet's answer in one IN packet, so a packet asking for more than 32
// is a fault.
//
// The chip sees the time `nowNs`: each byte moves it on by nine clocks at the
// speed set, each delay command by its delay. Whoever carries the packets
// says what else passes (a modelled USB, or the real clock).
class CCh341aStream {
public:
    // Status bytes carry bits besides bit 7 that the master must ignore.
    static constexpr uint8_t kAckStatus = 0x3A;
    static constexpr uint8_t kNackStatus = 0xBA;

    // The modelled SPI clock: 1.5 MHz, 8 bits a byte.
    static constexpr uint64_t kSpiByteNs = 5'333;

    // A 24Cxx, a 25xxx for an SPI geometry or a 93Cxx (on the SPI pins,
    // through the usual adapter) for a Microwire one; the other sides of
    // the socket are empty.
    explicit CCh341aStream(const SChipGeometry& geometry, int addressPins = 0)
        : chip(geometry, addressPins), spiChip(geometry), microwireChip(geometry) {
        chip.SetPresent(geometry.eBus == EChipBus::I2c);
        spiChip.SetPresent(geometry.eBus == EChipBus::Spi);
        microwireChip.SetPresent(geometry.eBus == EChipBus::Microwire);
        bMicrowire = geometry.eBus == EChipBus::Microwire;
    }

    CEeprom24 chip;
    // The SPI side: its chip, and chip select (pin D0) as the UIO stream set it.
    CEeprom25 spiChip;
    bool bSelected = false;
    int selects = 0;
    // The Microwire side: its chip, selected while D0 is high; SK on D3,
    // DI on D5, DO read on D7.
    CEeprom93 microwireChip;
    bool bMicrowire = false;

    // The status bytes this board answers a probe with: only bit 7 is the
    // acknowledge, the other bits differ between boards.
    uint8_t ackStatus = kAckStatus;
    uint8_t nackStatus = kNackStatus;
    std::vector<std::string> protocolErrors;
    // With `bLogWire`, the I2C wires as a bus analyser lists them: a
    // probe's byte with the chip's own answer, whatever the adapter reports.
    // Off, it does not grow over a bench's thousands of commands.
    bool bLogWire = false;
    std::vector<SWireEvent> wire;
    // The speed code last set (0x60 | code); 1, 100 kHz, at power-on.
    int speed = 1;
    uint64_t nowNs = 0;
    // Counts: OUT packets, STARTs.
    int outPackets = 0;
    // The IN packets the adapter answers with: one for each OUT packet that asks for an answer.
    int inPackets = 0;
    int starts = 0;
    // Acknowledge probes (0x80 with a length of 0) answered, and the one
    // (from 0) whose acknowledge the adapter reports missing whatever the chip did.
    int probes = 0;
    int nackProbe = -1;
    // Probes the chip left unanswered because a write cycle was running, and
    // of them those in packets that are nothing but a poll (START, probe, STOP).
    int busyProbes = 0;
    int busyPolls = 0;
    // Answer bytes the adapter holds that nobody collected yet.
    std::deque<uint8_t> pending;

    // One OUT packet. The adapter answers it in one IN packet at most.
    void Packet(std::span<const uint8_t> packet) {
        const size_t before = pending.size();
        const int busyBefore = busyProbes;
        Commands(packet);
        static constexpr uint8_t kPoll[] = {0xAA, 0x74, 0x80};
        const bool bPoll =
            packet.size() >= 5 && std::equal(kPoll, kPoll + 3, packet.begin()) &&
            packet[4] == 0x75 &&
            std::all_of(packet.begin() + 5, packet.end(), [](uint8_t b) { return b == 0; });
        if (bPoll && busyProbes > busyBefore) {
            ++busyPolls;
        }
        if (pending.size() > before) {
            ++inPackets;
        }
        if (pending.size() - before > 32) {
            Error("packet asking for " + std::to_string(pending.size() - before) + " answer bytes");
        }
    }

private:
    enum class EWire { Idle, AwaitingAddress, Writing, Reading, ReadEnded, Unaddressed };

    // One OUT packet, command by command.
    void Commands(std::span<const uint8_t> packet) {
        ++outPackets;
        if (!packet.empty() && packet[0] == 0xAB) {
            UioCommands(packet);
            return;
        }
        if (!packet.empty() && packet[0] == 0xA8) {
            SpiStream(packet);
            return;
        }
        if (packet.empty() || packet[0] != 0xAA) {
            Error("packet without the stream command");
            return;
        }
        for (size_t i = 1; i < packet.size();) {
            const uint8_t command = packet[i++];
            if (command == 0x00) {
                return;
            }
            if (command == 0x74) {
                Start();
            } else if (command == 0x75) {
                Stop();
            } else if ((command & 0xF0) == 0x60) {
                speed = command & 0x03;
            } else if ((command & 0xF0) == 0x40 || (command & 0xF0) == 0x50) {
                nowNs += (command & 0x0F) * ((command & 0xF0) == 0x40 ? 1'000ULL : 1'000'000ULL);
            } else if ((command & 0xC0) == 0x80) {
                const size_t n = command & 0x3F;
                if (n == 0) {
                    if (i >= packet.size()) {
                        Error("acknowledge probe without its byte");
                        return;
                    }
                    const bool bAddress = m_eWire == EWire::AwaitingAddress;
                    const bool bAcked = Send(packet[i++]);
                    busyProbes += bAddress && !bAcked && chip.Busy(nowNs) ? 1 : 0;
                    pending.push_back(bAcked && probes++ != nackProbe ? ackStatus : nackStatus);
                } else {
                    if (i + n > packet.size()) {
                        Error("send command running past its packet");
                        return;
                    }
                    for (size_t k = 0; k < n; ++k) {
                        Send(packet[i++]);
                    }
                }
            } else if ((command & 0xC0) == 0xC0) {
                // 0xE0 and above is no read every adapter takes the same way:
                // one command reads 31 bytes at most.
                const int n = command & 0x3F;
                if (n > 31) {
                    Error("read command " + std::to_string(command) + " for more than 31 bytes");
                }
                for (int k = 0; k < std::max(n, 1); ++k) {
                    pending.push_back(Receive(n != 0));
                }
            } else {
                Error("unknown command " + std::to_string(command));
            }
        }
    }

    // D0 is chip select: its latch drives the line once the direction makes
    // it an output; until then the line is pulled high. A 25xxx is selected
    // while it is low, a 93Cxx while it is high; a 93Cxx takes DI (D5) at
    // each rising edge of SK (D3).
    void UioCommands(std::span<const uint8_t> packet) {
        for (size_t i = 1; i < packet.size(); ++i) {
            const uint8_t command = packet[i];
            if (command == 0x20) {
                return;
            }
            if ((command & 0xC0) == 0x40) {
                m_nOutputs = command & 0x3F;
            } else if ((command & 0xC0) == 0x80) {
                m_nLatch = command & 0x3F;
            } else if ((command & 0xC0) == 0xC0) {
                nowNs += (command & 0x3F) * 1'000ULL;
                continue;
            } else {
                Error("unknown UIO command " + std::to_string(command));
            }
            Pins();
        }
        Error("UIO packet without its end command");
    }

    // A pin driven by its latch, or pulled high while it is an input.
    bool Pin(int bit) const { return (m_nOutputs >> bit & 1) == 0 || (m_nLatch >> bit & 1) != 0; }

    void Pins() {
        const bool bLow = !Pin(0);
        if (bMicrowire) {
            microwireChip.SetSelect(!bLow, nowNs);
            const bool bClock = Pin(3);
            if (bClock && !m_bClock) {
                microwireChip.Clock(Pin(5), nowNs);
            }
            m_bClock = bClock;
            if (bLow == !bSelected) {
                return;
            }
            selects += bLow ? 0 : 1;
            bSelected = !bLow;
            return;
        }
        if (bLow && !bSelected) {
            ++selects;
            spiChip.Select(nowNs);
        } else if (!bLow && bSelected) {
            spiChip.Deselect(nowNs);
        }
        bSelected = bLow;
    }

    bool MicrowireDataOut() const {
        return microwireChip.DataOut(nowNs) != CEeprom93::EOutput::Low;
    }

    // Every byte after the command is clocked out, least significant bit
    // first, and one clocked back the same way.
    void SpiStream(std::span<const uint8_t> packet) {
        if (bMicrowire) {
            MicrowireStream(packet);
            return;
        }
        if (!bSelected) {
            Error("SPI bytes with chip select high");
        }
        for (size_t i = 1; i < packet.size(); ++i) {
            nowNs += kSpiByteNs;
            const uint8_t answer = spiChip.Exchange(Reversed(packet[i]), nowNs);
            pending.push_back(Reversed(answer));
        }
    }

    // The SPI engine on a 93Cxx: each bit, least significant first, on DI
    // (D5) with DO (D7) read just before SK (D3) rises, SK low after.
    void MicrowireStream(std::span<const uint8_t> packet) {
        if (!bSelected) {
            Error("Microwire bits with chip select low");
        }
        for (size_t i = 1; i < packet.size(); ++i) {
            uint8_t answer = 0;
            for (int bit = 0; bit < 8; ++bit) {
                nowNs += kSpiByteNs / 8;
                answer = static_cast<uint8_t>(answer | (MicrowireDataOut() ? 1 : 0) << bit);
                microwireChip.Clock((packet[i] >> bit & 1) != 0, nowNs);
            }
            pending.push_back(answer);
        }
    }

    static uint8_t Reversed(uint8_t byte) {
        uint8_t reversed = 0;
        for (int bit = 0; bit < 8; ++bit) {
            reversed = static_cast<uint8_t>(reversed | ((byte >> bit & 1) << (7 - bit)));
        }
        return reversed;
    }

    uint64_t ByteNs() const {
        static constexpr uint64_t kHz[] = {20'000, 100'000, 400'000, 750'000};
        return 9 * 1'000'000'000ULL / kHz[speed];
    }

    void Error(const std::string& what) { protocolErrors.push_back(what); }

    void Log(const SWireEvent& event) {
        if (bLogWire) {
            wire.push_back(event);
        }
    }

    void Start() {
        if (m_eWire == EWire::Reading) {
            Error("START after a read that did not end with a NACKed byte");
        }
        ++starts;
        Log({SWireEvent::EKind::Start});
        chip.Start();
        m_eWire = EWire::AwaitingAddress;
    }

    void Stop() {
        if (m_eWire == EWire::Reading) {
            Error("STOP after a read that did not end with a NACKed byte");
        }
        Log({SWireEvent::EKind::Stop});
        chip.Stop(nowNs);
        m_eWire = EWire::Idle;
    }

    bool Send(uint8_t byte) {
        const bool bAcked = SendOnWire(byte);
        Log({SWireEvent::EKind::Sent, byte, bAcked});
        return bAcked;
    }

    bool SendOnWire(uint8_t byte) {
        nowNs += ByteNs();
        switch (m_eWire) {
        case EWire::AwaitingAddress: {
            const bool bAcked = chip.Address(byte, nowNs);
            m_eWire =
                !bAcked ? EWire::Unaddressed : ((byte & 1) != 0 ? EWire::Reading : EWire::Writing);
            return bAcked;
        }
        case EWire::Writing:
            return chip.Write(byte);
        case EWire::Unaddressed:
            return false;
        case EWire::Idle:
            Error("byte sent outside a transaction");
            return false;
        case EWire::Reading:
        case EWire::ReadEnded:
            Error("byte sent while the chip was sending");
            return false;
        }
        return false;
    }

    uint8_t Receive(bool bAck) {
        const uint8_t byte = ReceiveOnWire(bAck);
        Log({SWireEvent::EKind::Read, byte, bAck});
        return byte;
    }

    uint8_t ReceiveOnWire(bool bAck) {
        nowNs += ByteNs();
        switch (m_eWire) {
        case EWire::Reading: {
            const uint8_t byte = chip.Read();
            if (!bAck) {
                m_eWire = EWire::ReadEnded;
            }
            return byte;
        }
        case EWire::Unaddressed:
        case EWire::AwaitingAddress:
            // Nobody drives SDA: the pull-up reads as ones.
            return 0xFF;
        case EWire::ReadEnded:
            Error("read after the last byte was NACKed");
            return 0xFF;
        case EWire::Idle:
        case EWire::Writing:
            Error("read outside a read transaction");
            return 0xFF;
        }
        return 0xFF;
    }

    // D0-D5 as the UIO stream set them: outputs, and their latches.
    int m_nOutputs = 0;
    int m_nLatch = 0x3F;
    bool m_bClock = false;
    EWire m_eWire = EWire::Idle;
};
