#pragma once

#include "Host/Screens.h"

namespace vellomira {

// Screens a test lays out, and a pointer it moves.
class MemoryScreens final : public Screens {
public:
    QList<Screen> screens() const override { return screens_; }
    std::optional<Screen> mainScreen() const override {
        if (screens_.isEmpty() || !hasMainScreen_) {
            return std::nullopt;
        }
        return screens_.first();
    }
    Point pointerLocation() const override { return pointer_; }

    // The first screen is the main one.
    void setScreens(QList<Screen> screens) { screens_ = std::move(screens); }
    // A session can list screens yet have none with the keyboard focus.
    void setHasMainScreen(bool has) { hasMainScreen_ = has; }
    void movePointer(double x, double y) { pointer_ = Point{x, y}; }

private:
    QList<Screen> screens_;
    bool hasMainScreen_ = true;
    Point pointer_;
};

} // namespace vellomira
