// SPDX-License-Identifier: MIT
#include "ui/ChipChooser.h"

#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>

#include <algorithm>
#include <cctype>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr EChipBus kFamilies[] = {EChipBus::I2c, EChipBus::Spi, EChipBus::Microwire};

// The chip combo's roles: a chip's place in the table; a header's family.
constexpr int kChipRole = Qt::UserRole;
constexpr int kFamilyRole = Qt::UserRole + 1;

QString FamilyTitle(EChipBus bus) {
    switch (bus) {
    case EChipBus::Spi:
        return QStringLiteral("SPI EEPROMs (25xxx, 95xxx)");
    case EChipBus::Microwire:
        return QStringLiteral("Microwire EEPROMs (93Cxx)");
    case EChipBus::I2c:
        break;
    }
    return QStringLiteral("I\u00B2C EEPROMs (24Cxx)");
}

QString SizeText(int nBytes) {
    return nBytes % 1024 == 0 ? QStringLiteral("%1 KiB").arg(nBytes / 1024)
                              : QStringLiteral("%1 bytes").arg(nBytes);
}

// "24C256 — 32 KiB, 64-byte pages"; a Microwire chip writes a word at a
// time, so its words instead: "93C66 — 512 bytes, 8- or 16-bit words".
QString ChipItemText(const SChipType& chip) {
    const SChipGeometry& g = chip.geometry;
    const QString layout = g.eBus != EChipBus::Microwire
                               ? QStringLiteral("%1-byte pages").arg(g.nPageBytes)
                               : (chip.bOrgPin ? QStringLiteral("8- or 16-bit words")
                                               : QStringLiteral("%1-bit words").arg(g.nWordBits));
    return QStringLiteral("%1 \u2014 %2, %3")
        .arg(QLatin1String(chip.pszName), SizeText(g.nSize), layout);
}

// A row's name taken apart as the chip table's parser does: "AT" "93" "C"
// "46".
struct SRowName {
    std::string strPrefix;
    std::string strSeries;
    std::string strFamily;
    std::string strNumber;
};

SRowName SplitRowName(std::string_view name) {
    const auto run = [&name](bool bDigits) {
        size_t n = 0;
        while (n < name.size() &&
               (bDigits ? std::isdigit(static_cast<unsigned char>(name[n]))
                        : std::isalpha(static_cast<unsigned char>(name[n]))) != 0) {
            ++n;
        }
        std::string part(name.substr(0, n));
        name.remove_prefix(n);
        return part;
    };
    SRowName row;
    row.strPrefix = run(false);
    row.strSeries = std::string(name.substr(0, 2));
    name.remove_prefix(row.strSeries.size());
    row.strFamily = run(false);
    row.strNumber = run(true);
    return row;
}

// The space-separated words of `words`; one empty word for none.
std::vector<std::string> Words(std::string_view words) {
    std::vector<std::string> list;
    while (true) {
        const size_t space = words.find(' ');
        list.emplace_back(words.substr(0, space));
        if (space == std::string_view::npos) {
            return list;
        }
        words.remove_prefix(space + 1);
    }
}

void AddI2cNames(const SChipType& chip, const SRowName& row, QStringList& names) {
    const std::string prefix = chip.pszMaker != nullptr ? chip.pszMaker : "";
    // The part that replaced a maker's own goes to the row of its size (the
    // AT24C1024B to the 24C1024).
    if (chip.pszMaker == nullptr) {
        for (const SChipType& other : ChipTypes()) {
            const SRowName own = SplitRowName(other.pszName);
            if (other.pszSuccessor != nullptr && own.strNumber == row.strNumber) {
                names << QString::fromStdString(own.strPrefix + own.strSeries + own.strFamily +
                                                own.strNumber + other.pszSuccessor);
            }
        }
    }
    for (const std::string& family : Words(chip.pszFamilies)) {
        names << QString::fromStdString(prefix + "24" + family + row.strNumber +
                                        chip.pszPartLetters);
    }
    if (std::string_view(chip.pszFamilies) == kClassicFamilies) {
        for (const char* maker : {"AT24C", "CAT24C", "M24"}) {
            names << QString::fromLatin1(maker) + QString::fromStdString(row.strNumber);
        }
    }
    // Atmel's 24CM parts and ST's 24M.
    for (const std::string& family : Words(chip.pszFamilies)) {
        if (family == "CM" || family == "M") {
            names << QString::fromStdString((family == "CM" ? "AT24CM" : "M24M") + row.strNumber);
        }
    }
}

