#include "Host/ScreenPlacement.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

// A 1280 × 800 screen with a 30-point panel along its top, and a 1920 × 1080 one to its right.
const Screens::Screen laptop{{0, 0, 1280, 800}, {0, 0, 1280, 770}};
const Screens::Screen monitor{{1280, -280, 1920, 1080}, {1280, -280, 1920, 1080}};
// An openbox title bar and border.
const ScreenPlacement::Decoration titleBar{1, 22, 1, 1};

TEST(ScreenPlacementTest, KeepsEveryFrameWithinTheVisibleFrame) {
    struct Case {
        const char* name;
        DesktopRect frame;
        ScreenPlacement::Decoration decoration;
        DesktopRect expected;
    };
    const Case cases[] = {
        {"inside stays", {100, 100, 780, 520}, {}, {100, 100, 780, 520}},
        {"inside with its title bar stays", {100, 100, 780, 520}, titleBar, {100, 100, 780, 520}},
        // The frame kept at scale 1 read at scale 2: its centre on screen, its top above it.
        {"top above the screen comes down", {200, 490, 780, 520}, {}, {200, 250, 780, 520}},
        {"title bar above the panel comes down",
         {200, 250, 780, 520},
         titleBar,
         {200, 228, 780, 520}},
        {"past the right edge comes left", {900, 100, 780, 520}, {}, {500, 100, 780, 520}},
        {"past the left edge comes right", {-300, 100, 780, 520}, titleBar, {1, 100, 780, 520}},
        {"below the bottom comes up", {100, -200, 780, 520}, titleBar, {100, 1, 780, 520}},
        {"larger than the screen shrinks to it", {-50, -50, 1600, 1000}, {}, {0, 0, 1280, 770}},
        {"larger with a title bar shrinks less",
         {-50, -50, 1600, 1000},
         titleBar,
         {1, 1, 1278, 747}},
        {"far off on a monitor that is gone", {5000, 3000, 780, 520}, {}, {500, 250, 780, 520}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScreenPlacement::keepInside(c.frame, laptop.visibleFrame, c.decoration),
                  c.expected)
            << c.name;
    }
}

TEST(ScreenPlacementTest, ScreenOfAFrame) {
    const QList<Screens::Screen> both{laptop, monitor};
    // The centre decides, then the larger overlap; a frame on no screen has none.
    EXPECT_EQ(ScreenPlacement::screenOf({1000, 100, 780, 520}, both), monitor);
    EXPECT_EQ(ScreenPlacement::screenOf({1000, 100, 500, 520}, both), laptop);
    EXPECT_EQ(ScreenPlacement::screenOf({1100, 700, 780, 520}, both), monitor);
    EXPECT_EQ(ScreenPlacement::screenOf({-400, 700, 780, 520}, both), laptop);
    EXPECT_EQ(ScreenPlacement::screenOf({3300, 100, 780, 520}, both), std::nullopt);
    EXPECT_EQ(ScreenPlacement::screenOf({100, 100, 780, 520}, {}), std::nullopt);
}

} // namespace
} // namespace vellomira
