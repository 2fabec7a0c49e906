#include "Host/Linux/X11HotKeys.h"

#include "Host/Linux/KeyCodeTable.h"
#include "Host/Linux/X11Connection.h"

#include "Host/Linux/XcbXkb.h"
#include <cstdlib>
#include <xcb/xcb.h>

namespace vellomira {

namespace {

// Evdev-based X11 key codes of the keys whose modifier bits vary between displays.
constexpr quint8 altLeft = 64;
constexpr quint8 superLeft = 133;
constexpr quint8 numLock = 77;
constexpr quint8 scrollLock = 78;

constexpr quint8 badAccess = 10;

} // namespace

X11HotKeys::X11HotKeys(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)) {
    if (!connection_) {
        return;
    }
    xcb_connection_t* c = connection_->connection();
    // Holding a hot key down must not look like a stream of presses and releases.
    std::free(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr));
    std::free(xcb_xkb_per_client_flags_reply(
        c,
        xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD,
                                 XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                 XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
        nullptr));
    readModifierMap();
    listener_ =
        connection_->addListener([this](const xcb_generic_event_t& event) { handle(event); });
}

X11HotKeys::~X11HotKeys() {
    if (!connection_) {
        return;
    }
    connection_->removeListener(listener_);
    const std::vector<quint16> variants = lockVariants();
    for (const auto& [handle, grab] : grabs_) {
        ungrab(grab.keyCode, grab.modifiers, variants);
    }
    xcb_flush(connection_->connection());
}

void X11HotKeys::readModifierMap() {
    xcb_connection_t* c = connection_->connection();
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    if (reply == nullptr) {
        return;
    }
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const quint8 code = codes[modifier * perModifier + i];
            const auto bit = static_cast<quint16>(1u << modifier);
            // Shift, Lock and Control have fixed bits; the others depend on the display.
            if (modifier < 3) {
                continue;
            }
            if (code == altLeft) {
                altMask_ = bit;
            } else if (code == superLeft) {
                superMask_ = bit;
            } else if (code == numLock) {
                numLockMask_ = bit;
            } else if (code == scrollLock) {
                scrollLockMask_ = bit;
            }
        }
    }
    std::free(reply);
}

std::vector<quint16> X11HotKeys::lockVariants() const {
    std::vector<quint16> variants{0};
    for (const quint16 lock :
         {static_cast<quint16>(XCB_MOD_MASK_LOCK), numLockMask_, scrollLockMask_}) {
        if (lock == 0) {
            continue;
        }
        const size_t count = variants.size();
        for (size_t i = 0; i < count; ++i) {
            variants.push_back(static_cast<quint16>(variants[i] | lock));
        }
    }
    return variants;
}

void X11HotKeys::ungrab(quint8 keyCode, quint16 modifiers, const std::vector<quint16>& variants) {
    for (const quint16 variant : variants) {
        xcb_ungrab_key(connection_->connection(), keyCode, connection_->root(),
                       static_cast<quint16>(modifiers | variant));
    }
}

