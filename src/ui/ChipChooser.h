// SPDX-License-Identifier: MIT
#pragma once

#include "bus/ChipGeometry.h"
#include "core/ChipTypes.h"
#include "ui/ChipChoice.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QStandardItemModel;

// The makers' names a row of the chip table answers to (FindChipType takes
// each of them for that row): "24C256, 24LC256, ..., AT24C256, CAT24C256, M24256".
QStringList ChipMakersNames(const SChipType& chip);

// The workbench's row for the chip: the chip, grouped by family, with only
// the settings it takes beside it (its address pins, a Microwire chip's
// organisation and byte order), then the port and a button to choose another.
// It only shows and asks: the caller selects what the user chose and sets it
// back with SetChip, which it does whenever the chip changes by other ways too.
class CChipChooser : public QWidget {
    Q_OBJECT

public:
    explicit CChipChooser(QWidget* parent = nullptr);

    // Shows `chip` wired to `nAddressPins`, its words taken as `words`; emits nothing.
    void SetChip(const SChipType& chip, int nAddressPins, const SWordChoice& words);
    // The port's name as the Port menu gives it (PortMenuText).
    void SetPortText(const QString& text);
    // Which families the port carries (Carries), and for each that it does
    // not, the reason and the way on: "this port has no SPI side: choose a
    // CH341A". Every family is carried until this is called.
    void SetCarried(std::function<bool(EChipBus)> carries, std::function<QString(EChipBus)> reason);

signals:
    // The user chose `chip`. The chooser shows it at once, with the address
    // pins and words that fall back as the Chip menu's do, and emits nothing
    // for them: the caller's choice of chip makes the same fallback.
    void ChipChosen(const SChipType* chip);
    void AddressPinsChosen(int nAddressPins);
    // The whole choice, as far as the chip takes it (WordChoiceFor).
    void WordChoiceChosen(SWordChoice words);
    void ChoosePortRequested();

private:
    void AddFamilies();
    void UpdateFamilies();
    void ShowSettings();
    void OnChipActivated(int nIndex);
    void OnAddressPinsActivated(int nIndex);
    void OnWordsActivated();

    QStandardItemModel* m_pChipModel = nullptr;
    QComboBox* m_pChip = nullptr;
    QLabel* m_pAddressPinsLabel = nullptr;
    QComboBox* m_pAddressPins = nullptr;
    QLabel* m_pOrganisationLabel = nullptr;
    QComboBox* m_pOrganisation = nullptr;
    QLabel* m_pByteOrderLabel = nullptr;
    QComboBox* m_pByteOrder = nullptr;
    QLabel* m_pPort = nullptr;
    QPushButton* m_pChoosePort = nullptr;
    std::function<bool(EChipBus)> m_carries;
    std::function<QString(EChipBus)> m_reason;
    const SChipType* m_pShownChip;
    int m_nAddressPins = 0;
    SWordChoice m_words;
};
