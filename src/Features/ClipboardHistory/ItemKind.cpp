#include "Features/ClipboardHistory/ItemKind.h"

#include <string_view>

namespace vellomira {

namespace {

constexpr std::array<const char*, 17> names{
    "text",  "richText", "link",          "email",      "color", "code",
    "table", "image",    "screenshot",    "file",       "files", "folder",
    "audio", "video",    "calendarEvent", "appContent", "other",
};

} // namespace

const char* rawValue(ItemKind kind) {
    return names[static_cast<std::size_t>(kind)];
}

std::optional<ItemKind> itemKindFromRawValue(std::string_view text) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (text == names[i]) {
            return allItemKinds[i];
        }
    }
    return std::nullopt;
}

std::optional<ItemKind> itemKindFromRawValue(QStringView text) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (text == QLatin1StringView(names[i])) {
            return allItemKinds[i];
        }
    }
    return std::nullopt;
}

} // namespace vellomira