HotKeys::Registration X11HotKeys::registerHotKey(quint16 keyCode, quint32 macModifiers,
                                                 std::function<void()> onPressed,
                                                 std::function<void()> onReleased) {
    const std::optional<quint8> x11Code = KeyCodeTable::x11KeyCode(keyCode);
    if (!connection_ || !x11Code) {
        return {Status::unavailable, 0};
    }
    quint16 modifiers = 0;
    if ((macModifiers & KeyCodeTable::command) != 0) {
        modifiers |= XCB_MOD_MASK_CONTROL;
    }
    if ((macModifiers & KeyCodeTable::shift) != 0) {
        modifiers |= XCB_MOD_MASK_SHIFT;
    }
    if ((macModifiers & KeyCodeTable::option) != 0) {
        if (altMask_ == 0) {
            return {Status::unavailable, 0};
        }
        modifiers |= altMask_;
    }
    if ((macModifiers & KeyCodeTable::control) != 0) {
        if (superMask_ == 0) {
            return {Status::unavailable, 0};
        }
        modifiers |= superMask_;
    }

    // X11 lets a client grab what it already holds; the program's own registrations are as
    // exclusive as anyone else's, and dropping one must not drop the other's grab.
    for (const auto& [handle, grab] : grabs_) {
        if (grab.keyCode == *x11Code && grab.modifiers == modifiers) {
            return {Status::occupied, 0};
        }
    }
    xcb_connection_t* c = connection_->connection();
    const std::vector<quint16> variants = lockVariants();
    std::vector<xcb_void_cookie_t> cookies;
    for (const quint16 variant : variants) {
        cookies.push_back(xcb_grab_key_checked(c, 1, connection_->root(),
                                               static_cast<quint16>(modifiers | variant), *x11Code,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    Status status = Status::registered;
    for (const xcb_void_cookie_t& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            if (status == Status::registered) {
                status = error->error_code == badAccess ? Status::occupied : Status::unavailable;
            }
            std::free(error);
        }
    }
    if (status != Status::registered) {
        // Ungrabbing variants this client never got is harmless: X11 ignores them.
        ungrab(*x11Code, modifiers, variants);
        xcb_flush(c);
        return {status, 0};
    }
    if (suspended_) {
        // Grabbed only to learn whether it is free; resuming takes it for good.
        ungrab(*x11Code, modifiers, variants);
        roundTrip();
    }
    const Handle handle = next_++;
    grabs_[handle] = Grab{*x11Code, modifiers, std::move(onPressed), std::move(onReleased), false};
    return {Status::registered, handle};
}

void X11HotKeys::grabAgain(const Grab& grab, const std::vector<quint16>& variants) {
    // Unchecked: a combination another client took meanwhile is simply not ours any more.
    for (const quint16 variant : variants) {
        xcb_grab_key(connection_->connection(), 1, connection_->root(),
                     static_cast<quint16>(grab.modifiers | variant), grab.keyCode,
                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
}

void X11HotKeys::setSuspended(bool suspended) {
    if (!connection_ || suspended == suspended_) {
        return;
    }
    suspended_ = suspended;
    const std::vector<quint16> variants = lockVariants();
    for (auto& [handle, grab] : grabs_) {
        if (suspended) {
            ungrab(grab.keyCode, grab.modifiers, variants);
            grab.isDown = false;
        } else {
            grabAgain(grab, variants);
        }
    }
    roundTrip();
}

void X11HotKeys::roundTrip() {
    // The next key the user presses already finds the grabs gone, or back.
    xcb_connection_t* c = connection_->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void X11HotKeys::unregisterHotKey(Handle handle) {
    const auto it = grabs_.find(handle);
    if (it == grabs_.end()) {
        return;
    }
    if (!suspended_) {
        ungrab(it->second.keyCode, it->second.modifiers, lockVariants());
        xcb_flush(connection_->connection());
    }
    grabs_.erase(it);
}

void X11HotKeys::handle(const xcb_generic_event_t& event) {
    const quint8 type = event.response_type & 0x7f;
    if (suspended_ || (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)) {
        return;
    }
    const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
    const quint16 relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | altMask_ | superMask_;
    const quint16 state = key.state & relevant;
    for (auto& [handle, grab] : grabs_) {
        if (grab.keyCode != key.detail) {
            continue;
        }
        if (type == XCB_KEY_PRESS && state == grab.modifiers) {
            if (grab.isDown) {
                return;
            }
            grab.isDown = true;
            if (grab.onPressed) {
                const auto callback = grab.onPressed;
                callback();
            }
            return;
        }
        // The modifiers may be let go before the key: a release ends the press it belongs to.
        if (type == XCB_KEY_RELEASE && grab.isDown) {
            grab.isDown = false;
            if (grab.onReleased) {
                const auto callback = grab.onReleased;
                callback();
            }
            return;
        }
    }
}

} // namespace vellomira
