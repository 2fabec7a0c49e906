#include "App/PageWheelGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QChildEvent>
#include <QComboBox>
#include <QScrollBar>
#include <QWidget>

namespace vellomira {

namespace {

// A control whose value a turn of the wheel changes; a scroll bar only scrolls.
bool changesUnderTheWheel(const QObject* object) {
    return qobject_cast<const QComboBox*>(object) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(object) != nullptr ||
           (qobject_cast<const QAbstractSlider*>(object) != nullptr &&
            qobject_cast<const QScrollBar*>(object) == nullptr);
}

// Qt gives the focus to a control with wheel focus before it hands it the wheel, which would
// let the wheel choose the control it then changes. Clicks and Tab still give it.
void refuseFocusByTheWheel(QWidget* widget) {
    if (changesUnderTheWheel(widget) &&
        (widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) {
        widget->setFocusPolicy(Qt::StrongFocus);
    }
}

} // namespace

void PageWheelGuard::install(QWidget* page) {
    (new PageWheelGuard(page))->watch(page);
}

PageWheelGuard::PageWheelGuard(QWidget* page) : QObject(page) {}

void PageWheelGuard::watch(QWidget* widget) {
    QList<QWidget*> widgets = widget->findChildren<QWidget*>();
    widgets.prepend(widget);
    for (QWidget* each : std::as_const(widgets)) {
        // Installed once however often it is added: Qt keeps a filter once per object.
        each->installEventFilter(this);
        refuseFocusByTheWheel(each);
    }
}

bool PageWheelGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType()) {
            watch(static_cast<QWidget*>(child));
        }
        return false;
    case QEvent::Polish:
        // A control made with its parent given is added before its own constructor has run,
        // which sets its focus policy after; it is whole by its polish, before it first shows.
        refuseFocusByTheWheel(static_cast<QWidget*>(watched));
        return false;
    case QEvent::Wheel:
        if (changesUnderTheWheel(watched)) {
            // Left unaccepted, Qt passes it to the widgets under the control, up to the scroll
            // area, which scrolls the page.
            event->ignore();
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace vellomira
