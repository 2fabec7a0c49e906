#include "App/ClipboardHistory/OwnHotKeys.h"

namespace vellomira {

void OwnHotKeys::add(QString id, QString title, Combo combo) {
    entries_.push_back({std::move(id), std::move(title), std::move(combo)});
}

std::optional<QString> OwnHotKeys::use(const HotKeyCombo& combo, const QString& asking) const {
    for (const Entry& entry : entries_) {
        if (entry.id == asking) {
            continue;
        }
        if (const std::optional<HotKeyCombo> held = entry.combo(); held && *held == combo) {
            return entry.title;
        }
    }
    return std::nullopt;
}

} // namespace vellomira
