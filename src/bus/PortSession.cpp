// SPDX-License-Identifier: MIT
#include "bus/PortSession.h"

CPortSession::~CPortSession() = default;
