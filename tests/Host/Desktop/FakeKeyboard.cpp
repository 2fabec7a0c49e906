#include "Host/Desktop/FakeKeyboard.h"

#include <cstdlib>
#include <xcb/xtest.h>

namespace vellomira::test {

void FakeKeyboard::press(quint8 keyCode) {
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, keyCode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void FakeKeyboard::release(quint8 keyCode) {
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, keyCode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void FakeKeyboard::chord(std::initializer_list<quint8> keyCodes) {
    for (const quint8 code : keyCodes) {
        press(code);
    }
    for (auto it = std::rbegin(keyCodes); it != std::rend(keyCodes); ++it) {
        release(*it);
    }
    sync();
}

bool FakeKeyboard::grab(quint8 keyCode, quint16 modifiers) {
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, 1, root_, modifiers, keyCode,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(error);
    return error == nullptr;
}

} // namespace vellomira::test
