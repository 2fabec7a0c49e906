#include "App/ClipboardHistory/ListNameEditor.h"

#include "App/ClipboardHistory/HistoryPanelModel.h"

namespace vellomira {

ListNameEditor::ListNameEditor(HistoryPanelModel& model, const QUuid& listID)
    : model_(model), listID_(listID) {
    if (const std::optional<ItemList> list = model_.store().list(listID_)) {
        name_ = list->name;
    }
}

void ListNameEditor::commit() {
    if (cancelled_ || model_.editingList() != listID_) {
        return;
    }
    model_.finishRenaming(listID_, name_);
}

void ListNameEditor::cancel() {
    cancelled_ = true;
    model_.setEditingList(std::nullopt);
}

} // namespace vellomira
