// SPDX-License-Identifier: MIT
#include "ui/HexAccessible.h"

#include "ui/HexView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <vector>

namespace {

// A row in sight, as a child of the view's accessible interface: the row's
// text as its name. Rows are counted from the first in sight.
class CHexRowAccessible : public QAccessibleInterface {
public:
    // nIndex counts from the top of the viewport, not of the image, so after a scroll the same
    // object describes another row.
    CHexRowAccessible(CHexView* view, int nIndex) : m_pView(view), m_nIndex(nIndex) {}

    // The QPointer turns null when the view is destroyed, so a row that outlives its view reports
    // itself invalid instead of using a dangling pointer.
    bool isValid() const override { return m_pView != nullptr; }
    // A row has no QObject of its own, which is why the view's interface registers it by hand and
    // finds it again by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return m_pView != nullptr ? m_pView->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_pView);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!InSight() || (t != QAccessible::Name && t != QAccessible::Value)) {
            return {};
        }
        // Turns the place in sight into an address: with row 2 at the top, index 3 is row 5, which
        // starts at address 80 (0x50).
        return m_pView->RowText((m_pView->FirstVisibleRow() + m_nIndex) * CHexLayout::kRowBytes);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!InSight()) {
            return {};
        }
        const QWidget* viewport = m_pView->viewport();
        const int address = (m_pView->FirstVisibleRow() + m_nIndex) * CHexLayout::kRowBytes;
        // The cell of the row's first byte gives the top and height. Its x is dropped for the
        // viewport's full width, so the horizontal scroll does not shift the row's rectangle.
        const QRect cell = m_pView->CellRect(address, false);
        const QRect row(0, cell.top(), viewport->width(), cell.height());
        // Accessible rectangles are in screen coordinates, so the viewport's own have to be
        // mapped.
        return QRect(viewport->mapToGlobal(row.topLeft()), row.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        state.invisible = !InSight();
        return state;
    }

private:
    // Asked anew at each use, because a resize or a smaller image can leave an existing row object
    // beyond the last row in sight.
    bool InSight() const { return m_pView != nullptr && m_nIndex < m_pView->VisibleRowCount(); }

    QPointer<CHexView> m_pView;
    int m_nIndex;
};

// The view as screen readers see it: a list of the rows in sight, its value
// where the cursor is.
class CHexViewAccessible : public QAccessibleWidget {
public:
    explicit CHexViewAccessible(CHexView* view) : QAccessibleWidget(view, QAccessible::List) {}
    // Registration gave the rows to QAccessible, so they are released through their ids and not
    // with delete, which would leave stale entries in its cache.
    ~CHexViewAccessible() override {
        for (QAccessible::Id id : m_rows) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }
    // A copy would hold the same ids and release the rows a second time.
    CHexViewAccessible(const CHexViewAccessible&) = delete;
    CHexViewAccessible& operator=(const CHexViewAccessible&) = delete;

    int childCount() const override { return View()->VisibleRowCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        // Rows are made on first request and in order, so m_rows[i] is the row with index i.
        // Asking for index 3 first creates rows 0 to 3. They are kept when fewer rows are in sight
        // and used again later.
        while (static_cast<int>(m_rows.size()) <= index) {
            auto* row = new CHexRowAccessible(View(), static_cast<int>(m_rows.size()));
            m_rows.push_back(QAccessible::registerAccessibleInterface(row));
        }
        return QAccessible::accessibleInterface(m_rows[static_cast<size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (QAccessible::accessibleInterface(m_rows[i]) == child) {
                // A row made earlier may now lie beyond the rows in sight; it is then no child, in
                // step with what child() returns.
                return static_cast<int>(i) < childCount() ? static_cast<int>(i) : -1;
            }
        }
        return -1;
    }
    // The point is in screen coordinates, as rect() is. child(i) is not null here because i stays
    // below childCount().
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* row = child(i);
            if (row->rect().contains(x, y)) {
                return row;
            }
        }
        return nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return View()->CursorText();
        }
        return QAccessibleWidget::text(t);
    }

private:
    // The cast holds because the constructor takes nothing but a CHexView.
    CHexView* View() const { return static_cast<CHexView*>(widget()); }

    // Mutable because child() is const in Qt's interface and yet has to add rows.
    mutable std::vector<QAccessible::Id> m_rows;
};

} // namespace

QAccessibleInterface* HexViewAccessibleFactory(const QString& className, QObject* object) {
    // The class name is what makes the static_cast valid. Null tells Qt that this factory does not
    // serve the object.
    if (className == QLatin1String("CHexView") && object != nullptr && object->isWidgetType()) {
        return new CHexViewAccessible(static_cast<CHexView*>(object));
    }
    return nullptr;
}
