// SPDX-License-Identifier: MIT
#include "ui/FileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

// Each filter is shown by its description alone ("(*.Hex)"); the pattern
// after it is what the dialog lists.
QString AskFilePath(QWidget* owner, QFileDialog::AcceptMode mode, const QStringList& filters) {
    QFileDialog dialog(owner);
    // Qt's own dialog behaves the same on every desktop: it lists extensions
    // in any case and takes a typed name as it is.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.first());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().first();
}

} // namespace

QString AskOpenFilePath(QWidget* owner) {
    return AskFilePath(owner, QFileDialog::AcceptOpen,
                       {QStringLiteral("(*.Hex) (*.Hex)"), QStringLiteral("(*.Bin) (*.Bin)")});
}

QString AskSaveFilePath(QWidget* owner) {
    return AskFilePath(owner, QFileDialog::AcceptSave,
                       {QStringLiteral("(*.Hex) (*.hex)"), QStringLiteral("(*.Bin) (*.Bin)")});
}
