#include "App/Appearance.h"
#include "App/SymbolIcons.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vellomira {
namespace {

double secondaryContrast(const QPalette& palette, QPalette::ColorGroup group) {
    const QColor secondary = palette.color(group, QPalette::PlaceholderText);
    return std::min(Appearance::contrast(secondary, palette.color(group, QPalette::Window)),
                    Appearance::contrast(secondary, palette.color(group, QPalette::Base)));
}

TEST(AppearanceTest, ContrastIsMeasuredAsTheGuidelinesDo) {
    EXPECT_NEAR(Appearance::contrast(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(Appearance::contrast(Qt::white, Qt::black), 21.0, 0.01);
    EXPECT_NEAR(Appearance::contrast(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    EXPECT_NEAR(Appearance::contrast(Qt::gray, Qt::gray), 1.0, 0.001);
}

// Light and dark themes alike: secondary text reads against the window and the fields, and
// stays muted where it already read.
TEST(AppearanceTest, SecondaryTextReadsOnLightAndDarkPalettes) {
    QPalette light(QColor(0xef, 0xef, 0xef), QColor(0xef, 0xef, 0xef));
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::PlaceholderText, QColor(0x70, 0x70, 0x70));
    QPalette muted = light;
    muted.setColor(QPalette::PlaceholderText, QColor(0x50, 0x50, 0x50));
    for (const QPalette& given : {light, dark, muted, QApplication::style()->standardPalette()}) {
        const QPalette readable = Appearance::readable(given);
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            EXPECT_GE(secondaryContrast(readable, group), Appearance::secondaryContrast);
            // Still secondary: not the main text's colour unless nothing else reads.
            EXPECT_LT(Appearance::contrast(readable.color(group, QPalette::PlaceholderText),
                                           readable.color(group, QPalette::Window)),
                      Appearance::contrast(readable.color(group, QPalette::WindowText),
                                           readable.color(group, QPalette::Window)) +
                          0.01);
        }
    }
    EXPECT_EQ(Appearance::readable(muted).color(QPalette::Active, QPalette::PlaceholderText),
              QColor(0x50, 0x50, 0x50));
}

// The test program is set up as the program is (WidgetTestMain calls Appearance::apply).
TEST(AppearanceTest, TheProgramReadsWellAndQtsOwnButtonsSpeakSpanish) {
    EXPECT_GE(secondaryContrast(QApplication::palette(), QPalette::Active),
              Appearance::secondaryContrast);
    QMessageBox box(QMessageBox::Warning, u"Vellomira"_s, u"Texto"_s, QMessageBox::Ok);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text().remove(u'&'), u"Aceptar"_s);
}

// Whatever colour the desktop paints its panel, the tray icon stands out from it.
TEST(AppearanceTest, TheTrayIconReadsOnLightAndDarkPanels) {
    const QIcon icon = SymbolIcons::statusItemIcon();
    for (const QColor panel : {QColor(Qt::white), QColor(0xe8, 0xe8, 0xe8),
                               QColor(0x30, 0x30, 0x30), QColor(Qt::black)}) {
        QImage image(22, 22, QImage::Format_ARGB32);
        image.fill(panel);
        QPainter painter(&image);
        icon.paint(&painter, image.rect());
        painter.end();
        int standingOut = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                standingOut += Appearance::contrast(image.pixelColor(x, y), panel) >= 3.0;
            }
        }
        // The mark's strokes, not a stray pixel or two.
        EXPECT_GE(standingOut, 40) << panel.name().toStdString();
    }
}

} // namespace
} // namespace vellomira
