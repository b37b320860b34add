// SPDX-License-Identifier: MIT
#include "bus/PortIo.h"

IPortIo::~IPortIo() = default;
