// SPDX-License-Identifier: MIT
#include "ui/StopOnlyInput.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <utility>

// Filters the whole application's events from construction to destruction, so the object's
// lifetime is the period of blocking. The filter sorts an event by its receiver, then by that
// widget's top-level window, then by type; returning true swallows it, false lets it through.
CStopOnlyInput::CStopOnlyInput(std::vector<QWidget*> windows, QWidget* stop,
                               std::function<void()> onStop)
    : m_windows(std::move(windows)), m_pStop(stop), m_onStop(std::move(onStop)) {
    qApp->installEventFilter(this);
}

CStopOnlyInput::~CStopOnlyInput() {
    qApp->removeEventFilter(this);
}

bool CStopOnlyInput::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType()) {
        // Shortcuts go to their actions: only Escape, as Stop, gets through.
        if (event->type() == QEvent::Shortcut) {
            return true;
        }
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    // A message box has itself as its window(), even when a listed window is its parent, so it
    // passes here.
    if (std::find(m_windows.begin(), m_windows.end(), widget->window()) == m_windows.end()) {
        return false;
    }
    const bool bOnStop = m_pStop != nullptr && (widget == m_pStop || m_pStop->isAncestorOf(widget));
    switch (event->type()) {
    case QEvent::Close:
        // Close events start out accepted, so swallowing one without ignore() would still let the
        // window close.
        event->ignore();
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            m_onStop();
        }
        return true;
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        // A press on the button's own child widget counts as on Stop.
        return !bOnStop;
    default:
        return false;
    }
}
