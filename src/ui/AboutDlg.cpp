// SPDX-License-Identifier: MIT
#include "ui/AboutDlg.h"

#include "ui/DialogFont.h"
#include "ui/DialogUnits.h"
#include "ui/Resource.h"
#include "ui/Resources.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Lays out a fixed-size box from rectangles given in dialog units. The constructor sets the font
// first, measures the base units from it, and converts the rectangles with those same units, so
// text and geometry keep their proportions. AddText does this for the plain labels, and the
// widgets are children of the dialog, which deletes them.
void AddText(QWidget* dialog, const SDialogBaseUnits& base, const QString& text,
             const QRect& units) {
    auto* label = new QLabel(text, dialog);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(DialogRectToPixels(units, base));
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("IDD_ABOUTBOX"));
    setWindowTitle(QStringLiteral(" Kestrin"));
    setFont(DialogFont());
    const SDialogBaseUnits base = MeasureDialogBaseUnits(font());
    // With base units 6 and 12 this gives 353 by 161 pixels: 235 * 6 / 4 = 352.5 and 107 * 12 / 8
    // = 160.5 both round up.
    setFixedSize(DialogSizeToPixels({235, 107}, base));

    auto* icon = new QLabel(this);
    const QRect iconRect = DialogRectToPixels({11, 17, 21, 21}, base);
    icon->setPixmap(LoadResourceIcon(IDR_MAINFRAME).pixmap(iconRect.size()));
    icon->setGeometry(iconRect);

    AddText(this, base, QString::fromUtf8("Kestrin 3.0 版"), {40, 10, 119, 8});

    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    ok->setObjectName(QStringLiteral("IDOK"));
    ok->setGeometry(DialogRectToPixels({178, 7, 50, 14}, base));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    AddText(this, base, QStringLiteral("PLT1:"), {17, 49, 117, 8});
    AddText(this, base, QStringLiteral("SDA:Pin2"), {17, 63, 117, 8});
    AddText(this, base, QStringLiteral("CLK:Pin14"), {17, 77, 117, 8});

    ok->setFocus();
}
