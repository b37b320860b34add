// SPDX-License-Identifier: MIT
#pragma once

#include "bus/PortSession.h"
#include "core/BusRisk.h"
#include "core/ChipTypes.h"
#include "port/PortFaultText.h"

#include <string>

// kestrin-cli's way of choosing another port: its options.
const SPortAdvice& CliPortAdvice();

// kestrin-cli's refusal of a command that takes `risk` on `session`,
// ending "The chip was not `notDone`."
std::string BusRiskRefusal(const IPortSession& session, EBusRisk risk, const std::string& notDone);

// The refusal of the chip file `path`, of `nFileSize` bytes, for `chip`,
// whose size it is not: it names the chip, and the option that chooses the
// chip the file fits, if any.
std::string ChipFileSizeRefusal(const std::string& path, long long nFileSize,
                                const SChipType& chip);
