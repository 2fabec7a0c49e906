#include "App/ClipboardHistory/HistorySearchField.h"

#include "App/ClipboardHistory/HistoryPanelModel.h"
#include "App/ClipboardHistory/HistoryPanelViewModel.h"

namespace vellomira {

HistorySearchField::HistorySearchField(HistoryPanelModel& model, QWidget* parent)
    : QLineEdit(parent), model_(model) {
    setPlaceholderText(HistoryPanelViewModel::searchPlaceholder);
    setAccessibleName(HistoryPanelViewModel::searchPlaceholder);
    setClearButtonEnabled(true);
    setText(model_.query());
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text != model_.query()) {
            model_.setQuery(text);
        }
    });
    // A query the model changes (the reset after the idle time) shows in the field.
    connect(&model_, &HistoryPanelModel::queryChanged, this, [this] {
        if (text() != model_.query()) {
            setText(model_.query());
        }
    });
    model_.setSearchField(this);
}

HistorySearchField::~HistorySearchField() {
    if (model_.searchField() == this) {
        model_.setSearchField(nullptr);
    }
}

bool HistorySearchField::isInWindow() const {
    return window() != nullptr && window()->isVisible();
}

void HistorySearchField::focus(bool selectAll) {
    setFocus(Qt::OtherFocusReason);
    if (selectAll) {
        this->selectAll();
    } else {
        deselect();
        setCursorPosition(int(text().size()));
    }
}

void HistorySearchField::resignFocus() {
    // The window itself takes the keyboard, where the panel's keys act on the grid.
    clearFocus();
    if (QWidget* panel = window()) {
        panel->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace vellomira
