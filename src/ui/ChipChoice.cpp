// SPDX-License-Identifier: MIT
#include "ui/ChipChoice.h"

#include <QSettings>

#include <string>

// Keeps the window's chip, word and backup choices in QSettings, opened anew by each call. What is
// read back is checked against the chip: an unknown name gives the default chip, and WordChoiceFor
// narrows the stored words for the caller while the stored values stay as they were.
QSettings RememberedSettings() {
    // QSettings cannot be copied: returning the temporary itself builds it in the caller, which a
    // named local would not allow.
    return QSettings(QStringLiteral("kestrin"), QStringLiteral("kestrin"));
}

namespace {

const QString kChipKey = QStringLiteral("chip");
const QString kBackupKey = QStringLiteral("backupBeforeWrite");
const QString kOrganisationKey = QStringLiteral("organisation");
const QString kSwapBytesKey = QStringLiteral("swapBytes");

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

SWordChoice WordChoiceFor(const SChipType& chip, SWordChoice choice) {
    std::string error;
    // The organisation is settled first, since the byte order is judged by it: {16, true} for a
    // chip that refuses 16 becomes 0, and the swap stays only if the chip takes it with 0.
    if (!ChipTakesOrganisation(chip, choice.nWordBits, error)) {
        choice.nWordBits = 0;
    }
    choice.bSwapBytes = choice.bSwapBytes && ChipTakesSwapBytes(chip, choice.nWordBits, error);
    return choice;
}

SWordChoice RememberedWordChoice(const SChipType& chip) {
    const QSettings settings = RememberedSettings();
    return WordChoiceFor(chip, {settings.value(kOrganisationKey, 0).toInt(),
                                settings.value(kSwapBytesKey, false).toBool()});
}

void RememberWordChoice(const SWordChoice& choice) {
    QSettings settings = RememberedSettings();
    settings.setValue(kOrganisationKey, choice.nWordBits);
    settings.setValue(kSwapBytesKey, choice.bSwapBytes);
}

bool RememberedBackupBeforeWrite() {
    return RememberedSettings().value(kBackupKey, false).toBool();
}

void RememberBackupBeforeWrite(bool bOn) {
    RememberedSettings().setValue(kBackupKey, bOn);
}

QString ChipCaptionName(const SChipType& chip) {
    // Compares addresses, not names, so a copy of the default chip's entry would get its pszName
    // instead.
    return &chip == &DefaultChipType() ? QStringLiteral("AT24C08")
                                       : QString::fromLatin1(chip.pszName);
}
