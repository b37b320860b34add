// SPDX-License-Identifier: MIT
#pragma once

#include "bus/PortFault.h"
#include "port/PortAdvice.h"

#include <string>

// What `fault` means and what to do, in the words of the front end `advice` belongs to.
std::string PortFaultText(const SPortFault& fault, const SPortAdvice& advice);
