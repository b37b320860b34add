// SPDX-License-Identifier: MIT
#include "ui/MenuAccessible.h"

#include <QAccessible>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QVariant>

namespace {

// Where the action keeps the name it was given.
constexpr const char* kAccessibleNameProperty = "kestrinAccessibleName";

// A menu item as Qt's own interface describes one, but for its name.
class CNamedMenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit CNamedMenuItemAccessible(QAction* action) : m_pAction(action) {}

    // Holds only while the action lives and sits in a QMenu; an interface kept after either has
    // ended reports itself invalid.
    bool isValid() const override { return m_pAction != nullptr && Menu() != nullptr; }
    QObject* object() const override { return m_pAction; }
    QWindow* window() const override {
        const QMenu* menu = Menu();
        return menu != nullptr ? menu->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(Menu());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (m_pAction == nullptr) {
            return {};
        }
        switch (t) {
        case QAccessible::Name:
            // Read from the action on each call, so a name set again later shows without a new
            // interface.
            return m_pAction->property(kAccessibleNameProperty).toString();
        case QAccessible::Accelerator:
            // The access key comes from the menu text, not from the given name, which has no '&':
            // "&Detect..." yields Alt+D.
            return QKeySequence::mnemonic(m_pAction->text()).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const QMenu* menu = Menu();
        if (menu == nullptr) {
            return {};
        }
        // actionGeometry() counts from the menu's corner, while accessibility clients expect
        // screen coordinates. With the menu at (100, 200), an item at (0, 22) is reported at (100,
        // 222).
        return menu->actionGeometry(m_pAction).translated(menu->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        const QMenu* menu = Menu();
        // The lines below use both pointers, so an item without its action or menu is reported as
        // invisible and nothing more.
        if (m_pAction == nullptr || menu == nullptr) {
            state.invisible = true;
            return state;
        }
        // An action stays visible in its own terms while its menu is closed, so both are asked.
        state.invisible = !menu->isVisible() || !m_pAction->isVisible();
        state.focused = menu->activeAction() == m_pAction;
        state.disabled = !m_pAction->isEnabled();
        state.checkable = m_pAction->isCheckable();
        state.checked = m_pAction->isChecked();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        // The cast matters: the action interface is a second base at its own address within the
        // object, and a void* carries no type to correct that later.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                 : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // A disabled item, or an action name other than the one actionNames() offers, does
        // nothing.
        if (m_pAction != nullptr && m_pAction->isEnabled() && name == pressAction()) {
            m_pAction->trigger();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QMenu* Menu() const {
        if (m_pAction == nullptr) {
            return nullptr;
        }
        // The first QMenu found counts as the parent. Were the action in two menus, place, state
        // and parent would all be told for that one only.
        for (QObject* owner : m_pAction->associatedObjects()) {
            if (auto* menu = qobject_cast<QMenu*>(owner)) {
                return menu;
            }
        }
        return nullptr;
    }

    // Turns null by itself when the action is destroyed, which is why the methods test it before
    // use.
    QPointer<QAction> m_pAction;
};

// Qt asks with the class name of an object and then those of its base classes. Null for an action
// without the property lets Qt go on to its other factories; an interface returned here is Qt's to
// delete.
QAccessibleInterface* NamedMenuItemFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("QAction") && object != nullptr &&
        object->property(kAccessibleNameProperty).isValid()) {
        return new CNamedMenuItemAccessible(static_cast<QAction*>(object));
    }
    return nullptr;
}

} // namespace

void SetMenuItemAccessibleName(QAction& action, const QString& name) {
    // The static's initialiser runs on the first call only, so the factory is installed once
    // however many items are named.
    static const bool bInstalled = [] {
        QAccessible::installFactory(NamedMenuItemFactory);
        return true;
    }();
    static_cast<void>(bInstalled);
    action.setProperty(kAccessibleNameProperty, name);
}
