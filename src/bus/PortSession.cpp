#include "bus/PortSession.h"

CPortSession::~CPortSession() = default;
