// SPDX-License-Identifier: MIT
#pragma once

#include "bus/PortSession.h"
#include "core/BusRisk.h"
#include "port/PortFaultText.h"

#include <string>

// kestrin-cli's way of choosing another port: its options.
const SPortAdvice& CliPortAdvice();

// kestrin-cli's refusal of a command that takes `risk` on `session`,
// ending "The chip was not `notDone`."
std::string BusRiskRefusal(const IPortSession& session, EBusRisk risk, const std::string& notDone);
