#include "Host/Linux/X11InputEventPoster.h"

#include "Host/Applications.h"
#include "Host/Linux/KeyCodeTable.h"
#include "Host/Linux/PostedEventLedger.h"
#include "Host/Linux/X11Connection.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <xcb/xtest.h>

namespace vellomira {

namespace {

struct ModifierKeys {
    std::uint64_t flag;
    quint8 left;
    quint8 right;
};

// ⌘ on Ctrl, ⌃ on Super, ⌥ on Alt, ⇧ on Shift (evdev-based key codes of both hands).
constexpr std::array<ModifierKeys, 4> modifierKeys = {{
    {InputEventFlags::command, 37, 105},
    {InputEventFlags::control, 133, 134},
    {InputEventFlags::alternate, 64, 108},
    {InputEventFlags::shift, 50, 62},
}};

bool isDown(const xcb_query_keymap_reply_t& keymap, quint8 keyCode) {
    return (keymap.keys[keyCode / 8] & (1u << (keyCode % 8))) != 0;
}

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

std::vector<X11InputEventPoster::ModifierChange>
X11InputEventPoster::setModifiers(std::uint64_t flags) {
    std::vector<ModifierChange> changes;
    xcb_connection_t* c = connection_->connection();
    xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
    if (keymap == nullptr) {
        return changes;
    }
    for (const ModifierKeys& modifier : modifierKeys) {
        const bool wanted = (flags & modifier.flag) != 0;
        const bool leftDown = isDown(*keymap, modifier.left);
        const bool rightDown = isDown(*keymap, modifier.right);
        if (wanted && !leftDown && !rightDown) {
            fake(XCB_KEY_PRESS, modifier.left);
            changes.push_back({modifier.left, true});
        }
        for (const quint8 key : {modifier.left, modifier.right}) {
            if (!wanted && isDown(*keymap, key)) {
                fake(XCB_KEY_RELEASE, key);
                changes.push_back({key, false});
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
    // Noted before the event exists, so a tap can never see it before its marker is known.
    if (ledger_) {
        ledger_->record(event);
    }
    if (event.type == InputEventType::keyDown) {
        pending_[*key] = setModifiers(event.flags);
        fake(XCB_KEY_PRESS, *key);
    } else {
        const auto it = pending_.find(*key);
        const std::vector<ModifierChange> changes =
            it != pending_.end() ? it->second : setModifiers(event.flags);
        if (it != pending_.end()) {
            pending_.erase(it);
        }
        fake(XCB_KEY_RELEASE, *key);
        undo(changes);
    }
    xcb_connection_t* c = connection_->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return true;
}

} // namespace vellomira
