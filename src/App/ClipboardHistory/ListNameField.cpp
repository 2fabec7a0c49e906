#include "App/ClipboardHistory/ListNameField.h"

#include "App/ClipboardHistory/HistorySidebarModel.h"

#include <QKeyEvent>
#include <QPointer>

namespace vellomira {

ListNameField::ListNameField(HistoryPanelModel& model, const QUuid& listID, QWidget* parent)
    : QLineEdit(parent), editor_(model, listID) {
    setPlaceholderText(HistorySidebarModel::listNamePlaceholder);
    setAccessibleName(HistorySidebarModel::listNamePlaceholder);
    setText(editor_.name());
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString& text) { editor_.setName(text); });
    // Saving ends the editing, which rebuilds the sidebar: it happens once this key is done.
    connect(
        this, &QLineEdit::returnPressed, this, [this] { editor_.commit(); }, Qt::QueuedConnection);
    // The keyboard comes once the row is on screen.
    const QPointer<ListNameField> field(this);
    QMetaObject::invokeMethod(
        this,
        [field] {
            if (field) {
                field->setFocus(Qt::OtherFocusReason);
                field->selectAll();
            }
        },
        Qt::QueuedConnection);
}

void ListNameField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        editor_.cancel();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void ListNameField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    editor_.commit();
}

} // namespace vellomira