// Microchip's letters come without a prefix (25LC256, 25AA256); the other
// makers name the size alone (AT25256, CAT25256, ST's M95256), or with an M
// for their 1- and 2-Mbit parts (AT25M01).
void AddSpiNames(const SChipType& chip, const SRowName& row, QStringList& names) {
    for (const std::string& family : Words(chip.pszFamilies)) {
        if (family == "LC" || family == "AA") {
            for (const std::string& letter : Words(chip.pszPartLetters)) {
                names << QString::fromStdString("25" + family + row.strNumber + letter);
            }
        }
    }
    if (row.strFamily.empty() || row.strFamily == "M") {
        for (const char* maker : {"AT25", "CAT25", "M95"}) {
            names << QString::fromStdString(maker + row.strFamily + row.strNumber);
        }
    }
}

// A maker's own part is its name alone; Microchip's parts of one
// organisation carry their letter (93LC66A); the row with an ORG pin stands
// for every maker's part of its size, Microchip's C parts too.
void AddMicrowireNames(const SChipType& chip, const SRowName& row, QStringList& names) {
    if (chip.pszMaker != nullptr) {
        names << QLatin1String(chip.pszName);
        return;
    }
    const std::string letters = chip.bOrgPin ? "C" : chip.pszPartLetters;
    if (chip.bOrgPin) {
        for (const char* maker : {"93C", "AT93C", "M93C", "CAT93C"}) {
            names << QString::fromStdString(maker + row.strNumber);
        }
    } else {
        names << QString::fromStdString("93C" + row.strNumber + letters);
    }
    for (const char* family : {"93LC", "93AA"}) {
        names << QString::fromStdString(family + row.strNumber + letters);
    }
}

QString NamesText(const SChipType& chip) {
    return QStringLiteral("Makers' names: %1")
        .arg(ChipMakersNames(chip).join(QStringLiteral(", ")));
}

// The address pins' levels for the value `nPins` (A2 A1 A0 as bits 2-0):
// "5: A2 high, A1 low, A0 high", the chip's own pins alone.
QString AddressPinsText(const SChipGeometry& g, int nPins) {
    QStringList levels;
    for (int pin = 2; pin >= 0; --pin) {
        if (((g.nBlockMask | g.nIgnoredBits | g.nZeroBits) >> pin & 1) == 0) {
            levels << QStringLiteral("A%1 %2").arg(pin).arg(
                (nPins >> pin & 1) != 0 ? QStringLiteral("high") : QStringLiteral("low"));
        }
    }
    return QStringLiteral("%1: %2").arg(nPins).arg(
        levels.isEmpty() ? QStringLiteral("no pins to set") : levels.join(QStringLiteral(", ")));
}

// What the Organisation combo offers, in order.
struct SOrganisationItem {
    int nWordBits;
    const char* pszText;
};
constexpr SOrganisationItem kOrganisationItems[] = {
    {8, "8-bit words (ORG low)"},
    {16, "16-bit words (ORG high)"},
    {0, "As the chip shows"},
};

// The label before `buddy`, whose mnemonic moves the focus to it. Screen
// readers on Linux name a combo box by its label (Qt gives the combo its
// value for a name), so the label's name is the control's, without the colon.
QLabel* AddLabelled(QHBoxLayout& row, const QString& text, const QString& name, QWidget& buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(&buddy);
    label->setAccessibleName(name);
    buddy.setAccessibleName(name);
    row.addWidget(label);
    row.addWidget(&buddy);
    return label;
}

} // namespace

QStringList ChipMakersNames(const SChipType& chip) {
    const SRowName row = SplitRowName(chip.pszName);
    QStringList names;
    switch (chip.geometry.eBus) {
    case EChipBus::I2c:
        AddI2cNames(chip, row, names);
        break;
    case EChipBus::Spi:
        AddSpiNames(chip, row, names);
        break;
    case EChipBus::Microwire:
        AddMicrowireNames(chip, row, names);
        break;
    }
    return names;
}

