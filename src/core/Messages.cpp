// SPDX-License-Identifier: MIT
#include "core/Messages.h"

#include <cstdio>

std::string VerifyMismatchMessage(int address, uint8_t read, uint8_t expected) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "Verify error in address 0X%4.4x\n           Data Read=0X%2.2x\n"
                  "           Prog  Data=0x%2.2x",
                  static_cast<unsigned>(address), static_cast<unsigned>(read),
                  static_cast<unsigned>(expected));
    return text;
}

std::string NoChipMessage(const std::string& action, const std::string& unanswered) {
    return "The chip was not " + action + ": no EEPROM answered (no acknowledge after the " +
           unanswered +
           ").\n"
           "Check the cable (SDA on pin 2, SCL on pin 14, ground on one of pins 18-25), the "
           "chip's power supply, and that the parallel port is set to a bidirectional mode "
           "(PS/2, EPP or ECP) in the firmware settings.\n"
           "A chip still busy with a write cycle does not answer either: wait a moment and try "
           "again.";
}

std::string NoFileToWriteMessage() {
    return "There is no file to write: choose one with Open File first.\n"
           "The chip was not written.";
}
