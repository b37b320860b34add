// SPDX-License-Identifier: MIT
#include "ui/PortChooserDlg.h"

#include "port/I2cAdapters.h"
#include "port/PortFaultText.h"
#include "ui/WindowAdvice.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A menu's text as a list shows it: "&&" is one '&', a single one marks the access key.
QString WithoutAccessKey(const QString& menuText) {
    QString text;
    for (qsizetype i = 0; i < menuText.size(); ++i) {
        // Skips the '&' and copies the character after it: "&Simulated chip" becomes "Simulated
        // chip", and "R&&D" becomes "R&D". An '&' at the very end has nothing to mark and is kept.
        if (menuText[i] == QLatin1Char('&') && i + 1 < menuText.size()) {
            ++i;
        }
        text += menuText[i];
    }
    return text;
}

// Where a port goes in the list: the boards a user plugs in for the chip
// first, the simulated chip last.
int ListRank(SPortOptions::EKind kind) {
    // The numbers only order the kinds. Kinds that share a rank stay in the order the list had
    // before sorting.
    switch (kind) {
    case SPortOptions::EKind::Ch341a:
        return 0;
    case SPortOptions::EKind::I2cDev:
        return 1;
    case SPortOptions::EKind::Ppdev:
    case SPortOptions::EKind::Direct:
        return 2;
    case SPortOptions::EKind::Simulated:
        break;
    }
    return 3;
}

// A bus that also carries the computer's own EEPROMs is not chosen for the
// user: it is used only when picked.
bool IsSystemBusPort(const SPortOptions& port, const SPortPlaces& places) {
    // The kind is tested first, so the adapter is looked up only for an I2C bus.
    return port.eKind == SPortOptions::EKind::I2cDev &&
           IsSystemBusName(I2cAdapterName(I2cBusNumber(port.strDevice), places.devices.strSysfs));
}

} // namespace

// Keeps the address of `chip`, which must therefore outlive the dialog, but copies `current`,
// which may be null when no port is in use.
CPortChooserDlg::CPortChooserDlg(QWidget* parent, const SPortOptions& base,
                                 const SPortPlaces& places, const SChipType& chip,
                                 const SPortOptions* current)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_base(base), m_places(places), m_pChip(&chip),
      m_current(current != nullptr ? std::optional<SPortOptions>(*current) : std::nullopt) {
    setObjectName(QStringLiteral("portChooser"));
    setWindowTitle(QStringLiteral("Choose Port"));

    auto* text = new QLabel(
        QStringLiteral("Choose the port the chip is on. A greyed port cannot be used as it is: "
                       "it says why and what to do. After plugging in an adapter, choose "
                       "Refresh.\nKestrin opens the port chosen again at the next start; the Port "
                       "menu (right click on the window) changes it."),
        this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);

    m_pList = new QListWidget(this);
    m_pList->setObjectName(QStringLiteral("portList"));
    m_pList->setAccessibleName(QStringLiteral("Ports"));
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setWordWrap(true);
    // Keeps a greyed port's reason apart from the next port.
    m_pList->setSpacing(2);
    m_pList->setResizeMode(QListView::Adjust);

    auto* buttons = new QDialogButtonBox(this);
    m_pOk = buttons->addButton(QStringLiteral("Use This Port"), QDialogButtonBox::AcceptRole);
    m_pOk->setObjectName(QStringLiteral("useThisPortButton"));
    m_pOk->setDefault(true);
    // With the action role, a click emits neither accepted nor rejected, so the dialog stays open
    // and only the connection to Refresh acts.
    QPushButton* refresh =
        buttons->addButton(QStringLiteral("Refresh"), QDialogButtonBox::ActionRole);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    // An auto-default button takes Enter while it has the focus; switched off here and for Cancel,
    // Enter stays with Use This Port.
    refresh->setAutoDefault(false);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_pList, 1);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(refresh, &QPushButton::clicked, this, &CPortChooserDlg::Refresh);
    connect(m_pList, &QListWidget::itemSelectionChanged, this, &CPortChooserDlg::UpdateOk);
    // Enter already presses Use This Port, the default button.
    connect(m_pList, &QListWidget::itemDoubleClicked, this, [this] {
        // Does nothing when no usable row is selected, so a double click cannot accept the dialog
        // without a port.
        if (SelectedPort()) {
            accept();
        }
    });

    // Needs m_pList and m_pOk, which it fills and switches, so it comes after both are made. It
    // also comes before the resize, which asks for the size hint.
    Refresh();
    resize(fontMetrics().averageCharWidth() * 72, sizeHint().height());
    m_pList->setFocus();
}

