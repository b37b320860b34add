// SPDX-License-Identifier: MIT
#pragma once

#include "port/OpenPortSession.h"

#include <string>
#include <vector>

class IUsbCalls;

// kestrin-cli's exit statuses.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
// verify, compare and blank answer a question, as cmp(1) does: 0 the chip
// matches (is blank), 1 it was compared and differs (is not blank), 2 no
// comparison could be made.
inline constexpr int kExitDiffers = 1;
inline constexpr int kExitNotCompared = 2;

// kestrin-cli's work once the process is set up: parses `args` (the words
// after the program name), runs the command on the kernel's devices through
// `access` and a CH341A through `usb` (null: libusb's, in a build that has
// it), and prints to standard output and error. Returns the exit status;
// output that could not be written makes a success a failure, and the answer
// of verify, compare or blank kExitNotCompared.
int RunKestrinCli(const std::vector<std::string>& args, const SDeviceAccess& access = {},
                  IUsbCalls* usb = nullptr);
