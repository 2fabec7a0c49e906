#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace vellomira {

// The three Windows-style keys of the file manager. The raw values name the utility's
// options ("enter", "f2", "delete") wherever they are stored.
enum class FinderKey {
    enter,
    f2,
    // The forward-delete key; spelled with an underscore because `delete` is reserved.
    delete_,
};

inline constexpr std::array<FinderKey, 3> allFinderKeys = {FinderKey::enter, FinderKey::f2,
                                                           FinderKey::delete_};

QString rawValue(FinderKey key);

// "enter", "f2" or "delete"; nothing for any other text.
std::optional<FinderKey> finderKeyFromRawValue(const QString& text);

// The key of a virtual key code: Return (36) and keypad Enter (76) are `enter`, F2 (120) is
// `f2`, forward delete (117) is `delete_`; nothing for any other code.
std::optional<FinderKey> finderKeyFromKeyCode(std::int64_t keyCode);

} // namespace vellomira
