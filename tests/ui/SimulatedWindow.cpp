// SPDX-License-Identifier: MIT
#include "SimulatedWindow.h"

#include <QFile>

#include <gtest/gtest.h>

#include <utility>

// Writes the chip's bytes to a file in a temporary folder, opens a simulated session on that file
// and hands the session to a programmer window, which is then shown for a test to drive.
CSimulatedWindow::CSimulatedWindow(const QByteArray& chip, const SChipGeometry& socket) {
    EXPECT_TRUE(m_folder.isValid());
    Put(Path("chip.bin"), chip);
    SPortFault fault;
    std::unique_ptr<CSimulatedSession> session = CSimulatedSession::Open(
        QFile::encodeName(Path("chip.bin")).toStdString(), socket, 0, fault);
    if (!session) {
        ADD_FAILURE() << fault.strText;
        std::abort();
    }
    // Taken before the move below, which leaves `session` null.
    m_pSession = session.get();
    m_pDialog = std::make_unique<CProgrammerDlg>(std::move(session));
    m_pDialog->show();
}

QByteArray CSimulatedWindow::Get(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void CSimulatedWindow::Put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // ASSERT returns from Put alone, so the caller carries on after a failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ChipPattern(int seed) {
    QByteArray bytes(1024, '\0');
    for (int i = 0; i < bytes.size(); ++i) {
        // Wraps at 256: seed 1 gives 01, 08, 0F, and 01 again at address 0x100.
        bytes[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    }
    return bytes;
}
