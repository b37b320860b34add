// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <functional>
#include <vector>

class QWidget;

// While one exists, the user's input reaches nothing of `windows` but the
// `stop` button, and Escape in them asks `onStop`: a command running between
// page writes takes a click on Stop and nothing else. Boxes, which are windows
// of their own, are answered as ever; closing the windows waits.
class CStopOnlyInput : public QObject {
public:
    CStopOnlyInput(std::vector<QWidget*> windows, QWidget* stop, std::function<void()> onStop);
    ~CStopOnlyInput() override;
    CStopOnlyInput(const CStopOnlyInput&) = delete;
    CStopOnlyInput& operator=(const CStopOnlyInput&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QWidget*> m_windows;
    QWidget* m_pStop;
    std::function<void()> m_onStop;
};
