#include "Features/ClipboardHistory/HistoryLimit.h"

namespace vellomira {

QString HistoryLimit::rawValue() const {
    return (kind_ == Kind::count ? QStringLiteral("count:") : QStringLiteral("days:")) +
           QString::number(value_);
}

std::optional<HistoryLimit> HistoryLimit::fromRawValue(const QString& text) {
    for (const HistoryLimit& preset : presets) {
        if (preset.rawValue() == text) {
            return preset;
        }
    }
    return std::nullopt;
}

} // namespace vellomira
