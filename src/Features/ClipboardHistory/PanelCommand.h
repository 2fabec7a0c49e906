#pragma once

#include "Features/ClipboardHistory/PanelDirection.h"

namespace vellomira {

// What the history panel does for a key. `chooseIndex` carries the 1-based place in the
// visible grid, `move` and `extend` a direction; the other commands carry nothing.
class PanelCommand {
public:
    enum class Kind {
        chooseIndex,
        move,
        extend,
        choose,
        choosePlain,
        chooseAlternate,
        copy,
        copyPlain,
        cut,
        delete_,
        undo,
        redo,
        selectAll,
        focusSearch,
        quickLook,
        toggleFavorite,
        newList,
        open,
        revealInFinder,
        toggleSidebar,
        largerTiles,
        smallerTiles,
        toggleKeepOnTop,
        togglePause,
        openSettings,
        close,
    };

    // A command without payload; the payload kinds should be made with their factories.
    constexpr PanelCommand(Kind kind) : kind_(kind) {} // NOLINT(google-explicit-constructor)

    static constexpr PanelCommand chooseIndex(int index) {
        PanelCommand command(Kind::chooseIndex);
        command.index_ = index;
        return command;
    }
    static constexpr PanelCommand move(PanelDirection direction) {
        PanelCommand command(Kind::move);
        command.direction_ = direction;
        return command;
    }
    static constexpr PanelCommand extend(PanelDirection direction) {
        PanelCommand command(Kind::extend);
        command.direction_ = direction;
        return command;
    }

    constexpr Kind kind() const { return kind_; }
    // The number of `chooseIndex`; 0 for other kinds.
    constexpr int index() const { return index_; }
    // The direction of `move` and `extend`; `up` for other kinds.
    constexpr PanelDirection direction() const { return direction_; }

    // Payloads stay at their neutral values for kinds that carry none, so comparing every
    // field compares the case and its payload.
    friend constexpr bool operator==(const PanelCommand&, const PanelCommand&) = default;

private:
    Kind kind_;
    int index_ = 0;
    PanelDirection direction_ = PanelDirection::up;
};

} // namespace vellomira
