#pragma once

#include "App/ClipboardHistory/PanelSearchField.h"

#include <QLineEdit>

namespace vellomira {

class HistoryPanelModel;

// The panel's search field: its text is the model's query, both ways, and the model moves the
// keyboard into it and out of it. It registers itself with the model for as long as it exists.
class HistorySearchField final : public QLineEdit, public PanelSearchField {
    Q_OBJECT

public:
    explicit HistorySearchField(HistoryPanelModel& model, QWidget* parent = nullptr);
    ~HistorySearchField() override;

    bool isInWindow() const override;
    void focus(bool selectAll) override;
    void resignFocus() override;

private:
    HistoryPanelModel& model_;
};

} // namespace vellomira
