// SPDX-License-Identifier: MIT
#include "UiTestSupport.h"

#include "ui/ProgrammerDlg.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

// The one QApplication of the test program, alive while the tests run.
class CApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        m_pApp = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_pApp.reset(); }

private:
    std::unique_ptr<QApplication> m_pApp;
};

const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new CApplicationEnvironment);

constexpr int kPollMs = 10;
constexpr int kGiveUpMs = 5000;

} // namespace

CWindowAnswer::CWindowAnswer(std::function<QWidget*()> find, std::function<void(QWidget&)> answer,
                             bool bEvery)
    : m_find(std::move(find)), m_answer(std::move(answer)), m_bEvery(bEvery) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start(kPollMs);
}

void CWindowAnswer::Poll() {
    if (QWidget* widget = m_find(); widget && widget->isVisible()) {
        if (!m_bEvery) {
            m_timer.stop();
        }
        m_bAnswered = true;
        m_answer(*widget);
        return;
    }
    if (m_bEvery) {
        return;
    }
    m_nWaitedMs += kPollMs;
    if (m_nWaitedMs < kGiveUpMs) {
        return;
    }
    m_timer.stop();
    ADD_FAILURE() << "the expected window did not open";
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
    }
}

CWindowAnswer CloseNextWindow(QString& caption) {
    return AnswerNextModal<CProgrammerDlg>([&caption](CProgrammerDlg& dialog) {
        caption = dialog.windowTitle();
        dialog.close();
    });
}

CWindowAnswer FailOnModal() {
    return CWindowAnswer([] { return QApplication::activeModalWidget(); },
                         [](QWidget& modal) {
                             ADD_FAILURE() << "unexpected window \""
                                           << modal.windowTitle().toStdString() << "\"";
                             modal.close();
                         },
                         true);
}
