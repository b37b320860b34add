// SPDX-License-Identifier: MIT
#pragma once

#include "bus/PortSession.h"
#include "core/BusRisk.h"
#include "port/PortFaultText.h"

#include <string>

// The window's way of choosing another port: its Port menu.
const SPortAdvice& WindowPortAdvice();

// The same before any window is open: a port named at start that fails ends
// the program, so the way on is a start without it.
const SPortAdvice& StartupPortAdvice();

// What `fault` means and what to do, in the window's words.
std::string WindowPortFaultText(const SPortFault& fault);

// The window's question before a command that takes `risk` on `session`.
std::string BusRiskQuestion(const IPortSession& session, EBusRisk risk);
