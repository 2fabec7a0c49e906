#include "Host/Linux/X11InputEventPoster.h"

#include "Host/Applications.h"
#include "Host/Linux/KeyCodeTable.h"
#include "Host/Linux/PostedEventLedger.h"
#include "Host/Linux/X11Connection.h"
#include "Host/Linux/X11ModifierMap.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace vellomira {

namespace {

constexpr int rowCount = X11ModifierMap::rowCount;

// What a modifier flag is on the desktop: ⌘ the Ctrl key, ⌃ the Super key, ⌥ Alt, ⇧ Shift. Each
// is the row of the modifier map whose keys give one of these symbols (Alt and Super sit on
// whichever Mod row the keymap gives them), and one of those keys is pressed for it.
struct ModifierSymbols {
    std::uint64_t flag;
    std::array<xcb_keysym_t, 2> symbols;
};
constexpr std::array<ModifierSymbols, 4> modifierSymbols = {{
    {InputEventFlags::command, {XKB_KEY_Control_L, XKB_KEY_Control_R}},
    {InputEventFlags::control, {XKB_KEY_Super_L, XKB_KEY_Super_R}},
    {InputEventFlags::alternate, {XKB_KEY_Alt_L, XKB_KEY_Alt_R}},
    {InputEventFlags::shift, {XKB_KEY_Shift_L, XKB_KEY_Shift_R}},
}};

// A key with one of these on it toggles a state on every press: the poster never presses or
// releases one, so it never turns a lock on or off.
bool isLock(xcb_keysym_t symbol) {
    switch (symbol) {
    case XKB_KEY_Caps_Lock:
    case XKB_KEY_Shift_Lock:
    case XKB_KEY_Num_Lock:
    case XKB_KEY_Scroll_Lock:
    case XKB_KEY_ISO_Lock:
    case XKB_KEY_ISO_Level3_Lock:
    case XKB_KEY_ISO_Level5_Lock:
    case XKB_KEY_ISO_Group_Lock:
    case XKB_KEY_ISO_Next_Group_Lock:
    case XKB_KEY_ISO_Prev_Group_Lock:
    case XKB_KEY_ISO_First_Group_Lock:
    case XKB_KEY_ISO_Last_Group_Lock:
        return true;
    default:
        return false;
    }
}

bool isDown(const xcb_query_keymap_reply_t& keymap, quint8 keyCode) {
    return (keymap.keys[keyCode / 8] & (1u << (keyCode % 8))) != 0;
}

// The display's modifier keys as they are at this moment: options such as ctrl:swapcaps or
// altwin:swap_alt_win move Ctrl, Alt and Super to other keys, and a layout switch may move
// them again, so they are read afresh for every key posted.
struct ModifierKeys {
    // Per row of the modifier map, the keys that give it, locks left out.
    std::array<std::vector<quint8>, rowCount> carriers;
    // Per modifier flag (in the order of modifierSymbols), its row and the key pressed for it.
    std::array<std::optional<std::pair<int, quint8>>, modifierSymbols.size()> flagKeys;

    static std::optional<ModifierKeys> read(xcb_connection_t* c) {
        const std::optional<X11ModifierMap> map = X11ModifierMap::read(c);
        if (!map) {
            return std::nullopt;
        }
        ModifierKeys result;
        for (int row = 0; row < rowCount; ++row) {
            for (const X11ModifierMap::Key& key : map->row(row)) {
                if (row != X11ModifierMap::lockRow && !isLock(key.symbol)) {
                    result.carriers[row].push_back(key.code);
                }
            }
        }
        for (std::size_t flag = 0; flag < modifierSymbols.size(); ++flag) {
            result.flagKeys[flag] = map->keyGiving(modifierSymbols[flag].symbols);
        }
        return result;
    }
};

} // namespace

X11InputEventPoster::X11InputEventPoster(std::shared_ptr<X11Connection> connection,
                                         std::shared_ptr<Applications> applications,
                                         std::shared_ptr<PostedEventLedger> ledger)
    : connection_(std::move(connection)), applications_(std::move(applications)),
      ledger_(std::move(ledger)) {}

void X11InputEventPoster::fake(quint8 type, quint8 keyCode) {
    xcb_test_fake_input(connection_->connection(), type, keyCode, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                        0);
}

std::optional<std::vector<X11InputEventPoster::ModifierChange>>
X11InputEventPoster::setModifiers(std::uint64_t flags) {
    xcb_connection_t* c = connection_->connection();
    const auto keymapCookie = xcb_query_keymap(c);
    const std::optional<ModifierKeys> keys = ModifierKeys::read(c);
    xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(c, keymapCookie, nullptr);
    if (!keys || keymap == nullptr) {
        std::free(keymap);
        return std::nullopt;
    }
    // The rows the event's modifiers are on, and the key that gives each.
    std::array<std::optional<quint8>, rowCount> wanted;
    for (std::size_t flag = 0; flag < modifierSymbols.size(); ++flag) {
        if ((flags & modifierSymbols[flag].flag) == 0) {
            continue;
        }
        // A modifier no key gives cannot be posted: the key alone would type something else.
        if (!keys->flagKeys[flag]) {
            std::free(keymap);
            return std::nullopt;
        }
        wanted[keys->flagKeys[flag]->first] = keys->flagKeys[flag]->second;
    }
    std::vector<ModifierChange> changes;
    for (int row = 0; row < rowCount; ++row) {
        const std::vector<quint8>& carriers = keys->carriers[row];
        const bool held = std::any_of(carriers.begin(), carriers.end(),
                                      [&](quint8 key) { return isDown(*keymap, key); });
        if (wanted[row] && !held) {
            fake(XCB_KEY_PRESS, *wanted[row]);
            changes.push_back({*wanted[row], true});
        } else if (!wanted[row]) {
            // What the user holds (AltGr among them) is let go, so the event carries exactly
            // its own modifiers.
            for (const quint8 key : carriers) {
                const bool released = std::any_of(changes.begin(), changes.end(), [&](auto& made) {
                    return made.keyCode == key && !made.pressed;
                });
                if (isDown(*keymap, key) && !released) {
                    fake(XCB_KEY_RELEASE, key);
                    changes.push_back({key, false});
                }
            }
        }
    }
    std::free(keymap);
    return changes;
}

