#pragma once

#include "Host/Screens.h"

namespace vellomira {

// The screens Qt knows and the pointer position. The main screen is the one of the window
// that has the keyboard, else the primary screen.
class QtScreens final : public Screens {
public:
    QList<Screen> screens() const override;
    std::optional<Screen> mainScreen() const override;
    Point pointerLocation() const override;
};

} // namespace vellomira
