#pragma once

#include "Host/KeyboardFocus.h"

#include <QObject>
#include <functional>
#include <memory>

class QWidget;

namespace vellomira {

class X11FocusEvents;

// Tells what the desktop does with a panel window's keyboard: from the display's own focus
// events where the program runs on X11, else from the toolkit's activation of the window. A member
// of the window, so that it stops telling before the window is taken apart.
class PanelKeyboard final : public QObject {
public:
    PanelKeyboard(QWidget& window, std::function<void(KeyboardFocusChange)> onChange);
    ~PanelKeyboard() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(KeyboardFocusChange)> onChange_;
    std::unique_ptr<X11FocusEvents> display_;
};

} // namespace vellomira
