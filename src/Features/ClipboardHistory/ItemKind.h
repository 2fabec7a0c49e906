#pragma once

#include <QHashFunctions>
#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vellomira {

// What a history entry is. The text value of each kind is its case name.
enum class ItemKind {
    text,
    richText,
    link,
    email,
    color,
    code,
    table,
    image,
    screenshot,
    file,
    files,
    folder,
    audio,
    video,
    calendarEvent,
    appContent,
    other,
};

inline constexpr std::array<ItemKind, 17> allItemKinds{
    ItemKind::text,       ItemKind::richText, ItemKind::link,          ItemKind::email,
    ItemKind::color,      ItemKind::code,     ItemKind::table,         ItemKind::image,
    ItemKind::screenshot, ItemKind::file,     ItemKind::files,         ItemKind::folder,
    ItemKind::audio,      ItemKind::video,    ItemKind::calendarEvent, ItemKind::appContent,
    ItemKind::other,
};

// The kind's text value ("richText"), as plain ASCII.
const char* rawValue(ItemKind kind);
// The kind whose text value equals the text exactly; case matters.
std::optional<ItemKind> itemKindFromRawValue(QStringView text);
std::optional<ItemKind> itemKindFromRawValue(std::string_view text);

inline size_t qHash(ItemKind kind, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(kind), seed);
}

} // namespace vellomira
