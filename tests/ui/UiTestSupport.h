// SPDX-License-Identifier: MIT
#pragma once

#include "bus/PortIo.h"
#include "bus/PortSession.h"
#include "support/RecordingPort.h"

#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

// The push button whose object name (its IDC_ name) is `name`.
inline QPushButton* FindButton(QWidget& window, const char* name) {
    return window.findChild<QPushButton*>(QLatin1String(name));
}

// A port session over a recording port, counting the commands it was told of.
class CRecordingSession : public IPortSession, private IPortIo {
public:
    IPortIo* Port() override { return this; }
    IClock& Clock() override { return clock; }
    std::string Description() const override { return "recording port"; }
    SPortFault FinishCommand() override {
        ++nFinished;
        if (strFault.empty()) {
            return {};
        }
        return DescribedFault(strFault);
    }

    CRecordingPort port;
    CMonotonicClock clock;
    int nFinished = 0;
    // Reported by FinishCommand while set.
    std::string strFault;
    // Called before each port access while set.
    std::function<void()> onAccess;

private:
    void PortOut(uint16_t address, uint8_t value) override {
        if (onAccess) {
            onAccess();
        }
        port.PortOut(address, value);
    }
    uint8_t PortIn(uint16_t address) override {
        if (onAccess) {
            onAccess();
        }
        return port.PortIn(address);
    }
};

// Calls `answer` from inside the event loop once `find` returns a visible
// widget: answers the modal boxes, file dialogs and menus a click opens. Gives
// up after a few seconds, failing the test and closing whatever modal window
// or menu is open, so a test never hangs. Stops when it goes out of scope.
class CWindowAnswer {
public:
    // With `bEvery`, answers every such widget while it lives and never gives up.
    CWindowAnswer(std::function<QWidget*()> find, std::function<void(QWidget&)> answer,
                  bool bEvery = false);
    CWindowAnswer(const CWindowAnswer&) = delete;
    CWindowAnswer& operator=(const CWindowAnswer&) = delete;

    bool Answered() const { return m_bAnswered; }

private:
    void Poll();

    std::function<QWidget*()> m_find;
    std::function<void(QWidget&)> m_answer;
    QTimer m_timer;
    int m_nWaitedMs = 0;
    bool m_bAnswered = false;
    bool m_bEvery = false;
};

// The next modal window of type T.
template <class T> CWindowAnswer AnswerNextModal(std::function<void(T&)> answer) {
    return CWindowAnswer([] { return qobject_cast<T*>(QApplication::activeModalWidget()); },
                         [answer](QWidget& widget) { answer(static_cast<T&>(widget)); });
}

// The next popup (menu) of type T.
template <class T> CWindowAnswer AnswerNextPopup(std::function<void(T&)> answer) {
    return CWindowAnswer([] { return qobject_cast<T*>(QApplication::activePopupWidget()); },
                         [answer](QWidget& widget) { answer(static_cast<T&>(widget)); });
}

// Fails the test if any modal window opens, and closes each one, so a
// command that shows several never waits for an answer.
CWindowAnswer FailOnModal();

// Closes the programmer's window when it opens, keeping its caption in `caption`.
CWindowAnswer CloseNextWindow(QString& caption);

// While it lives, what the window remembers goes to a folder of its own, so
// no test sees another's choices.
class CRememberedSettingsFolder {
public:
    CRememberedSettingsFolder() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder.path());
    }

private:
    QTemporaryDir m_folder;
};
