#include "Host/Linux/X11KeyboardLayout.h"

#include "Host/Linux/KeyCodeTable.h"
#include "Host/Linux/X11Connection.h"
#include "Host/Scheduler.h"

#include "Host/Linux/XcbXkb.h"
#include <cstdlib>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace vellomira {

namespace {

// What changes what a key types: the keymap itself, another keyboard, or the layout (group)
// in use. A modifier held or a lock key changes the state too, and nothing of what a key
// types with no modifier.
bool changesTheLayout(const xcb_generic_event_t& event) {
    switch (reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event).xkbType) {
    case XCB_XKB_NEW_KEYBOARD_NOTIFY:
    case XCB_XKB_MAP_NOTIFY:
        return true;
    case XCB_XKB_STATE_NOTIFY:
        return (reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event).changed &
                XCB_XKB_STATE_PART_GROUP_STATE) != 0;
    default:
        return false;
    }
}

} // namespace

X11KeyboardLayout::X11KeyboardLayout(std::shared_ptr<X11Connection> connection,
                                     std::shared_ptr<Scheduler> scheduler)
    : connection_(std::move(connection)), scheduler_(std::move(scheduler)) {
    if (!connection_) {
        return;
    }
    xcb_connection_t* c = connection_->connection();
    quint8 firstEvent = 0;
    if (xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                    &firstEvent, nullptr) == 0) {
        return;
    }
    xkbEvent_ = firstEvent;
    device_ = xkb_x11_get_core_keyboard_device_id(c);
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const quint16 whole = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    // Of the state, the group alone: every modifier pressed anywhere on the desktop would
    // otherwise wake the program.
    xcb_xkb_select_events_details_t details = {};
    details.affectState = XCB_XKB_STATE_PART_GROUP_STATE;
    details.stateDetails = XCB_XKB_STATE_PART_GROUP_STATE;
    xcb_xkb_select_events_aux(c, XCB_XKB_ID_USE_CORE_KBD, whole | XCB_XKB_EVENT_TYPE_STATE_NOTIFY,
                              0, whole, 0xff, 0xff, &details);
    xcb_flush(c);
    listener_ = connection_->addListener([this](const xcb_generic_event_t& event) {
        if ((event.response_type & 0x7f) == xkbEvent_ && changesTheLayout(event)) {
            changed();
        }
    });
}

void X11KeyboardLayout::changed() {
    stale_ = true;
    // Told once the display's other announcements of the same change have come in, and never
    // from inside a lookup, which reads the waiting events itself.
    if (announcing_ || !scheduler_) {
        return;
    }
    announcing_ = true;
    scheduler_->post([this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired()) {
            announcing_ = false;
            announceChange();
        }
    });
}

X11KeyboardLayout::~X11KeyboardLayout() {
    if (connection_) {
        connection_->removeListener(listener_);
    }
    release();
    xkb_context_unref(context_);
}

void X11KeyboardLayout::release() {
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    state_ = nullptr;
    keymap_ = nullptr;
}

bool X11KeyboardLayout::load() {
    // Events that announce a change may still be waiting on the socket.
    connection_->dispatchEvents();
    if (!stale_ && keymap_ != nullptr) {
        return true;
    }
    release();
    xcb_connection_t* c = connection_->connection();
    keymap_ = xkb_x11_keymap_new_from_device(context_, c, device_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap_ == nullptr) {
        return false;
    }
    state_ = xkb_x11_state_new_from_device(keymap_, c, device_);
    stale_ = state_ == nullptr;
    return state_ != nullptr;
}

std::optional<QString> X11KeyboardLayout::character(quint16 keyCode) {
    const std::optional<quint8> x11Code = KeyCodeTable::x11KeyCode(keyCode);
    if (!connection_ || context_ == nullptr || !x11Code || !load()) {
        return std::nullopt;
    }
    // The current group (layout) alone, with no modifier and no lock key held.
    const xkb_layout_index_t group = xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE);
    xkb_state* plain = xkb_state_new(keymap_);
    xkb_state_update_mask(plain, 0, 0, 0, 0, 0, group);
    char text[16] = {};
    const int length = xkb_state_key_get_utf8(plain, *x11Code, text, sizeof text);
    xkb_state_unref(plain);
    if (length <= 0 || length >= static_cast<int>(sizeof text)) {
        return std::nullopt;
    }
    return QString::fromUtf8(text, length);
}

} // namespace vellomira
