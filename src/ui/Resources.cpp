// SPDX-License-Identifier: MIT
#include "ui/Resources.h"

#include "ui/Resource.h"

#include <QFile>

namespace {

struct SStringEntry {
    int nId;
    const char* pszText; // UTF-8
};

const SStringEntry kStringTable[] = {
    {IDS_ABOUTBOX, "关于 Kestrin(&A)..."},
};

} // namespace

QString LoadResourceString(int id) {
    for (const SStringEntry& entry : kStringTable) {
        if (entry.nId == id) {
            return QString::fromUtf8(entry.pszText);
        }
    }
    return {};
}

QIcon LoadResourceIcon(int id) {
    // Each icon is a folder in the Qt resources named by its number, one image per size.
    QIcon icon;
    for (const int size : {32, 16}) {
        const QString file = QStringLiteral(":/icons/%1/%2x%2.png").arg(id).arg(size);
        if (QFile::exists(file)) {
            icon.addFile(file);
        }
    }
    return icon;
}
