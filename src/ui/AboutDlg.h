// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

// The About box: name and version, and the cable's wiring legend.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent);
};
