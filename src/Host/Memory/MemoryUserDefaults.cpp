#include "Host/Memory/MemoryUserDefaults.h"

namespace vellomira {

std::optional<bool> MemoryUserDefaults::boolValue(const QString& key) const {
    const auto it = values_.find(key);
    if (it == values_.end() || it->second.typeId() != QMetaType::Bool) {
        return std::nullopt;
    }
    return it->second.toBool();
}

std::optional<QString> MemoryUserDefaults::stringValue(const QString& key) const {
    const auto it = values_.find(key);
    if (it == values_.end() || it->second.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return it->second.toString();
}

} // namespace vellomira
