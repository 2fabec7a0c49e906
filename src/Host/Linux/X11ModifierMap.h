#pragma once

#include <QtGlobal>
#include <array>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

namespace vellomira {

// The display's modifier map with the symbols of its keys, as it is at the moment it is read.
// Options such as ctrl:swapcaps, altwin:swap_alt_win or altwin:meta_win, another layout or
// xmodmap move Ctrl, Alt, Super and the lock keys to other keys and other state bits, so a
// modifier is found by the symbol its keys give, never by a fixed key.
class X11ModifierMap {
public:
    // A row per bit of a key event's state: Shift, Lock, Control, Mod1 to Mod5.
    static constexpr int rowCount = 8;
    static constexpr int lockRow = 1;

    struct Key {
        quint8 code = 0;
        // The key's own symbol: the first of its first group.
        xcb_keysym_t symbol = XCB_NO_SYMBOL;
    };

    // Nothing when the display does not answer.
    static std::optional<X11ModifierMap> read(xcb_connection_t* connection);

    // The keys that give a row's bit.
    const std::vector<Key>& row(int row) const { return rows_[row]; }

    // The row and the key whose own symbol is the first of `symbols` that some key gives (the
    // left-hand key before the right-hand one, as a user presses them). The Lock row is never
    // searched: its bit is Caps Lock's whatever key gives it.
    std::optional<std::pair<int, quint8>> keyGiving(std::span<const xcb_keysym_t> symbols) const;

    // The state bit of the modifier that `symbols` name: the row of the key whose own symbol
    // one of them is, else the row of a key that gives one on another level (the keymap binds
    // Super to a bit through such a key when the Win keys give Meta or Hyper instead). 0 when
    // no key in the map gives any.
    quint16 mask(std::span<const xcb_keysym_t> symbols) const;

private:
    std::array<std::vector<Key>, rowCount> rows_;
    // Every symbol of every key in the map, all groups and levels.
    std::map<quint8, std::vector<xcb_keysym_t>> symbols_;
};

} // namespace vellomira
