#include "UiTestSupport.h"

#include "ui/ProgrammerDlg.h"

#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

QPushButton* Button(CProgrammerDlg& dialog, const char* name) {
    return dialog.findChild<QPushButton*>(QLatin1String(name));
}

// Records each position the bar was painted at (once, however often Qt painted it).
class CPaintRecorder : public QObject {
public:
    explicit CPaintRecorder(QProgressBar& bar) : m_bar(bar) { bar.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint &&
            (positions.empty() || positions.back() != m_bar.value())) {
            positions.push_back(m_bar.value());
        }
        return false;
    }
    std::vector<int> positions;

private:
    QProgressBar& m_bar;
};

std::vector<int> FullRun() {
    std::vector<int> positions;
    for (int i = 0; i <= 128; ++i) {
        positions.push_back(i);
    }
    return positions;
}

// A port whose data line always reads low answers every byte with an ACK and
// reads as a chip full of zeros; Read fills the image with them and Verify
// then finds no difference.
TEST(ProgrammerDlgCommandsTest, ReadAndVerifyPaintTheBarAt0To128OneStepAtATimeWhileTheyRun) {
    CRecordingSession session;
    session.port.dataLevel = 0x00;
    CProgrammerDlg dialog(session);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* bar = dialog.findChild<QProgressBar*>("IDC_PROGRESS");
    const CWindowAnswer unexpected = FailOnModal();

    for (const char* name : {"IDC_READ", "IDC_VERIFY"}) {
        SCOPED_TRACE(name);
        CPaintRecorder recorder(*bar);
        // Paints that happen before click() returns happened during the command.
        Button(dialog, name)->click();
        EXPECT_EQ(recorder.positions, FullRun());
        EXPECT_EQ(bar->value(), 128) << "the bar keeps its last position";
        QTest::qWait(20);
    }
    EXPECT_EQ(session.nFinished, 3) << "start-up, Read and Verify each end with FinishCommand";
    EXPECT_FALSE(unexpected.Answered());
}

TEST(ProgrammerDlgCommandsTest, ACommandProcessesNoEventsUntilItReturns) {
    CRecordingSession session;
    session.port.dataLevel = 0x00;
    CProgrammerDlg dialog(session);
    dialog.show();
    bool delivered = false;
    bool posted = false;
    session.onAccess = [&] {
        if (!posted) {
            posted = true;
            QMetaObject::invokeMethod(
                qApp, [&delivered] { delivered = true; }, Qt::QueuedConnection);
        }
    };
    Button(dialog, "IDC_READ")->click();
    EXPECT_TRUE(posted);
    EXPECT_FALSE(delivered) << "an event was processed in the middle of Read";
    QCoreApplication::processEvents();
    EXPECT_TRUE(delivered);
}

// The box the real QMessageBox shows for a fault the port reports after a command.
TEST(ProgrammerDlgCommandsTest, PortFaultShowsAPlainOkBoxCaptionedWithTheProgramName) {
    CRecordingSession session;
    session.port.dataLevel = 0x00;
    CProgrammerDlg dialog(session);
    dialog.show();
    session.strFault = "The port <b>vanished</b>.\nPlug it in again.";

    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::Critical;
    QMessageBox::StandardButtons buttons;
    const CWindowAnswer box = AnswerNextModal<QMessageBox>([&](QMessageBox& message) {
        caption = message.windowTitle();
        text = message.text();
        icon = message.icon();
        buttons = message.standardButtons();
        EXPECT_EQ(message.textFormat(), Qt::PlainText);
        EXPECT_EQ(message.parentWidget(), &dialog);
        message.button(QMessageBox::Ok)->click();
    });
    Button(dialog, "IDC_READ")->click();

    ASSERT_TRUE(box.Answered());
    EXPECT_EQ(caption, QStringLiteral("ui_tests"));
    EXPECT_EQ(text, QString::fromStdString(session.strFault));
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_EQ(buttons, QMessageBox::Ok);
}

} // namespace
