#include "App/Appearance.h"
#include "App/SymbolIcons.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vellomira {
namespace {

// What a colour with transparency shows over a background.
QColor over(const QColor& color, const QColor& background) {
    const double a = color.alphaF();
    return QColor::fromRgbF(float(color.redF() * a + background.redF() * (1 - a)),
                            float(color.greenF() * a + background.greenF() * (1 - a)),
                            float(color.blueF() * a + background.blueF() * (1 - a)));
}

double secondaryContrast(const QPalette& palette, QPalette::ColorGroup group) {
    const QColor secondary = palette.color(group, QPalette::PlaceholderText);
    const QColor window = palette.color(group, QPalette::Window);
    const QColor base = palette.color(group, QPalette::Base);
    return std::min(Appearance::contrast(over(secondary, window), window),
                    Appearance::contrast(over(secondary, base), base));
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
    // The main text half transparent, as styles give it: what shows is a grey.
    QPalette translucent = light;
    translucent.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    for (const QPalette& given :
         {light, dark, muted, translucent, QApplication::style()->standardPalette()}) {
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
    // Still a grey, not the main text.
    const QColor grey =
        Appearance::readable(translucent).color(QPalette::Active, QPalette::PlaceholderText);
    EXPECT_GT(grey.lightness(), 60) << grey.name().toStdString();
    EXPECT_EQ(grey.alpha(), 255);
}

// The test program is set up as the program is (WidgetTestMain calls Appearance::apply).
TEST(AppearanceTest, TheProgramReadsWellAndQtsOwnButtonsSpeakSpanish) {
    EXPECT_GE(secondaryContrast(QApplication::palette(), QPalette::Active),
              Appearance::secondaryContrast);
    QMessageBox box(QMessageBox::Warning, u"Vellomira"_s, u"Texto"_s, QMessageBox::Ok);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text().remove(u'&'), u"Aceptar"_s);
    // Shortcuts in menus read as every other combination the program writes.
    EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText), u"Ctrl+Q"_s);
    EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K).toString(QKeySequence::NativeText),
              u"Ctrl+Alt+K"_s);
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