void X11InputEventPoster::undo(const std::vector<ModifierChange>& changes) {
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
        fake(it->pressed ? XCB_KEY_RELEASE : XCB_KEY_PRESS, it->keyCode);
    }
}

namespace {

struct MouseAction {
    // 0 for a move or drag.
    quint8 button = 0;
    bool press = false;
};

std::optional<MouseAction> mouseAction(InputEventType type) {
    switch (type) {
    case InputEventType::leftMouseDown:
        return MouseAction{1, true};
    case InputEventType::leftMouseUp:
        return MouseAction{1, false};
    case InputEventType::rightMouseDown:
        return MouseAction{3, true};
    case InputEventType::rightMouseUp:
        return MouseAction{3, false};
    case InputEventType::otherMouseDown:
        return MouseAction{2, true};
    case InputEventType::otherMouseUp:
        return MouseAction{2, false};
    case InputEventType::mouseMoved:
    case InputEventType::leftMouseDragged:
    case InputEventType::rightMouseDragged:
    case InputEventType::otherMouseDragged:
        return MouseAction{};
    default:
        return std::nullopt;
    }
}

} // namespace

bool X11InputEventPoster::postMouse(const InputEvent& event) {
    const std::optional<MouseAction> action = mouseAction(event.type);
    if (!action) {
        return false;
    }
    const auto [x, y] = connection_->fromDesktop(event.location);
    if (x < 0 || y < 0 || x > 0x7fff || y > 0x7fff) {
        return false;
    }
    const auto pressed = std::find(pressedButtons_.begin(), pressedButtons_.end(), action->button);
    // The release of a button this poster pressed always goes out, wherever the pointer went:
    // a button left down would drag in whatever window is under it now.
    const bool endsPress =
        action->button != 0 && !action->press && pressed != pressedButtons_.end();
    if (event.targetProcessID != 0 && !endsPress) {
        const std::optional<quint32> top = connection_->topLevelAt(x, y);
        const std::optional<quint32> client = top ? connection_->clientWindow(*top) : std::nullopt;
        if (!client || connection_->windowProcess(*client) != event.targetProcessID) {
            return false;
        }
    }
    // Noted before the event exists, so a tap can never see it before its marker is known.
    if (ledger_) {
        ledger_->record(event);
    }
    xcb_connection_t* c = connection_->connection();
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, connection_->root(),
                        static_cast<qint16>(x), static_cast<qint16>(y), 0);
    if (action->button != 0) {
        xcb_test_fake_input(c, action->press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE,
                            action->button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        if (action->press) {
            pressedButtons_.push_back(action->button);
        } else if (pressed != pressedButtons_.end()) {
            pressedButtons_.erase(pressed);
        }
    }
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return true;
}

bool X11InputEventPoster::post(const InputEvent& event) {
    if (!connection_) {
        return false;
    }
    if (event.type != InputEventType::keyDown && event.type != InputEventType::keyUp) {
        return postMouse(event);
    }
    const std::optional<quint8> key =
        event.keyCode >= 0 && event.keyCode <= 0xffff
            ? KeyCodeTable::x11KeyCode(static_cast<quint16>(event.keyCode))
            : std::nullopt;
    if (!key) {
        return false;
    }
    // The key-up of a key this poster pressed always goes out, wherever the focus went in
    // between: a key left down would repeat into whatever window has the focus now.
    const bool endsPress = event.type == InputEventType::keyUp && pending_.contains(*key);
    if (event.targetProcessID != 0 && !endsPress) {
        const auto front = applications_ ? applications_->frontmost() : std::nullopt;
        if (!front || front->processID != event.targetProcessID) {
            return false;
        }
    }
    // The key-up of a key this poster pressed undoes what its key-down did to the modifiers.
    std::optional<std::vector<ModifierChange>> changes =
        endsPress ? std::vector<ModifierChange>() : setModifiers(event.flags);
    if (!changes) {
        return false;
    }
    // Noted before the event exists, so a tap can never see it before its marker is known.
    if (ledger_) {
        ledger_->record(event);
    }
    if (event.type == InputEventType::keyDown) {
        pending_[*key] = std::move(*changes);
        fake(XCB_KEY_PRESS, *key);
    } else {
        const auto it = pending_.find(*key);
        if (it != pending_.end()) {
            changes = std::move(it->second);
            pending_.erase(it);
        }
        fake(XCB_KEY_RELEASE, *key);
        undo(*changes);
    }
    xcb_connection_t* c = connection_->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return true;
}

} // namespace vellomira
