#include "App/ButtonAccessible.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace vellomira {

namespace {

// Where the mnemonic's "&" is in a button's text; "&&" stands for a plain "&".
qsizetype mnemonicAt(const QString& text) {
    for (qsizetype at = text.indexOf(u'&'); at != -1 && at + 1 < text.size();
         at = text.indexOf(u'&', at + 2)) {
        if (text.at(at + 1) != u'&') {
            return at;
        }
    }
    return -1;
}

QString withoutMnemonic(QString text) {
    if (const qsizetype at = mnemonicAt(text); at != -1) {
        text.remove(at, 1);
    }
    return text.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

QString mnemonicKey(const QString& text) {
    const qsizetype at = mnemonicAt(text);
    return at == -1 ? QString()
                    : QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + text.at(at + 1);
}

} // namespace

ButtonAccessible::ButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button) {
    // What the button controls: the objects that listen to it, as Qt's own element tells.
    addControllingSignal(button->isCheckable() ? QStringLiteral("toggled(bool)")
                                               : QStringLiteral("clicked()"));
}

void ButtonAccessible::install() {
    // Qt adds a factory once however often it is given, and asks the last one added first.
    QAccessible::installFactory(factory);
}

QAccessibleInterface* ButtonAccessible::factory(const QString& className, QObject* object) {
    // The classes Qt's own button elements serve: a subclass reaches here under one of these
    // names only once every factory passed on its own name.
    static const QStringList served = {
        QStringLiteral("QAbstractButton"), QStringLiteral("QPushButton"),
        QStringLiteral("QToolButton"),     QStringLiteral("QCheckBox"),
        QStringLiteral("QRadioButton"),
    };
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (button == nullptr || !served.contains(className)) {
        return nullptr;
    }
    return new ButtonAccessible(button);
}

QAbstractButton* ButtonAccessible::button() const {
    return static_cast<QAbstractButton*>(widget());
}

bool ButtonAccessible::hasMenu() const {
    if (const auto* tool = qobject_cast<const QToolButton*>(button())) {
        return tool->menu() != nullptr;
    }
    const auto* push = qobject_cast<const QPushButton*>(button());
    return push != nullptr && push->menu() != nullptr;
}

bool ButtonAccessible::clickOpensMenu() const {
    const auto* tool = qobject_cast<const QToolButton*>(button());
    return hasMenu() && (tool == nullptr || tool->popupMode() == QToolButton::InstantPopup);
}

QMenu* ButtonAccessible::splitMenu() const {
    const auto* tool = qobject_cast<const QToolButton*>(button());
    return tool != nullptr && tool->popupMode() == QToolButton::MenuButtonPopup ? tool->menu()
                                                                                : nullptr;
}

// What a tool button holds is drawn as part of it: its only child is a menu beside its click.
int ButtonAccessible::childCount() const {
    if (qobject_cast<const QToolButton*>(button()) != nullptr) {
        return splitMenu() != nullptr ? 1 : 0;
    }
    return QAccessibleWidget::childCount();
}

QAccessibleInterface* ButtonAccessible::child(int index) const {
    if (qobject_cast<const QToolButton*>(button()) != nullptr) {
        QMenu* menu = splitMenu();
        return index == 0 && menu != nullptr ? QAccessible::queryAccessibleInterface(menu)
                                             : nullptr;
    }
    return QAccessibleWidget::child(index);
}

QAccessible::Role ButtonAccessible::role() const {
    if (const auto* tool = qobject_cast<const QToolButton*>(button())) {
        if (tool->menu() != nullptr) {
            return tool->popupMode() == QToolButton::DelayedPopup ? QAccessible::ButtonDropDown
                                                                  : QAccessible::ButtonMenu;
        }
        return tool->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
    }
    if (hasMenu()) {
        return QAccessible::ButtonMenu;
    }
    if (button()->isCheckable()) {
        return button()->autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
    }
    return QAccessible::Button;
}

QAccessible::State ButtonAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    const QAbstractButton* shown = button();
    const auto* box = qobject_cast<const QCheckBox*>(shown);
    const auto* push = qobject_cast<const QPushButton*>(shown);
    const auto* tool = qobject_cast<const QToolButton*>(shown);
    if (shown->isCheckable()) {
        state.checkable = true;
    }
    if (shown->isChecked()) {
        state.checked = true;
    }
    // A half-checked box is checked as well, as the box itself says.
    if (box != nullptr && box->checkState() == Qt::PartiallyChecked) {
        state.checkStateMixed = true;
    }
    if (shown->isDown()) {
        state.pressed = true;
    }
    if (push != nullptr && push->isDefault()) {
        state.defaultButton = true;
    }
    if (tool != nullptr && tool->autoRaise()) {
        state.hotTracked = true;
    }
    if (hasMenu()) {
        state.hasPopup = true;
    }
    return state;
}

QString ButtonAccessible::text(QAccessible::Text type) const {
    // A tool button's every text is read without its mnemonic's mark; another button's only
    // when its own text names it.
    const bool tool = qobject_cast<const QToolButton*>(button()) != nullptr;
    QString text;
    if (type == QAccessible::Name) {
        text = widget()->accessibleName();
        if (text.isEmpty()) {
            text = tool ? button()->text() : withoutMnemonic(button()->text());
        }
    } else if (type == QAccessible::Accelerator) {
        const auto* push = qobject_cast<const QPushButton*>(button());
        if (push != nullptr && push->isDefault()) {
            text = QKeySequence(Qt::Key_Enter).toString(QKeySequence::NativeText);
        }
        if (text.isEmpty()) {
            text = mnemonicKey(button()->text());
        }
    }
    if (text.isEmpty()) {
        text = QAccessibleWidget::text(type);
    }
    return tool ? withoutMnemonic(text) : text;
}

QStringList ButtonAccessible::actionNames() const {
    if (!widget()->isEnabled()) {
        return {};
    }
    QStringList names;
    if (hasMenu()) {
        names << showMenuAction();
    }
    if (!clickOpensMenu()) {
        names << (button()->isCheckable() ? toggleAction() : pressAction());
    }
    return names + QAccessibleWidget::actionNames();
}

void ButtonAccessible::doAction(const QString& actionName) {
    QAbstractButton* target = button();
    if (!target->isEnabled()) {
        return;
    }
    if (actionName == showMenuAction() && hasMenu()) {
        QMetaObject::invokeMethod(
            target,
            [target] {
                if (auto* tool = qobject_cast<QToolButton*>(target)) {
                    tool->showMenu();
                } else if (auto* push = qobject_cast<QPushButton*>(target)) {
                    push->showMenu();
                }
            },
            Qt::QueuedConnection);
    } else if (actionName == pressAction() || actionName == toggleAction()) {
        // A click, not a toggle: the widgets act on the click, and a checkable button that
        // only changed its check would show a choice no one took.
        QMetaObject::invokeMethod(target, &QAbstractButton::click, Qt::QueuedConnection);
    } else {
        QAccessibleWidget::doAction(actionName);
    }
}

QStringList ButtonAccessible::keyBindingsForAction(const QString& actionName) const {
    if (actionName == pressAction()) {
        return {button()->shortcut().toString()};
    }
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

} // namespace vellomira
