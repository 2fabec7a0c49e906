#pragma once

#include <QList>
#include <optional>

namespace vellomira {

// A rectangle on the desktop in points, with the origin at the bottom left of the main screen
// and y growing upwards, as the placement rules of the panels are written.
struct DesktopRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    double midX() const { return x + width * 0.5; }
    double midY() const { return y + height * 0.5; }
    // Half-open on the far edges, so a point on the border of two screens belongs to one.
    bool contains(double px, double py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }

    friend bool operator==(const DesktopRect&, const DesktopRect&) = default;
};

// The screens of the session and where the pointer is. Main thread only.
class Screens {
public:
    struct Screen {
        DesktopRect frame;
        // The frame less the panels and docks of the desktop.
        DesktopRect visibleFrame;

        friend bool operator==(const Screen&, const Screen&) = default;
    };
    struct Point {
        double x = 0.0;
        double y = 0.0;
    };

    virtual ~Screens() = default;

    virtual QList<Screen> screens() const = 0;
    // The screen with the keyboard focus; nothing when there is no screen.
    virtual std::optional<Screen> mainScreen() const = 0;
    virtual Point pointerLocation() const = 0;
};

} // namespace vellomira