CChipChooser::CChipChooser(QWidget* parent)
    : QWidget(parent), m_carries([](EChipBus) { return true; }),
      m_reason([](EChipBus) { return QString(); }), m_pShownChip(&DefaultChipType()) {
    auto* row = new QHBoxLayout(this);

    m_pChip = new QComboBox;
    m_pChip->setObjectName(QStringLiteral("chipCombo"));
    m_pChipModel = new QStandardItemModel(m_pChip);
    m_pChip->setModel(m_pChipModel);
    AddLabelled(*row, QStringLiteral("Ch&ip:"), QStringLiteral("Chip"), *m_pChip);

    m_pAddressPins = new QComboBox;
    m_pAddressPins->setObjectName(QStringLiteral("addressPinsCombo"));
    m_pAddressPinsLabel = AddLabelled(*row, QStringLiteral("&Address pins:"),
                                      QStringLiteral("Address pins"), *m_pAddressPins);

    m_pOrganisation = new QComboBox;
    m_pOrganisation->setObjectName(QStringLiteral("organisationCombo"));
    m_pOrganisationLabel = AddLabelled(*row, QStringLiteral("&Organisation:"),
                                       QStringLiteral("Organisation"), *m_pOrganisation);

    m_pByteOrder = new QComboBox;
    m_pByteOrder->setObjectName(QStringLiteral("byteOrderCombo"));
    m_pByteOrder->addItem(QStringLiteral("High byte first"), false);
    m_pByteOrder->addItem(QStringLiteral("Low byte first (swapped)"), true);
    m_pByteOrderLabel = AddLabelled(*row, QStringLiteral("&Byte order:"),
                                    QStringLiteral("Byte order"), *m_pByteOrder);

    row->addStretch();
    m_pPort = new QLabel;
    m_pPort->setObjectName(QStringLiteral("portLabel"));
    m_pPort->setAccessibleName(QStringLiteral("Port"));
    row->addWidget(m_pPort);
    m_pChoosePort = new QPushButton(QStringLiteral("Choose &Port..."));
    m_pChoosePort->setObjectName(QStringLiteral("choosePortButton"));
    // Screen readers would read the dots out.
    m_pChoosePort->setAccessibleName(QStringLiteral("Choose Port"));
    m_pChoosePort->setAutoDefault(false);
    row->addWidget(m_pChoosePort);

    AddFamilies();
    UpdateFamilies();
    SetChip(DefaultChipType(), 0, {});

    connect(m_pChip, &QComboBox::activated, this, &CChipChooser::OnChipActivated);
    connect(m_pAddressPins, &QComboBox::activated, this, &CChipChooser::OnAddressPinsActivated);
    connect(m_pOrganisation, &QComboBox::activated, this, &CChipChooser::OnWordsActivated);
    connect(m_pByteOrder, &QComboBox::activated, this, &CChipChooser::OnWordsActivated);
    connect(m_pChoosePort, &QPushButton::clicked, this, &CChipChooser::ChoosePortRequested);
}

// A header a family, then its chips in the table's order. Headers are never
// enabled, so neither the list nor the arrow keys stop on them.
void CChipChooser::AddFamilies() {
    const std::span<const SChipType> chips = ChipTypes();
    for (const EChipBus bus : kFamilies) {
        auto* header = new QStandardItem;
        header->setData(static_cast<int>(bus), kFamilyRole);
        header->setFlags(Qt::NoItemFlags);
        QFont bold = m_pChip->font();
        bold.setBold(true);
        header->setFont(bold);
        m_pChipModel->appendRow(header);
        for (size_t i = 0; i < chips.size(); ++i) {
            if (chips[i].geometry.eBus != bus) {
                continue;
            }
            auto* item = new QStandardItem(ChipItemText(chips[i]));
            item->setData(static_cast<int>(i), kChipRole);
            item->setToolTip(NamesText(chips[i]));
            item->setData(NamesText(chips[i]), Qt::AccessibleDescriptionRole);
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            m_pChipModel->appendRow(item);
        }
    }
}

void CChipChooser::UpdateFamilies() {
    const std::span<const SChipType> chips = ChipTypes();
    for (int i = 0; i < m_pChipModel->rowCount(); ++i) {
        QStandardItem* item = m_pChipModel->item(i);
        const QVariant family = item->data(kFamilyRole);
        if (family.isValid()) {
            const auto bus = static_cast<EChipBus>(family.toInt());
            const QString reason = m_carries(bus) ? QString() : m_reason(bus);
            item->setText(reason.isEmpty()
                              ? FamilyTitle(bus)
                              : FamilyTitle(bus) + QStringLiteral(" \u2014 ") + reason);
            item->setToolTip(reason);
        } else {
            const SChipType& chip = chips[static_cast<size_t>(item->data(kChipRole).toInt())];
            item->setEnabled(m_carries(chip.geometry.eBus));
        }
    }
}

