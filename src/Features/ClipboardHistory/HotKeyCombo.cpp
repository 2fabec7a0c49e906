#include "Features/ClipboardHistory/HotKeyCombo.h"

#include "Features/ClipboardHistory/DecimalInteger.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace vellomira {

namespace {

constexpr std::array<quint16, 10> modifierKeys{54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

constexpr std::array<HotKeyCombo, 9> reservedCombos{{
    {49, HotKeyCombo::Modifiers(4)},  // ⌃Space: input source
    {49, HotKeyCombo::Modifiers(6)},  // ⌃⌥Space: next input source
    {49, HotKeyCombo::Modifiers(5)},  // ⌃⌘Space: character viewer
    {20, HotKeyCombo::Modifiers(13)}, // ⌃⇧⌘3: screenshot to the clipboard
    {21, HotKeyCombo::Modifiers(13)}, // ⌃⇧⌘4: area screenshot to the clipboard
    {12, HotKeyCombo::Modifiers(5)},  // ⌃⌘Q: lock screen
    {12, HotKeyCombo::Modifiers(11)}, // ⌥⇧⌘Q: log out at once
    {53, HotKeyCombo::Modifiers(3)},  // ⌥⌘Escape: force quit
    {3, HotKeyCombo::Modifiers(5)},   // ⌃⌘F: full screen
}};

constexpr qint64 highestMask = 15;

} // namespace

std::span<const quint16> HotKeyCombo::modifierKeyCodes() {
    return modifierKeys;
}

std::span<const HotKeyCombo> HotKeyCombo::reserved() {
    return reservedCombos;
}

QString HotKeyCombo::rawValue() const {
    return QString::number(keyCode) + u':' + QString::number(modifiers.rawValue());
}

std::optional<HotKeyCombo> HotKeyCombo::fromRawValue(const QString& text) {
    const QStringList pieces = text.split(u':', Qt::SkipEmptyParts);
    if (pieces.size() != 2) {
        return std::nullopt;
    }
    const auto keyCode = parseDecimalInteger(pieces[0]);
    if (!keyCode || *keyCode < 0 || *keyCode > std::numeric_limits<quint16>::max()) {
        return std::nullopt;
    }
    const auto mask = parseDecimalInteger(pieces[1]);
    if (!mask || *mask < 0 || *mask > highestMask) {
        return std::nullopt;
    }
    return HotKeyCombo{static_cast<quint16>(*keyCode), Modifiers(*mask)};
}

std::optional<HotKeyCombo::ValidationError> HotKeyCombo::validate() const {
    if (std::ranges::find(modifierKeys, keyCode) != modifierKeys.end()) {
        return ValidationError::modifierOnly;
    }
    const bool strongEnough = modifiers.contains(Modifiers::control) ||
                              modifiers.contains(Modifiers::command | Modifiers::option);
    if (!strongEnough) {
        return ValidationError::needsModifier;
    }
    if (std::ranges::find(reservedCombos, *this) != reservedCombos.end()) {
        return ValidationError::reserved;
    }
    return std::nullopt;
}

QString HotKeyCombo::modifierSymbols() const {
    return notation(modifiers, QString());
}

QString HotKeyCombo::notation(Modifiers modifiers, const QString& key) {
    // The order of the desktops' own shortcut editors: the system key first, Shift last.
    static constexpr std::pair<Modifiers, const char*> names[] = {
        {Modifiers::control, "Super"},
        {Modifiers::command, "Ctrl"},
        {Modifiers::option, "Alt"},
        {Modifiers::shift, "Shift"},
    };
    QStringList parts;
    for (const auto& [modifier, name] : names) {
        if (modifiers.contains(modifier)) {
            parts.append(QLatin1String(name));
        }
    }
    if (!key.isEmpty()) {
        parts.append(key);
    }
    return parts.join(QLatin1Char('+'));
}

} // namespace vellomira
