#pragma once

#include "Host/Desktop/DisplayClient.h"

#include <QtGlobal>
#include <initializer_list>
#include <xcb/xcb.h>

namespace vellomira::test {

// Another client of the display that types through XTEST, as the user at the keyboard would,
// and can grab keys for itself. Key codes are X11's.
class FakeKeyboard : public DisplayClient {
public:
    void press(quint8 keyCode);
    void release(quint8 keyCode);
    // Presses the keys in order, then lets them go in reverse order.
    void chord(std::initializer_list<quint8> keyCodes);
    bool grab(quint8 keyCode, quint16 modifiers);
};

// X11 key codes of the display's US layout.
namespace keys {
constexpr quint8 superLeft = 133;
constexpr quint8 altLeft = 64;
constexpr quint8 controlLeft = 37;
constexpr quint8 shiftLeft = 50;
constexpr quint8 numLock = 77;
constexpr quint8 capsLock = 66;
constexpr quint8 v = 55;
constexpr quint8 k = 45;
constexpr quint8 m = 58;
} // namespace keys

} // namespace vellomira::test
