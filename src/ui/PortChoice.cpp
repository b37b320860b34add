// SPDX-License-Identifier: MIT
#include "ui/PortChoice.h"

#include "port/I2cAdapters.h"
#include "port/PpdevSession.h"
#include "sim/SimulatedSession.h"
#include "ui/ChipChoice.h"
#include "ui/WindowAdvice.h"
#ifdef KESTRIN_CH341A
#include "usb/Ch341aSession.h"
#endif

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace {

// RememberPort writes these and StoredPort reads them back, so changing a key or value loses the
// port users have stored. The chip file is kept only beside the simulated value.
const QString kPortKey = QStringLiteral("port");
const QString kChipFileKey = QStringLiteral("chipFile");
const QString kSimulatedValue = QStringLiteral("simulated");
const QString kDirectValue = QStringLiteral("direct");

// A menu text shows '&' only doubled; single, it marks the access key.
QString MenuText(const std::string& text) {
    // A device or adapter called "R&D" becomes "R&&D"; left single, the '&' would vanish and make
    // D the access key.
    return QString::fromStdString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString BusText(const std::string& device, const std::string& adapter) {
    return adapter.empty() ? MenuText(device) : MenuText(device + " (" + adapter + ")");
}

// Takes the options by value: the caller's base stays as it is, and all but kind and device carry
// over from it.
SPortOptions WithDevice(SPortOptions options, SPortOptions::EKind kind, std::string device) {
    options.eKind = kind;
    options.strDevice = std::move(device);
    return options;
}

#ifdef KESTRIN_CH341A
// The boards attached; none when the USB devices cannot be listed, as the
// menu has no room to say why.
std::vector<SCh341aBoard> Ch341aBoards(const SPortPlaces& places) {
    std::vector<SCh341aBoard> boards;
    // A null pUsb must be tested before it is dereferenced. On a failed listing, whatever had
    // reached `boards` is dropped too.
    if (places.pUsb == nullptr || ListCh341a(*places.pUsb, boards) != 0) {
        return {};
    }
    return boards;
}
#endif

} // namespace

std::vector<SPortOptions> FindCh341as(const SPortOptions& base, const SPortPlaces& places) {
    std::vector<SPortOptions> found;
#ifdef KESTRIN_CH341A
    for (SCh341aBoard& board : Ch341aBoards(places)) {
        if (!board.bSerialMode) {
            // The path may be moved out, as the vector of boards is a temporary that lives just
            // for this loop.
            found.push_back(
                WithDevice(base, SPortOptions::EKind::Ch341a, std::move(board.strPath)));
        }
    }
#else
    (void)base;
    (void)places;
#endif
    return found;
}

std::vector<std::string> FindSerialModeCh341as(const SPortPlaces& places) {
    std::vector<std::string> found;
#ifdef KESTRIN_CH341A
    for (SCh341aBoard& board : Ch341aBoards(places)) {
        if (board.bSerialMode) {
            found.push_back(std::move(board.strPath));
        }
    }
#else
    (void)places;
#endif
    return found;
}

std::vector<SPortItem> FindPorts(const SPortOptions& base, const SPortPlaces& places) {
    std::vector<SPortItem> items;
    for (std::string& device : ListParallelPorts(places.strDev)) {
        // Made before the push, which moves the device path away.
        const QString text = MenuText(device);
        items.push_back({WithDevice(base, SPortOptions::EKind::Ppdev, std::move(device)), text});
    }
    for (SI2cBus& bus : ListI2cBuses(places.devices.strSysfs, places.strDev)) {
        const QString text = BusText(bus.strDevice, bus.strName);
        items.push_back(
            {WithDevice(base, SPortOptions::EKind::I2cDev, std::move(bus.strDevice)), text});
    }
#ifdef KESTRIN_CH341A
    for (SCh341aBoard& board : Ch341aBoards(places)) {
        SPortItem item{WithDevice(base, SPortOptions::EKind::Ch341a, std::move(board.strPath)), {}};
        // The text is built from the item's own options, since board.strPath has been moved from
        // by now. The serial mode flag below is untouched by that move.
        item.strText = PortMenuText(item.options, places);
        // Kestrin cannot use it so; the entry says what to change.
        if (board.bSerialMode) {
            item.strText += QStringLiteral(" (serial mode: move its jumper to I2C/SPI)");
            item.bEnabled = false;
        }
        items.push_back(std::move(item));
    }
#endif
    // Added whatever the scans found, so the result is never empty. CPortChooserDlg::ListPorts
    // relies on that when it inserts before the last item.
    SPortOptions simulated = base;
    simulated.eKind = SPortOptions::EKind::Simulated;
    items.push_back({simulated, PortMenuText(simulated, places)});
    return items;
}

QString PortMenuText(const SPortOptions& port, const SPortPlaces& places) {
    switch (port.eKind) {
    case SPortOptions::EKind::Simulated:
        // The single '&' here is meant as an access key, so these fixed texts do not go through
        // MenuText.
        return QStringLiteral("&Simulated chip");
    case SPortOptions::EKind::Direct:
        return QStringLiteral("&Direct I/O (0x378)");
    case SPortOptions::EKind::I2cDev:
        // Only the device path is kept in the options, so the adapter's name is looked up again
        // from the bus number. This gives a port remembered or named at start the same text as one
        // found by a scan.
        return BusText(port.strDevice,
                       I2cAdapterName(I2cBusNumber(port.strDevice), places.devices.strSysfs));
    case SPortOptions::EKind::Ch341a:
        // A board need not be named by its path: without one the text is "CH341A", with the path
        // "1-2" it is "CH341A 1-2".
        return MenuText(port.strDevice.empty() ? "CH341A" : "CH341A " + port.strDevice);
    case SPortOptions::EKind::Ppdev:
        break;
    }
    return MenuText(port.strDevice);
}

bool SamePort(const SPortOptions& a, const SPortOptions& b) {
    if (a.eKind != b.eKind) {
        return false;
    }
    // Two simulated ports are the same even with different chip files. For the other kinds the
    // paths are compared as written, so a CH341A without a path differs from one with a path.
    return a.eKind == SPortOptions::EKind::Simulated || a.eKind == SPortOptions::EKind::Direct ||
           a.strDevice == b.strDevice;
}

std::unique_ptr<IPortSession> OpenPort(const SPortOptions& port, const SChipType& chip,
                                       int addressPins, SPortFault& fault,
                                       const SPortPlaces& places, int nWordBits) {
    // Worked out once, so that a real port and the simulated chip are opened with the same
    // geometry.
    const SChipGeometry geometry = OrganisedGeometry(chip, nWordBits);
    return OpenPortSession(
        port, geometry, addressPins, WindowPortAdvice(), fault,
        [&](SPortFault& simFault) {
            // This lambda and the one for the CH341A capture the locals of this call by reference,
            // so they must not be kept or called after OpenPortSession returns.
            return CSimulatedSession::Open(port.strChipFile, geometry, addressPins, simFault);
        },
        places.devices,
#ifdef KESTRIN_CH341A
        places.pUsb == nullptr ? FOpenCh341a{} : [&](SPortFault& usbFault) {
            // pUsb can be dereferenced here because a null one passes an empty FOpenCh341a instead
            // of this lambda.
            return OpenCh341aSession(*places.pUsb, port.strDevice, Ch341aSpeedOfKhz(port.nSpeedKhz),
                                     usbFault, places.devices.pClock);
        }
#else
        {}
#endif
    );
}

namespace {

// The port remembered, with `base`'s other options; none when nothing is
// remembered or what is remembered is not a port Kestrin names.
std::optional<SPortOptions> StoredPort(const SPortOptions& base) {
    const QSettings settings = RememberedSettings();
    // With nothing stored this is empty, matches none of the forms below and ends at the test for
    // '/', which returns none.
    const QString value = settings.value(kPortKey).toString();
    if (value == kSimulatedValue) {
        SPortOptions simulated = base;
        simulated.eKind = SPortOptions::EKind::Simulated;
        // Replaces the chip file of `base` even when none was stored, so the simulated chip comes
        // back as it was remembered.
        simulated.strChipFile = settings.value(kChipFileKey).toString().toStdString();
        return simulated;
    }
    if (value == kDirectValue) {
        SPortOptions direct = base;
        direct.eKind = SPortOptions::EKind::Direct;
        return direct;
    }
    // Only the prefix is tested here; ApplyPortValue reads the rest, such as "ch341a:1-2" as
    // RememberPort writes it. If it refuses the value, the copy is dropped and the caller falls
    // back to its base.
    if (value.startsWith(QLatin1String("ch341a"))) {
        SPortOptions ch341a = base;
        std::string error;
        if (ApplyPortValue(value.toStdString(), ch341a, error) != EPortOption::Applied) {
            return std::nullopt;
        }
        return ch341a;
    }
    // A device node; anything else is not ours and is passed over.
    if (!value.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    // The kind is not stored, so it is told from the path: one that yields a bus number, like
    // "/dev/i2c-1", is an I2C bus, any other a parallel port. Whether the node still exists is not
    // checked here.
    const std::string device = value.toStdString();
    return WithDevice(
        base, I2cBusNumber(device) >= 0 ? SPortOptions::EKind::I2cDev : SPortOptions::EKind::Ppdev,
        device);
}

} // namespace

SPortOptions RememberedPort(const SPortOptions& base) {
    return StoredPort(base).value_or(base);
}

bool IsPortRemembered() {
    // Default options will do, since only whether the stored value can be read matters. A value
    // that cannot be read counts as not remembered.
    return StoredPort(SPortOptions{}).has_value();
}

void RememberPort(const SPortOptions& port) {
    QSettings settings = RememberedSettings();
    // Removed first, so that the file of an earlier simulated chip does not outlast a change to
    // another port or to a simulated chip without a file.
    settings.remove(kChipFileKey);
    QString value;
    switch (port.eKind) {
    case SPortOptions::EKind::Simulated:
        value = kSimulatedValue;
        // The simulated chip is the one in its chip file, wherever the next start is made from.
        if (!port.strChipFile.empty()) {
            // With an error code, absolute() reports failure instead of throwing, and the path is
            // then stored as given. Chosen from /tmp, "chip.bin" is stored as "/tmp/chip.bin".
            std::error_code ec;
            const std::filesystem::path file = std::filesystem::absolute(port.strChipFile, ec);
            settings.setValue(kChipFileKey,
                              QString::fromStdString(ec ? port.strChipFile : file.string()));
        }
        break;
    case SPortOptions::EKind::Direct:
        value = kDirectValue;
        break;
    case SPortOptions::EKind::Ch341a:
        value =
            QString::fromStdString(port.strDevice.empty() ? "ch341a" : "ch341a:" + port.strDevice);
        break;
    case SPortOptions::EKind::Ppdev:
    case SPortOptions::EKind::I2cDev:
        value = QString::fromStdString(port.strDevice);
        break;
    }
    settings.setValue(kPortKey, value);
}
