#pragma once

#include "Host/KeyboardFocus.h"

#include <QAbstractNativeEventFilter>
#include <QtGlobal>
#include <functional>

namespace vellomira {

// What the display tells one window of the program about the keyboard, read from the focus
// events that reach Qt's own connection to it. Qt's activation of a window says less: Qt marks a
// window active as soon as it asks the window manager to activate it, before the display has
// moved the keyboard, and marks another active again when a key grab ends while the display
// still gives that one the keyboard. Reads nothing where Qt does not run on X11. Main thread
// only.
class X11FocusEvents final : public QAbstractNativeEventFilter {
public:
    // `window` gives the X11 id of the window to follow (0 while it has none).
    X11FocusEvents(std::function<quint32()> window,
                   std::function<void(KeyboardFocusChange)> onChange);
    ~X11FocusEvents() override;
    X11FocusEvents(const X11FocusEvents&) = delete;
    X11FocusEvents& operator=(const X11FocusEvents&) = delete;

    // Qt runs on X11, so the display's focus events are read.
    static bool isAvailable();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<quint32()> window_;
    std::function<void(KeyboardFocusChange)> onChange_;
};

} // namespace vellomira
