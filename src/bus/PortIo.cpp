#include "bus/PortIo.h"

IPortIo::~IPortIo() = default;