std::vector<SPortItem> CPortChooserDlg::ListPorts() const {
    std::vector<SPortItem> items = FindPorts(m_base, m_places);
    // The window's port where no scan finds it (one named at start), as the Port menu has it.
    if (m_current && std::none_of(items.begin(), items.end(), [this](const SPortItem& item) {
            return SamePort(item.options, *m_current);
        })) {
        // end() - 1 is valid because FindPorts always adds the simulated chip last. The sort below
        // then moves the port among those of its kind.
        items.insert(items.end() - 1, {*m_current, PortMenuText(*m_current, m_places)});
    }
    // Stable, so ports of equal rank keep the order of the scan. A parallel port, an I2C bus, a
    // CH341A and the simulated chip come out as CH341A, I2C bus, parallel port, simulated chip.
    std::stable_sort(items.begin(), items.end(), [](const SPortItem& a, const SPortItem& b) {
        return ListRank(a.options.eKind) < ListRank(b.options.eKind);
    });
    // The list itself offers the simulated chip.
    SPortAdvice advice = WindowPortAdvice();
    advice.strTrySimulate.clear();
    for (SPortItem& item : items) {
        // Done before anything is appended, as an '&' in a fault's text is no access key and would
        // be lost.
        item.strText = WithoutAccessKey(item.strText);
        if (m_current && SamePort(item.options, *m_current)) {
            item.strText += QStringLiteral(" (in use)");
            // The port in use skips the trial opening below, which could fail just because the
            // window holds it already.
            continue;
        }
        // Only parallel ports are tried. I2C buses and CH341As are listed without being opened,
        // and an entry greyed already keeps the reason it has.
        if (item.options.eKind != SPortOptions::EKind::Ppdev || !item.bEnabled) {
            continue;
        }
        SPortFault fault;
        // A trial only: the session returned is a temporary, destroyed at the end of this
        // condition, so the port is free again before the user picks it.
        if (!OpenPort(item.options, *m_pChip, 0, fault, m_places)) {
            item.bEnabled = false;
            item.strText +=
                QLatin1Char('\n') + QString::fromStdString(PortFaultText(fault, advice));
        }
    }
    return items;
}

void CPortChooserDlg::Refresh() {
    // Read before m_items and the rows are replaced, since SelectedPort finds the port by its row
    // number in both.
    const std::optional<SPortOptions> selected = SelectedPort();
    m_items = ListPorts();
    m_pList->clear();
    int pick = -1;
    int kept = -1;
    // Row i of the list must stay item i of m_items, so greyed ports get a row too and the widget
    // must not be sorted on its own.
    for (size_t i = 0; i < m_items.size(); ++i) {
        const SPortItem& item = m_items[i];
        auto* row = new QListWidgetItem(item.strText, m_pList);
        if (!item.bEnabled) {
            // A greyed row can be neither selected nor, through the continue, become the row
            // chosen below.
            row->setFlags(row->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            continue;
        }
        if (pick < 0 && !IsSystemBusPort(item.options, m_places)) {
            pick = static_cast<int>(i);
        }
        if (kept < 0 && selected && SamePort(item.options, *selected)) {
            kept = static_cast<int>(i);
        }
    }
    // The user's earlier selection wins, even on a system bus, if it is still usable. Otherwise
    // the first suitable row is taken: with a greyed CH341A, a system bus and the simulated chip,
    // that is row 2. The simulated chip is always suitable, so some row is always found.
    m_pList->setCurrentRow(kept >= 0 ? kept : pick);
    UpdateOk();
}

std::optional<SPortOptions> CPortChooserDlg::SelectedPort() const {
    const int row = m_pList->currentRow();
    // The current row can be unselected, for instance after a Ctrl+click, so being current is not
    // enough to count as chosen.
    if (row < 0 || !m_pList->item(row)->isSelected() ||
        !m_items[static_cast<size_t>(row)].bEnabled) {
        return std::nullopt;
    }
    return m_items[static_cast<size_t>(row)].options;
}

void CPortChooserDlg::UpdateOk() {
    // Keeps the default button, and with it Enter, from accepting while no port is selected.
    m_pOk->setEnabled(SelectedPort().has_value());
}

std::optional<SPortOptions> ChoosePort(QWidget* parent, const SPortOptions& base,
                                       const SPortPlaces& places, const SChipType& chip,
                                       const SPortOptions* current) {
    CPortChooserDlg dialog(parent, base, places, chip, current);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // Read while the dialog still exists, as the selection lives in its list. The port is neither
    // opened nor remembered here; that is left to the caller.
    return dialog.SelectedPort();
}
