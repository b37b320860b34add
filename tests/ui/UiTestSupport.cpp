// SPDX-License-Identifier: MIT
#include "UiTestSupport.h"

#include "ui/ProgrammerDlg.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

// How long a modal window or menu may stay open with nobody answering it
// (a box after the one a test answered, say) before it fails the test and
// is closed: longer than any answer waits, so the program never hangs.
constexpr int kLeftOpenMs = 10000;
constexpr int kWatchMs = 100;

// The one QApplication of the test program, alive while the tests run, with
// its watch for windows left open.
class CApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Static because QApplication keeps references to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        m_pApp = std::make_unique<QApplication>(argc, argv);
        m_pWatch = std::make_unique<QTimer>();
        QObject::connect(m_pWatch.get(), &QTimer::timeout, [this] { Watch(); });
        m_pWatch->start(kWatchMs);
    }
    void TearDown() override {
        // The timer goes first, while the application it runs under still exists.
        m_pWatch.reset();
        m_pApp.reset();
    }

private:
    void Watch() {
        // A menu can be open over a modal window, so the popup is looked for first.
        QWidget* open = QApplication::activePopupWidget() != nullptr
                            ? QApplication::activePopupWidget()
                            : QApplication::activeModalWidget();
        // A different window, or none, restarts the count. The QPointer turns null when its widget
        // is deleted, so a new widget at the same address is not taken for the old one.
        if (open == nullptr || open != m_pOpen) {
            m_pOpen = open;
            m_nOpenMs = 0;
            return;
        }
        m_nOpenMs += kWatchMs;
        if (m_nOpenMs >= kLeftOpenMs) {
            const auto* box = qobject_cast<QMessageBox*>(open);
            ADD_FAILURE() << "a window was left open with nobody to answer it: \""
                          << (box != nullptr ? box->text() : open->windowTitle()).toStdString()
                          << "\"";
            open->close();
            // If the window stays open after close(), it is reported again after another full
            // wait.
            m_nOpenMs = 0;
        }
    }

    std::unique_ptr<QApplication> m_pApp;
    std::unique_ptr<QTimer> m_pWatch;
    QPointer<QWidget> m_pOpen;
    int m_nOpenMs = 0;
};

// Registered during static initialization, before the tests run; GoogleTest takes ownership of the
// object and deletes it.
const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new CApplicationEnvironment);

constexpr int kPollMs = 10;
constexpr int kGiveUpMs = 5000;

} // namespace

CWindowAnswer::CWindowAnswer(std::function<QWidget*()> find, std::function<void(QWidget&)> answer,
                             bool bEvery)
    : m_find(std::move(find)), m_answer(std::move(answer)), m_bEvery(bEvery) {
    // Polls run only from an event loop, such as the one a modal window starts, so this object
    // must exist before the click that opens the window.
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start(kPollMs);
}

void CWindowAnswer::Poll() {
    if (QWidget* widget = m_find(); widget && widget->isVisible()) {
        if (!m_bEvery) {
            // Stopped before the answer, which may itself run an event loop where another poll
            // would answer twice.
            m_timer.stop();
        }
        m_bAnswered = true;
        m_answer(*widget);
        return;
    }
    if (m_bEvery) {
        return;
    }
    // Counts polls rather than clock time: 500 polls of 10 ms reach the limit.
    m_nWaitedMs += kPollMs;
    if (m_nWaitedMs < kGiveUpMs) {
        return;
    }
    m_timer.stop();
    ADD_FAILURE() << "the expected window did not open";
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    // Closing the modal window ends its event loop, so the click that opened it can return.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
    }
}

CWindowAnswer CloseNextWindow(QString& caption) {
    // `caption` is held by reference and must outlive the returned object.
    return AnswerNextModal<CProgrammerDlg>([&caption](CProgrammerDlg& dialog) {
        caption = dialog.windowTitle();
        dialog.close();
    });
}

CWindowAnswer FailOnModal() {
    // With `bEvery` set, a poll that finds no window is no failure.
    return CWindowAnswer([] { return QApplication::activeModalWidget(); },
                         [](QWidget& modal) {
                             ADD_FAILURE() << "unexpected window \""
                                           << modal.windowTitle().toStdString() << "\"";
                             modal.close();
                         },
                         true);
}
