// Types one key into the focused window and tells how long it took a window to show it: the
// milliseconds from the key sent to the first change of the lower half of the window (where a
// history's list or grid is, below its search field), read back from the display, and to its
// last change, after which it rested for a second (a program that first shows its search field
// and filters later changes twice). The same measure for any program, ours or a peer, as a
// person sees it.
// Usage: first_change_probe <window id> <character>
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

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strlen(argv[2]) != 1) {
        std::fprintf(stderr, "usage: %s <window id> <character>\n", argv[0]);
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
    const xcb_keycode_t key = keyCodeOf(c, argv[2][0]);
    if (!geometry || key == 0) {
        std::fprintf(stderr, "no such window, or no key for %s\n", argv[2]);
        return 1;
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
    xcb_test_fake_input(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
    std::optional<Clock::time_point> first;
    Clock::time_point last;
    while (Clock::now() - sent < std::chrono::seconds(20) &&
           (!first || Clock::now() - last < std::chrono::seconds(1))) {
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
