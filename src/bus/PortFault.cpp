// SPDX-License-Identifier: MIT
#include "bus/PortFault.h"

#include <utility>

SPortFault DescribedFault(std::string text) {
    SPortFault fault;
    fault.eCause = EPortFault::Described;
    fault.strText = std::move(text);
    return fault;
}
