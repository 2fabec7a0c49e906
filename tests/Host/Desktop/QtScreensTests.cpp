#include "Host/Desktop/DesktopTest.h"
#include "Host/Linux/DesktopCoordinates.h"
#include "Host/Linux/QtScreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace vellomira {
namespace {

TEST(DesktopCoordinatesTest, FlipsAboutThePrimaryScreensBottom) {
    // A 1280 × 800 desktop: a window 100 points below its top edge, 200 high, sits 500 points
    // above its bottom edge.
    const DesktopRect flipped = DesktopCoordinates::fromQt(QRectF(40, 100, 300, 200), 800);
    EXPECT_EQ(flipped, (DesktopRect{40, 500, 300, 200}));
    EXPECT_EQ(DesktopCoordinates::toQt(flipped, 800), QRectF(40, 100, 300, 200));
    const Screens::Point point = DesktopCoordinates::fromQt(QPointF(10, 790), 800);
    EXPECT_DOUBLE_EQ(point.y, 10);
}

TEST(QtScreensTest, TheDisplaysScreenAndPointer) {
    SKIP_WITHOUT_DISPLAY();
    QtScreens screens;
    const QRect geometry = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(screens.screens().size(), 1);
    EXPECT_EQ(screens.screens()[0].frame,
              (DesktopRect{0, 0, double(geometry.width()), double(geometry.height())}));
    ASSERT_TRUE(screens.mainScreen());
    EXPECT_EQ(screens.mainScreen()->frame, screens.screens()[0].frame);

    QCursor::setPos(200, 100);
    ASSERT_TRUE(test::waitUntil([] { return QCursor::pos() == QPoint(200, 100); }));
    const Screens::Point pointer = screens.pointerLocation();
    EXPECT_DOUBLE_EQ(pointer.x, 200);
    EXPECT_DOUBLE_EQ(pointer.y, geometry.height() - 100);
}

} // namespace
} // namespace vellomira
