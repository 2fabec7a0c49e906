#include "Features/FinderKeys/FinderKey.h"

namespace vellomira {

QString rawValue(FinderKey key) {
    switch (key) {
    case FinderKey::enter:
        return QStringLiteral("enter");
    case FinderKey::f2:
        return QStringLiteral("f2");
    case FinderKey::delete_:
        return QStringLiteral("delete");
    }
    return {};
}

std::optional<FinderKey> finderKeyFromRawValue(const QString& text) {
    for (const FinderKey key : allFinderKeys) {
        if (rawValue(key) == text) {
            return key;
        }
    }
    return std::nullopt;
}

std::optional<FinderKey> finderKeyFromKeyCode(std::int64_t keyCode) {
    switch (keyCode) {
    case 36: // Return
    case 76: // keypad Enter
        return FinderKey::enter;
    case 120: // F2
        return FinderKey::f2;
    case 117: // forward delete
        return FinderKey::delete_;
    default:
        return std::nullopt;
    }
}

} // namespace vellomira
