// SPDX-License-Identifier: MIT
#pragma once

#include "bus/PortSession.h"
#include "core/ChipTypes.h"
#include "port/OpenPortSession.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

class IUsbCalls;

// The ports the window offers in its Port menu, how it opens them, and the
// one it remembers between runs.

// Where the window looks for ports and how it reaches them: the kernel's
// devices, or a stand-in for them.
struct SPortPlaces {
    SDeviceAccess devices;
    // The folder of the device nodes.
    std::string strDev = "/dev";
    // How USB programmers (the CH341A) are listed and opened; the program
    // sets libusb's here at its start. Null looks at no USB device: no board
    // is listed, and one named cannot be opened.
    IUsbCalls* pUsb = nullptr;
};

// A port the Port menu offers: what to open, and how the menu names it.
struct SPortItem {
    SPortOptions options;
    QString strText;
    // False for a port found that cannot be used as it is (a CH341A in its
    // serial mode); its text says what to do.
    bool bEnabled = true;
};

// The parallel ports, I2C buses and CH341As found now, then the simulated
// chip. Each keeps `base`'s transfer, clock, system-bus permission and chip file.
std::vector<SPortItem> FindPorts(const SPortOptions& base, const SPortPlaces& places);

// The CH341As attached in their I2C mode, as ports with `base`'s other options.
std::vector<SPortOptions> FindCh341as(const SPortOptions& base, const SPortPlaces& places);

// The USB paths of the CH341As attached in their serial mode, which Kestrin
// cannot use until their jumper is moved.
std::vector<std::string> FindSerialModeCh341as(const SPortPlaces& places);

// How the Port menu names `port`: "/dev/i2c-1 (adapter's name)", "Simulated chip".
QString PortMenuText(const SPortOptions& port, const SPortPlaces& places);

// True when `a` and `b` name the same port.
bool SamePort(const SPortOptions& a, const SPortOptions& b);

// Opens `port` for `chip` wired to `addressPins`, the simulated chip
// included, whose ORG pin is wired for `nWordBits` (0: left open); null,
// with the reason in `fault`, on failure.
std::unique_ptr<IPortSession> OpenPort(const SPortOptions& port, const SChipType& chip,
                                       int addressPins, SPortFault& fault,
                                       const SPortPlaces& places, int nWordBits = 0);

// The port chosen last in the Port menu or the first-run dialog, with
// `base`'s other options; `base` itself when none is remembered. The
// simulated chip is remembered with its chip file, as a full path.
SPortOptions RememberedPort(const SPortOptions& base);
void RememberPort(const SPortOptions& port);
// True when a port is remembered: RememberedPort then returns it, not `base`.
bool IsPortRemembered();
