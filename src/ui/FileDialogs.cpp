// SPDX-License-Identifier: MIT
#include "ui/FileDialogs.h"

#include "ui/ChipChoice.h"

#include <QFileDialog>
#include <QFileInfo>

#include <vector>

namespace {

const QString kFolderKey = QStringLiteral("folder");

// A filter as the dialog's list shows it, the pattern of the files it lists,
// and the extension Save File adds to a name typed without one while it is
// chosen (none for all files).
struct SFilter {
    QString strDescription;
    QString strPattern;
    QString strSuffix;

    // The dialog shows only the description; the pattern in the last
    // parentheses is what it lists.
    QString NameFilter() const { return strDescription + " (" + strPattern + ")"; }
};

QString AskFilePath(QWidget* owner, QFileDialog::AcceptMode mode,
                    const std::vector<SFilter>& filters) {
    QFileDialog dialog(owner);
    // Qt's own dialog behaves the same on every desktop: it lists extensions
    // in any case and takes a typed name as it is.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QString folder = RememberedSettings().value(kFolderKey).toString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        dialog.setDirectory(folder);
    }
    QStringList names;
    for (const SFilter& filter : filters) {
        names << filter.NameFilter();
    }
    dialog.setNameFilters(names);
    dialog.selectNameFilter(names.first());
    if (mode == QFileDialog::AcceptSave) {
        dialog.setDefaultSuffix(filters.front().strSuffix);
        // The user chose another filter: it names it as the list shows it.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog, &filters](const QString& chosen) {
                             QString suffix;
                             for (const SFilter& filter : filters) {
                                 if (chosen == filter.strDescription ||
                                     chosen == filter.NameFilter()) {
                                     suffix = filter.strSuffix;
                                 }
                             }
                             dialog.setDefaultSuffix(suffix);
                         });
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    const QString path = dialog.selectedFiles().first();
    RememberedSettings().setValue(kFolderKey, QFileInfo(path).absolutePath());
    return path;
}

} // namespace

QString AskOpenFilePath(QWidget* owner) {
    return AskFilePath(owner, QFileDialog::AcceptOpen,
                       {{QStringLiteral("Intel HEX (*.hex)"), QStringLiteral("*.Hex"), {}},
                        {QStringLiteral("Binary (*.bin)"), QStringLiteral("*.Bin"), {}},
                        {QStringLiteral("All files (*)"), QStringLiteral("*"), {}}});
}

QString AskSaveFilePath(QWidget* owner) {
    return AskFilePath(
        owner, QFileDialog::AcceptSave,
        {{QStringLiteral("Intel HEX (*.hex)"), QStringLiteral("*.hex"), QStringLiteral("hex")},
         {QStringLiteral("Binary (*.bin)"), QStringLiteral("*.Bin"), QStringLiteral("bin")},
         {QStringLiteral("All files (*)"), QStringLiteral("*"), {}}});
}
