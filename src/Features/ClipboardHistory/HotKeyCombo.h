#pragma once

#include <QHashFunctions>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>

namespace vellomira {

// A global keyboard shortcut: a macOS virtual key code (a physical key position, independent of
// the layout) and the modifier keys held with it. Both utilities store their hot keys in the
// text form of `rawValue()`; the host maps the key code and modifiers to the local keyboard.
struct HotKeyCombo {
    // A set of modifier keys over a signed 64-bit raw value that is kept exactly as given.
    class Modifiers {
    public:
        constexpr Modifiers() = default;
        constexpr explicit Modifiers(qint64 rawValue) : rawValue_(rawValue) {}

        static const Modifiers command;
        static const Modifiers option;
        static const Modifiers control;
        static const Modifiers shift;

        constexpr qint64 rawValue() const { return rawValue_; }
        constexpr bool isEmpty() const { return rawValue_ == 0; }
        constexpr bool contains(Modifiers other) const {
            return (rawValue_ & other.rawValue_) == other.rawValue_;
        }
        constexpr void insert(Modifiers other) { rawValue_ |= other.rawValue_; }
        constexpr void remove(Modifiers other) { rawValue_ &= ~other.rawValue_; }

        friend constexpr Modifiers operator|(Modifiers a, Modifiers b) {
            return Modifiers(a.rawValue_ | b.rawValue_);
        }
        friend constexpr Modifiers operator&(Modifiers a, Modifiers b) {
            return Modifiers(a.rawValue_ & b.rawValue_);
        }
        friend constexpr bool operator==(Modifiers, Modifiers) = default;

    private:
        qint64 rawValue_ = 0;
    };

    // Why a combination is refused, in the order the rules are tested.
    enum class ValidationError { modifierOnly, needsModifier, reserved };

    quint16 keyCode = 0;
    Modifiers modifiers;

    // ⌃⌥V on an ANSI keyboard: the history panel's hot key unless the user picks another.
    static const HotKeyCombo default_;

    // Right command, command, shift, caps lock, option, control, right shift, right option,
    // right control, function.
    static std::span<const quint16> modifierKeyCodes();
    // The combinations the operating system keeps for itself (key code and whole mask).
    static std::span<const HotKeyCombo> reserved();

    // "9:6": key code and modifier mask in decimal.
    QString rawValue() const;
    // Parses the text form; does not validate. Pieces are split at ":" with empty pieces
    // dropped, so "9::6" still reads as 9:6.
    static std::optional<HotKeyCombo> fromRawValue(const QString& text);

    // Nothing for a usable combination, else the first rule it breaks.
    std::optional<ValidationError> validate() const;

    // The names of the set modifiers in the desktop's notation, joined by "+" ("Super+Alt");
    // empty when none is set.
    QString modifierSymbols() const;

    // How the Linux desktop writes a combination, and the one place the program makes it: the
    // modifiers by the keys they stand for here (command is Ctrl, control is Super, option is
    // Alt), always Super, Ctrl, Alt, Shift in that order, then the key, joined by "+"
    // ("Super+Alt+V", "Ctrl+1", "Ctrl+Shift+N"). An empty key gives the modifiers alone.
    static QString notation(Modifiers modifiers, const QString& key);

    friend constexpr bool operator==(const HotKeyCombo&, const HotKeyCombo&) = default;
};

inline constexpr HotKeyCombo::Modifiers HotKeyCombo::Modifiers::command{1};
inline constexpr HotKeyCombo::Modifiers HotKeyCombo::Modifiers::option{2};
inline constexpr HotKeyCombo::Modifiers HotKeyCombo::Modifiers::control{4};
inline constexpr HotKeyCombo::Modifiers HotKeyCombo::Modifiers::shift{8};
inline constexpr HotKeyCombo HotKeyCombo::default_{9, HotKeyCombo::Modifiers::control |
                                                          HotKeyCombo::Modifiers::option};

inline size_t qHash(HotKeyCombo::Modifiers modifiers, size_t seed = 0) noexcept {
    return ::qHash(modifiers.rawValue(), seed);
}

// Combines the key code, then the modifier mask.
inline size_t qHash(const HotKeyCombo& combo, size_t seed = 0) noexcept {
    return qHashMulti(seed, combo.keyCode, combo.modifiers.rawValue());
}

} // namespace vellomira

template <>
struct std::hash<vellomira::HotKeyCombo> {
    size_t operator()(const vellomira::HotKeyCombo& combo) const noexcept {
        return vellomira::qHash(combo);
    }
};

template <>
struct std::hash<vellomira::HotKeyCombo::Modifiers> {
    size_t operator()(vellomira::HotKeyCombo::Modifiers modifiers) const noexcept {
        return vellomira::qHash(modifiers);
    }
};
