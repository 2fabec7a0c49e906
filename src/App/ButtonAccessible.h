#pragma once

#include <QAccessibleWidget>

class QAbstractButton;
class QMenu;

namespace vellomira {

// Every button of the program as assistive technologies drive it: each of its actions does what
// a click does. Qt's own element reads the same (role, names, states), but its "Toggle" flips a
// checkable button's check without a click, and the program's widgets act on the click: the
// button showed the choice and nothing was done. A tool button whose click opens its menu
// offered only "ShowMenu", which opened nothing.
//
// The actions run once the call that asked for them has returned: a click may open a menu or a
// dialog with a loop of its own, which would hold the screen reader's call until it closed.
class ButtonAccessible final : public QAccessibleWidget {
public:
    explicit ButtonAccessible(QAbstractButton* button);

    // Takes the place of Qt's element for every button of the classes Qt's own serves, from
    // the next element made on. A class that has an element of its own keeps it. Harmless to
    // call again.
    static void install();
    // What install() gives Qt; tests compare its elements with Qt's own.
    static QAccessibleInterface* factory(const QString& className, QObject* object);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    QAbstractButton* button() const;
    bool hasMenu() const;
    // A tool button with a menu beside its click: the menu is its one child.
    QMenu* splitMenu() const;
    // A push button with a menu, or a tool button with one that pops up at once, opens it on a
    // click and does nothing else.
    bool clickOpensMenu() const;
};

} // namespace vellomira
