// SPDX-License-Identifier: MIT
#include "ui/DialogFont.h"

#include <QStringList>

// Lists families in order of preference; Qt moves down the list when one is missing.
QFont DialogFont() {
    QFont font;
    font.setFamilies(
        {QStringLiteral("SimSun"), QString::fromUtf8("宋体"), QStringLiteral("AR PL UMing CN")});
    font.setPointSize(9);
    return font;
}
