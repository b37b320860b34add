// SPDX-License-Identifier: MIT
#include "ui/ChipChoice.h"

#include <QSettings>

// Keeps two of the window's choices in QSettings, opened anew for each read or write. A chip is
// stored by its name and looked up again when read, so a name that FindChipType does not know ends
// as the default chip.
QSettings RememberedSettings() {
    // QSettings cannot be copied; this builds it directly in the caller.
    return QSettings(QStringLiteral("kestrin"), QStringLiteral("kestrin"));
}

namespace {

const QString kChipKey = QStringLiteral("chip");
const QString kBackupKey = QStringLiteral("backupBeforeWrite");

} // namespace

const SChipType& RememberedChip() {
    const std::string name = RememberedSettings().value(kChipKey).toString().toStdString();
    const SChipType* chip = FindChipType(name);
    return chip != nullptr ? *chip : DefaultChipType();
}

bool IsChipRemembered() {
    const std::string name = RememberedSettings().value(kChipKey).toString().toStdString();
    return FindChipType(name) != nullptr;
}

void RememberChip(const SChipType& chip) {
    RememberedSettings().setValue(kChipKey, QString::fromLatin1(chip.pszName));
}

bool RememberedBackupBeforeWrite() {
    return RememberedSettings().value(kBackupKey, false).toBool();
}

void RememberBackupBeforeWrite(bool bOn) {
    RememberedSettings().setValue(kBackupKey, bOn);
}

QString ChipCaptionName(const SChipType& chip) {
    // Compares addresses, so `chip` must be the table's own entry, not a copy.
    return &chip == &DefaultChipType() ? QStringLiteral("AT24C08")
                                       : QString::fromLatin1(chip.pszName);
}
