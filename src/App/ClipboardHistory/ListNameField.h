#pragma once

#include "App/ClipboardHistory/ListNameEditor.h"

#include <QLineEdit>

namespace vellomira {

// The name field of a list being renamed: it takes the keyboard once shown; Return or leaving
// it saves the name, Escape keeps the old one.
class ListNameField final : public QLineEdit {
    Q_OBJECT

public:
    ListNameField(HistoryPanelModel& model, const QUuid& listID, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    ListNameEditor editor_;
};

} // namespace vellomira
