// SPDX-License-Identifier: MIT
#include "bus/PortSession.h"

CPortSession::~CPortSession() = default;

bool CPortSession::SelectChip(const SChipGeometry&, int, std::string&) {
    return true;
}
