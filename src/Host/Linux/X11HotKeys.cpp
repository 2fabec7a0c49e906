#include "Host/Linux/X11HotKeys.h"

#include "Host/Linux/KeyCodeTable.h"
#include "Host/Linux/X11Connection.h"
#include "Host/Linux/X11ModifierMap.h"

#include "Host/Linux/XcbXkb.h"
#include <array>
#include <cstdlib>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace vellomira {

namespace {

constexpr quint8 badAccess = 10;

constexpr std::array<xcb_keysym_t, 2> altSymbols = {XKB_KEY_Alt_L, XKB_KEY_Alt_R};
constexpr std::array<xcb_keysym_t, 2> superSymbols = {XKB_KEY_Super_L, XKB_KEY_Super_R};
constexpr std::array<xcb_keysym_t, 1> numLockSymbols = {XKB_KEY_Num_Lock};
constexpr std::array<xcb_keysym_t, 1> scrollLockSymbols = {XKB_KEY_Scroll_Lock};

// What moves modifiers to other keys or bits: a new keymap (setxkbmap), a change of its
// symbols or of its modifier map (xmodmap), announced by the keyboard extension and, to every
// client, by the core protocol.
bool changesTheModifiers(const xcb_generic_event_t& event, quint8 xkbEvent) {
    const quint8 type = event.response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        return reinterpret_cast<const xcb_mapping_notify_event_t&>(event).request !=
               XCB_MAPPING_POINTER;
    }
    if (xkbEvent == 0 || type != xkbEvent) {
        return false;
    }
    const quint8 xkbType = reinterpret_cast<const xcb_xkb_map_notify_event_t&>(event).xkbType;
    return xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY;
}

} // namespace

X11HotKeys::X11HotKeys(std::shared_ptr<X11Connection> connection)
    : connection_(std::move(connection)) {
    if (!connection_) {
        return;
    }
    xcb_connection_t* c = connection_->connection();
    xcb_xkb_use_extension_reply_t* xkb =
        xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr);
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xkb_id);
    if (xkb != nullptr && xkb->supported != 0 && extension != nullptr && extension->present != 0) {
        xkbEvent_ = extension->first_event;
        // Selected for all their details; the selections of other hosts on this connection
        // (the state events of the keyboard layout) are left as they are.
        const quint16 events =
            XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        const xcb_xkb_select_events_details_t details = {};
        xcb_xkb_select_events_aux(c, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, 0xff, 0xff,
                                  &details);
    }
    std::free(xkb);
    // Holding a hot key down must not look like a stream of presses and releases.
    std::free(xcb_xkb_per_client_flags_reply(
        c,
        xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD,
                                 XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                 XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
        nullptr));
    masks_ = readMasks();
    listener_ = connection_->addListener([this](const xcb_generic_event_t& event) {
        if (changesTheModifiers(event, xkbEvent_)) {
            keymapChanged();
        } else {
            handle(event);
        }
    });
}

X11HotKeys::~X11HotKeys() {
    if (!connection_) {
        return;
    }
    connection_->removeListener(listener_);
    if (!suspended_) {
        const std::vector<quint16> variants = lockVariants();
        for (const auto& [handle, grab] : grabs_) {
            ungrab(grab, variants);
        }
    }
    xcb_flush(connection_->connection());
}

X11HotKeys::Masks X11HotKeys::readMasks() const {
    const std::optional<X11ModifierMap> map = X11ModifierMap::read(connection_->connection());
    if (!map) {
        return masks_;
    }
    return {map->mask(altSymbols), map->mask(superSymbols), map->mask(numLockSymbols),
            map->mask(scrollLockSymbols)};
}

void X11HotKeys::keymapChanged() {
    // A change is announced several times (setxkbmap sends a new keyboard and maps); the grabs
    // are made again only when the bits moved.
    const Masks masks = readMasks();
    if (masks == masks_) {
        return;
    }
    if (!suspended_) {
        const std::vector<quint16> variants = lockVariants();
        for (const auto& [handle, grab] : grabs_) {
            ungrab(grab, variants);
        }
    }
    masks_ = masks;
    const std::vector<quint16> variants = lockVariants();
    for (auto& [handle, grab] : grabs_) {
        grab.modifiers = x11Modifiers(grab.macModifiers);
        if (!suspended_) {
            grabAgain(grab, variants);
        }
    }
    roundTrip();
}

std::vector<quint16> X11HotKeys::lockVariants() const {
    std::vector<quint16> variants{0};
    for (const quint16 lock :
         {static_cast<quint16>(XCB_MOD_MASK_LOCK), masks_.numLock, masks_.scrollLock}) {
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

void X11HotKeys::ungrab(const Grab& grab, const std::vector<quint16>& variants) {
    if (grab.modifiers) {
        ungrab(grab.keyCode, *grab.modifiers, variants);
    }
}

void X11HotKeys::ungrab(quint8 keyCode, quint16 modifiers, const std::vector<quint16>& variants) {
    for (const quint16 variant : variants) {
        xcb_ungrab_key(connection_->connection(), keyCode, connection_->root(),
                       static_cast<quint16>(modifiers | variant));
    }
}

std::optional<quint16> X11HotKeys::x11Modifiers(quint32 macModifiers) const {
    quint16 modifiers = 0;
    if ((macModifiers & KeyCodeTable::command) != 0) {
        modifiers |= XCB_MOD_MASK_CONTROL;
    }
    if ((macModifiers & KeyCodeTable::shift) != 0) {
        modifiers |= XCB_MOD_MASK_SHIFT;
    }
    if ((macModifiers & KeyCodeTable::option) != 0) {
        if (masks_.alt == 0) {
            return std::nullopt;
        }
        modifiers |= masks_.alt;
    }
    if ((macModifiers & KeyCodeTable::control) != 0) {
        if (masks_.super == 0) {
            return std::nullopt;
        }
        modifiers |= masks_.super;
    }
    return modifiers;
}

HotKeys::Registration X11HotKeys::registerHotKey(quint16 keyCode, quint32 macModifiers,
                                                 std::function<void()> onPressed,
                                                 std::function<void()> onReleased) {
    const std::optional<quint8> x11Code = KeyCodeTable::x11KeyCode(keyCode);
    if (!connection_ || !x11Code) {
        return {Status::unavailable, 0};
    }
    const std::optional<quint16> x11 = x11Modifiers(macModifiers);
    if (!x11) {
        return {Status::unavailable, 0};
    }
    const quint16 modifiers = *x11;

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
    grabs_[handle] =
        Grab{*x11Code, macModifiers, modifiers, std::move(onPressed), std::move(onReleased), false};
    return {Status::registered, handle};
}

void X11HotKeys::grabAgain(const Grab& grab, const std::vector<quint16>& variants) {
    // Unchecked: a combination another client took meanwhile is simply not ours any more.
    if (!grab.modifiers) {
        return;
    }
    for (const quint16 variant : variants) {
        xcb_grab_key(connection_->connection(), 1, connection_->root(),
                     static_cast<quint16>(*grab.modifiers | variant), grab.keyCode,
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
            ungrab(grab, variants);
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
        ungrab(it->second, lockVariants());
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
    const quint16 relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | masks_.alt | masks_.super;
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