void CChipChooser::SetChip(const SChipType& chip, int nAddressPins, const SWordChoice& words) {
    m_pShownChip = &chip;
    m_nAddressPins = nAddressPins;
    m_words = words;
    ShowSettings();
}

void CChipChooser::SetPortText(const QString& text) {
    m_pPort->setText(text);
}

void CChipChooser::SetCarried(std::function<bool(EChipBus)> carries,
                              std::function<QString(EChipBus)> reason) {
    m_carries = std::move(carries);
    m_reason = std::move(reason);
    UpdateFamilies();
}

// The shown chip's item and the settings it takes, each filled anew.
void CChipChooser::ShowSettings() {
    const SChipType& chip = *m_pShownChip;
    const SChipGeometry& g = chip.geometry;
    const int index = static_cast<int>(&chip - ChipTypes().data());
    m_pChip->setCurrentIndex(m_pChip->findData(index, kChipRole));
    m_pChip->setToolTip(NamesText(chip));
    m_pChip->setAccessibleDescription(NamesText(chip));

    const bool bI2c = g.eBus == EChipBus::I2c;
    m_pAddressPins->clear();
    if (bI2c) {
        for (int pins = 0; pins < 8; ++pins) {
            if (g.TakesAddressPins(pins)) {
                m_pAddressPins->addItem(AddressPinsText(g, pins), pins);
            }
        }
        m_pAddressPins->setCurrentIndex(std::max(0, m_pAddressPins->findData(m_nAddressPins)));
        QString tip = QStringLiteral("A2 A1 A0 as the chip's pins are wired.");
        for (int pin = 2; pin >= 0; --pin) {
            if ((g.nTiedHighPins >> pin & 1) != 0) {
                tip += QStringLiteral(" Wire A%1 to the chip's supply whatever the address: the "
                                      "chip answers only then.")
                           .arg(pin);
            }
        }
        m_pAddressPins->setToolTip(tip);
    }
    m_pAddressPins->setEnabled(m_pAddressPins->count() > 1);
    m_pAddressPins->setVisible(bI2c);
    m_pAddressPinsLabel->setVisible(bI2c);

    std::string error;
    const bool bWords = g.eBus == EChipBus::Microwire;
    m_pOrganisation->clear();
    if (bWords) {
        if (chip.bOrgPin) {
            for (const SOrganisationItem& item : kOrganisationItems) {
                m_pOrganisation->addItem(QLatin1String(item.pszText), item.nWordBits);
            }
        } else {
            // A part of one organisation has those words whatever its pin 6.
            m_pOrganisation->addItem(QStringLiteral("%1-bit words").arg(g.nWordBits), g.nWordBits);
        }
        m_pOrganisation->setCurrentIndex(
            std::max(0, m_pOrganisation->findData(chip.bOrgPin ? m_words.nWordBits : g.nWordBits)));
    }
    m_pOrganisation->setEnabled(m_pOrganisation->count() > 1);
    m_pOrganisation->setVisible(bWords);
    m_pOrganisationLabel->setVisible(bWords);

    const bool bSwap = ChipTakesSwapBytes(chip, m_words.nWordBits, error);
    m_pByteOrder->setCurrentIndex(bSwap && m_words.bSwapBytes ? 1 : 0);
    m_pByteOrder->setVisible(bSwap);
    m_pByteOrderLabel->setVisible(bSwap);
}

void CChipChooser::OnChipActivated(int nIndex) {
    const QVariant data = m_pChip->itemData(nIndex, kChipRole);
    const SChipType& chip = ChipTypes()[static_cast<size_t>(data.toInt())];
    // As the Chip menu does: pins the chip uses for its block fall back to 0,
    // and an organisation or byte order it does not take to the chip's own.
    m_nAddressPins = chip.geometry.TakesAddressPins(m_nAddressPins) ? m_nAddressPins : 0;
    m_words = WordChoiceFor(chip, m_words);
    m_pShownChip = &chip;
    ShowSettings();
    emit ChipChosen(&chip);
}

void CChipChooser::OnAddressPinsActivated(int nIndex) {
    m_nAddressPins = m_pAddressPins->itemData(nIndex).toInt();
    emit AddressPinsChosen(m_nAddressPins);
}

void CChipChooser::OnWordsActivated() {
    m_words = WordChoiceFor(*m_pShownChip, {m_pOrganisation->currentData().toInt(),
                                            m_pByteOrder->currentData().toBool()});
    // Words of 8 bits have no byte order to choose.
    ShowSettings();
    emit WordChoiceChosen(m_words);
}
