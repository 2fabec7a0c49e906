#include "Features/ClipboardHistory/PanelKeymap.h"

#include "Features/ClipboardHistory/DecimalInteger.h"

namespace vellomira::PanelKeymap {

namespace {

using Modifiers = HotKeyCombo::Modifiers;
using Command = PanelCommand::Kind;

constexpr Modifiers none{};
constexpr Modifiers commandOnly = Modifiers::command;
constexpr Modifiers commandOption = Modifiers::command | Modifiers::option;
constexpr Modifiers commandControl = Modifiers::command | Modifiers::control;
constexpr Modifiers commandShift = Modifiers::command | Modifiers::shift;

struct CharacterRow {
    Modifiers modifiers;
    char16_t text;
    Command command;
};

constexpr CharacterRow characterRows[] = {
    {commandOnly, u'c', Command::copy},
    {commandOnly, u'x', Command::cut},
    {commandOnly, u'z', Command::undo},
    {commandOnly, u'a', Command::selectAll},
    {commandOnly, u'f', Command::focusSearch},
    {commandOnly, u'd', Command::toggleFavorite},
    {commandOnly, u'o', Command::open},
    {commandOnly, u'r', Command::revealInFinder},
    {commandOnly, u'+', Command::largerTiles},
    {commandOnly, u'=', Command::largerTiles},
    {commandOnly, u'-', Command::smallerTiles},
    {commandOnly, u',', Command::openSettings},
    {commandOnly, u'w', Command::close},
    {commandOption, u'c', Command::copyPlain},
    {commandOption, u'k', Command::toggleKeepOnTop},
    {commandOption, u'p', Command::togglePause},
    {commandControl, u's', Command::toggleSidebar},
    {commandShift, u'z', Command::redo},
    {commandShift, u'n', Command::newList},
    {commandShift, u'+', Command::largerTiles},
    {commandShift, u'=', Command::largerTiles},
};

std::optional<PanelDirection> direction(PanelKey::Kind kind) {
    switch (kind) {
    case PanelKey::Kind::up:
        return PanelDirection::up;
    case PanelKey::Kind::down:
        return PanelDirection::down;
    case PanelKey::Kind::left:
        return PanelDirection::left;
    case PanelKey::Kind::right:
        return PanelDirection::right;
    default:
        return std::nullopt;
    }
}

std::optional<PanelCommand> characterCommand(const QString& typed, Modifiers modifiers) {
    const QString text = typed.toLower();
    if (modifiers == commandOnly) {
        // The digit rule comes first: "⌘1" chooses, whatever other rows say.
        if (const auto number = parseDecimalInteger(text); number && *number >= 1 && *number <= 9) {
            return PanelCommand::chooseIndex(static_cast<int>(*number));
        }
    }
    if (text.size() != 1) {
        return std::nullopt;
    }
    for (const CharacterRow& row : characterRows) {
        if (row.modifiers == modifiers && text[0] == row.text) {
            return PanelCommand(row.command);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<PanelCommand> command(const PanelKey& key, Modifiers modifiers) {
    switch (key.kind()) {
    case PanelKey::Kind::character:
        return characterCommand(key.text(), modifiers);
    case PanelKey::Kind::returnKey:
        if (modifiers == none) {
            return PanelCommand(Command::choose);
        }
        if (modifiers == Modifiers::command) {
            return PanelCommand(Command::chooseAlternate);
        }
        if (modifiers == Modifiers::option) {
            return PanelCommand(Command::choosePlain);
        }
        return std::nullopt;
    case PanelKey::Kind::escape:
        return modifiers == none ? std::optional(PanelCommand(Command::close)) : std::nullopt;
    case PanelKey::Kind::space:
        return modifiers == none ? std::optional(PanelCommand(Command::quickLook)) : std::nullopt;
    case PanelKey::Kind::tab:
        return std::nullopt;
    case PanelKey::Kind::deleteBackward:
    case PanelKey::Kind::deleteForward:
        return modifiers == Modifiers::command ? std::optional(PanelCommand(Command::delete_))
                                               : std::nullopt;
    case PanelKey::Kind::up:
    case PanelKey::Kind::down:
    case PanelKey::Kind::left:
    case PanelKey::Kind::right:
        if (modifiers == none) {
            return PanelCommand::move(*direction(key.kind()));
        }
        if (modifiers == Modifiers::shift) {
            return PanelCommand::extend(*direction(key.kind()));
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace vellomira::PanelKeymap
