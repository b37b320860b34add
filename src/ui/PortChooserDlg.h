// SPDX-License-Identifier: MIT
#pragma once

#include "core/ChipTypes.h"
#include "ui/PortChoice.h"

#include <QDialog>

#include <optional>
#include <vector>

class QListWidget;
class QPushButton;

// "Choose Port": the ports attached now, each named as the Port menu names
// it, CH341As first, then I2C buses, parallel ports and the simulated chip.
// A port found that cannot be used as it is (a CH341A in its serial mode, a
// parallel port that does not open) is greyed, with the reason and what to
// do. The first usable port that is not a system bus is selected.
class CPortChooserDlg : public QDialog {
    Q_OBJECT
public:
    // The ports keep `base`'s other options and are looked for and opened in
    // `places`; a parallel port is tried for `chip`. `current`, when given,
    // is the port the window has open: listed even when no scan finds it,
    // and not tried, as the window holds it.
    CPortChooserDlg(QWidget* parent, const SPortOptions& base, const SPortPlaces& places,
                    const SChipType& chip, const SPortOptions* current);

    // Lists the ports again, as adapters come and go; the port selected
    // stays selected while it can still be used.
    void Refresh();
    // The port selected; none when no usable one is.
    std::optional<SPortOptions> SelectedPort() const;

private:
    // The ports found now in the list's order, each with the reason it
    // cannot be used, if any, in its text.
    std::vector<SPortItem> ListPorts() const;
    void UpdateOk();

    SPortOptions m_base;
    SPortPlaces m_places;
    const SChipType* m_pChip;
    std::optional<SPortOptions> m_current;
    // The ports listed, one a row.
    std::vector<SPortItem> m_items;
    QListWidget* m_pList = nullptr;
    QPushButton* m_pOk = nullptr;
};

// Shows "Choose Port" (see CPortChooserDlg) until the user picks a port or
// cancels: the port chosen, with `base`'s other options; none for Cancel.
std::optional<SPortOptions> ChoosePort(QWidget* parent, const SPortOptions& base,
                                       const SPortPlaces& places, const SChipType& chip,
                                       const SPortOptions* current);
