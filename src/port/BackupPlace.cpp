// SPDX-License-Identifier: MIT
#include "port/BackupPlace.h"

#include "files/PathNames.h"

#include <cstdlib>
#include <ctime>

namespace {

// An environment variable's value when it is an absolute path, as the XDG
// base directory rules ask, with no slash doubled or at its end ("/" becomes
// ""), so the folders made under it read as they are; else empty.
std::string AbsolutePath(const char* name, bool& bGiven) {
    const char* value = std::getenv(name);
    bGiven = value != nullptr && value[0] == '/';
    if (!bGiven) {
        return "";
    }
    std::string path;
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c != '/' || path.empty() || path.back() != '/') {
            path += *c;
        }
    }
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

std::string BackupFolder(std::string& strError) {
    bool bGiven = false;
    if (std::string state = AbsolutePath("XDG_STATE_HOME", bGiven); bGiven) {
        return state + "/kestrin/backups";
    }
    if (std::string home = AbsolutePath("HOME", bGiven); bGiven) {
        return home + "/.local/state/kestrin/backups";
    }
    strError = "There is no folder for backups: neither XDG_STATE_HOME nor HOME names one. Set "
               "XDG_STATE_HOME to a folder of yours.";
    return "";
}

std::string BackupPortName(const SPortOptions& port) {
    switch (port.eKind) {
    case SPortOptions::EKind::Direct:
        return "direct";
    case SPortOptions::EKind::Simulated:
        return "simulated";
    case SPortOptions::EKind::Ch341a:
        // A strDevice of "X" gives "ch341a-X", which keeps the backups of several adapters apart.
        return port.strDevice.empty() ? "ch341a" : "ch341a-" + port.strDevice;
    case SPortOptions::EKind::Ppdev:
    case SPortOptions::EKind::I2cDev:
        break;
    }
    return NameOf(port.strDevice);
}

// Looks for the folder first and stops when there is none. The reason is then already in the
// result, because BackupFolder writes its error straight into saved.strMessage.
SBackupSaved SaveChipBackup(std::string_view chip, const SPortOptions& port,
                            std::span<const uint8_t> old) {
    SBackupSaved saved;
    const std::string folder = BackupFolder(saved.strMessage);
    if (folder.empty()) {
        return saved;
    }
    // The view borrows the caller's bytes and carries their length, so zero bytes in the chip's
    // contents do not cut the backup short.
    return SaveBackup(folder, chip, BackupPortName(port),
                      std::string_view(reinterpret_cast<const char*>(old.data()), old.size()),
                      std::time(nullptr));
}
