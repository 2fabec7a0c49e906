// Types one key into the focused window and tells how long it took a window to show it: the
// milliseconds from the key sent to the first change of the lower half of the window (where a
// history's list or grid is, below its search field), read back from the display, and to its
// last change, after which it rested for a second (a program that first shows its search field
// and filters later changes twice). The same measure for any program, ours or a peer, as a
// person sees it. With --copy, the same from another program's copy of a text instead of a key:
// the probe takes the clipboard itself and answers whoever reads it.
// Usage: first_change_probe <window id> <character>
//        first_change_probe <window id> --copy <text>
// Prints "<first> <last>" in milliseconds; fails when nothing changed within 20 s.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace {

using Clock = std::chrono::steady_clock;

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};

std::vector<uint8_t> grab(xcb_connection_t* c, xcb_window_t window, int16_t y, uint16_t width,
                          uint16_t height) {
    const std::unique_ptr<xcb_get_image_reply_t, FreeDeleter> reply(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, y, width, height, ~0U), nullptr));
    if (!reply) {
        return {};
    }
    const uint8_t* data = xcb_get_image_data(reply.get());
    return {data, data + xcb_get_image_data_length(reply.get())};
}

// The key code that types `character` without a modifier, or 0.
xcb_keycode_t keyCodeOf(xcb_connection_t* c, char character) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, FreeDeleter> mapping(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count),
                                       nullptr));
    if (!mapping) {
        return 0;
    }
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    for (int code = 0; code < count; ++code) {
        // Printable ASCII characters are their own key symbols.
        if (symbols[code * mapping->keysyms_per_keycode] == static_cast<xcb_keysym_t>(character)) {
            return static_cast<xcb_keycode_t>(setup->min_keycode + code);
        }
    }
    return 0;
}

xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Another program's copy of a text: it owns the clipboard from take() on and answers reads of
// its targets and its text whenever serve() is called.
class CopiedText {
public:
    CopiedText(xcb_connection_t* c, const char* text)
        : c_(c), text_(text), clipboard_(atomNamed(c, "CLIPBOARD")),
          targets_(atomNamed(c, "TARGETS")), utf8_(atomNamed(c, "UTF8_STRING")) {
        window_ = xcb_generate_id(c);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_,
                          xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        // A claim is dated by the display, as owners date theirs: a property changed is.
        xcb_change_property(c, XCB_PROP_MODE_APPEND, window_, utf8_, utf8_, 8, 0, nullptr);
        xcb_flush(c);
        while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
            const bool dated = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            if (dated) {
                time_ = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
            }
            std::free(event);
            if (dated) {
                break;
            }
        }
    }
    void take() {
        xcb_set_selection_owner(c_, window_, clipboard_, time_);
        xcb_flush(c_);
    }
    void serve() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
            }
            std::free(event);
        }
    }

private:
    void answer(const xcb_selection_request_event_t& request) {
        xcb_selection_notify_event_t reply{};
        reply.response_type = XCB_SELECTION_NOTIFY;
        reply.time = request.time;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.property = request.property != XCB_ATOM_NONE ? request.property : request.target;
        if (request.target == targets_) {
            const xcb_atom_t offered[] = {targets_, utf8_};
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, reply.property,
                                XCB_ATOM_ATOM, 32, 2, offered);
        } else if (request.target == utf8_) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, reply.property, utf8_,
                                8, static_cast<uint32_t>(std::strlen(text_)), text_);
        } else {
            reply.property = XCB_ATOM_NONE;
        }
        xcb_send_event(c_, 0, request.requestor, 0, reinterpret_cast<const char*>(&reply));
        xcb_flush(c_);
    }

    xcb_connection_t* c_;
    const char* text_;
    xcb_atom_t clipboard_;
    xcb_atom_t targets_;
    xcb_atom_t utf8_;
    xcb_window_t window_ = XCB_NONE;
    xcb_timestamp_t time_ = XCB_CURRENT_TIME;
};

} // namespace

int main(int argc, char** argv) {
    const bool copying = argc == 4 && std::strcmp(argv[2], "--copy") == 0;
    if (!copying && (argc != 3 || std::strlen(argv[2]) != 1)) {
        std::fprintf(stderr, "usage: %s <window id> <character> | --copy <text>\n", argv[0]);
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    const std::unique_ptr<xcb_get_geometry_reply_t, FreeDeleter> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    const xcb_keycode_t key = copying ? 0 : keyCodeOf(c, argv[2][0]);
    if (!geometry || (key == 0 && !copying)) {
        std::fprintf(stderr, "no such window, or no key for %s\n", argv[2]);
        return 1;
    }
    std::optional<CopiedText> copy;
    if (copying) {
        copy.emplace(c, argv[3]);
    }
    const auto y = static_cast<int16_t>(geometry->height / 2);
    const uint16_t width = geometry->width;
    const auto height = static_cast<uint16_t>(geometry->height - y);

    // What is shown once nothing moves any more (a caret in the lower half would never rest:
    // after ten seconds the last picture is taken as it is).
    std::vector<uint8_t> before = grab(c, window, y, width, height);
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::vector<uint8_t> now = grab(c, window, y, width, height);
        const bool still = now == before;
        before = std::move(now);
        if (still) {
            break;
        }
    }
    if (before.empty()) {
        std::fprintf(stderr, "the window cannot be read\n");
        return 1;
    }

    const Clock::time_point sent = Clock::now();
    if (copy) {
        copy->take();
    } else {
        xcb_test_fake_input(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
    }
    std::optional<Clock::time_point> first;
    Clock::time_point last;
    while (Clock::now() - sent < std::chrono::seconds(20) &&
           (!first || Clock::now() - last < std::chrono::seconds(1))) {
        if (copy) {
            copy->serve();
        }
        std::vector<uint8_t> now = grab(c, window, y, width, height);
        if (!now.empty() && now != before) {
            last = Clock::now();
            first = first.value_or(last);
            before = std::move(now);
        }
        // Leaves the display free to draw between two reads.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    xcb_disconnect(c);
    if (!first) {
        std::fprintf(stderr, "the window did not change\n");
        return 1;
    }
    const auto since = [sent](Clock::time_point at) {
        return std::chrono::duration<double, std::milli>(at - sent).count();
    };
    std::printf("%.1f %.1f\n", since(*first), since(last));
    return 0;
}
