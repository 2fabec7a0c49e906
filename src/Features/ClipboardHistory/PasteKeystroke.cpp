#include "Features/ClipboardHistory/PasteKeystroke.h"

#include <array>

namespace vellomira {

namespace {

constexpr int commandModifier = 1;
constexpr int shiftModifier = 8;

// Window classes, in lower case, of terminals that paste only the primary selection from the
// keyboard.
constexpr std::array<const char*, 9> primaryPastingTerminals = {
    "xterm", "uxterm", "urxvt", "rxvt", "rxvt-unicode", "st", "st-256color", "eterm", "aterm",
};

// Terminals that paste the clipboard on Ctrl+Shift+V, for those whose desktop entry is not
// found or does not say it is a terminal.
constexpr std::array<const char*, 20> clipboardPastingTerminals = {
    "gnome-terminal",
    "gnome-terminal-server",
    "xfce4-terminal",
    "lxterminal",
    "konsole",
    "terminator",
    "tilix",
    "kitty",
    "alacritty",
    "sakura",
    "terminology",
    "qterminal",
    "mate-terminal",
    "guake",
    "tilda",
    "roxterm",
    "kgx",
    "wezterm",
    "foot",
    "cool-retro-term",
};

template <std::size_t N>
bool namesOneOf(const QString& instance, const QString& className,
                const std::array<const char*, N>& classes) {
    for (const char* known : classes) {
        const QString name = QString::fromLatin1(known);
        if (instance.compare(name, Qt::CaseInsensitive) == 0 ||
            className.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

PasteKeystroke PasteKeystroke::forWindow(const QString& instance, const QString& className,
                                         bool isTerminal) {
    if (namesOneOf(instance, className, primaryPastingTerminals)) {
        return {Key::insert, shiftModifier, Source::primary};
    }
    if (isTerminal || namesOneOf(instance, className, clipboardPastingTerminals)) {
        return {Key::v, commandModifier | shiftModifier, Source::clipboard};
    }
    return standard();
}

} // namespace vellomira
