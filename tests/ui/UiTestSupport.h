#pragma once

#include "bus/PortIo.h"
#include "port/PortSession.h"
#include "support/RecordingPort.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

// A port session over a recording port, counting the commands it was told of.
class CRecordingSession : public CPortSession {
public:
    IPortIo& Port() override { return port; }
    std::string Description() const override { return "recording port"; }
    bool IsSimulated() const override { return false; }
    bool FinishCommand(std::string& error) override {
        ++nFinished;
        if (strFault.empty()) {
            return true;
        }
        error = strFault;
        return false;
    }

    CRecordingPort port;
    int nFinished = 0;
    // Reported by the next FinishCommand calls while set.
    std::string strFault;
};

// Calls `answer` from inside the event loop once `find` returns a visible
// widget: answers the modal boxes, file dialogs and menus a click opens. Gives
// up after a few seconds, failing the test and closing whatever modal window
// or menu is open, so a test never hangs. Stops when it goes out of scope.
class CWindowAnswer {
public:
    CWindowAnswer(std::function<QWidget*()> find, std::function<void(QWidget&)> answer);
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
