// SPDX-License-Identifier: MIT
#pragma once

#include "UiTestSupport.h"

#include "sim/SimulatedSession.h"
#include "ui/ProgrammerDlg.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <memory>

// The window on a simulated chip kept in a chip file, as `kestrin
// --simulate=FILE` runs it, in a folder of its own for the files a test uses.
class CSimulatedWindow {
public:
    // `chip` holds the bytes of the chip in the socket: the window's own,
    // the AT24C08's 1,024, or `socket`'s, while the window starts on the
    // AT24C08 all the same, as kestrin-cli's detect puts in the chip its
    // file's size names.
    explicit CSimulatedWindow(const QByteArray& chip, const SChipGeometry& socket = {});

    CProgrammerDlg& Dialog() { return *m_pDialog; }
    QPushButton* Button(const char* name) { return FindButton(*m_pDialog, name); }
    CEeprom24& Chip() { return m_pSession->SimulatedPort().Chip(); }

    // A file in the test's folder.
    QString Path(const char* name) const { return m_folder.filePath(QLatin1String(name)); }
    static QByteArray Get(const QString& path);
    static void Put(const QString& path, const QByteArray& bytes);
    // The chip file as the session last saved it.
    QByteArray ChipFile() const { return Get(Path("chip.bin")); }

private:
    QTemporaryDir m_folder;
    // Owned by the window.
    CSimulatedSession* m_pSession = nullptr;
    std::unique_ptr<CProgrammerDlg> m_pDialog;
};

// 1,024 bytes that differ from their neighbours and from an erased chip.
QByteArray ChipPattern(int seed);
