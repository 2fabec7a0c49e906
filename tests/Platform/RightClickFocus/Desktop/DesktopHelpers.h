#pragma once

#include <QtGlobal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <xcb/xcb.h>

namespace vellomira::test {

// Seconds on CLOCK_MONOTONIC, which every process of the machine shares.
inline double monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

inline xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<quint16>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A window property of one 32-bit value; nothing when it is missing.
inline std::optional<quint32> cardinal(xcb_connection_t* c, xcb_window_t window,
                                       xcb_atom_t property, xcb_atom_t type) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1), nullptr);
    std::optional<quint32> value;
    if (reply != nullptr && xcb_get_property_value_length(reply) == 4) {
        value = *static_cast<quint32*>(xcb_get_property_value(reply));
    }
    std::free(reply);
    return value;
}

} // namespace vellomira::test
