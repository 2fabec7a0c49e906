// The mixer panel's widgets offscreen, over a running mixer on the in-memory host: they update
// in place while the mixer publishes, and the slider, the wheel, the keys and the buttons reach
// the mixer the way the program's do.
#include "App/AppVolume/DeviceRowWidget.h"
#include "App/AppVolume/EqualizerWidget.h"
#include "App/AppVolume/MixerWidgets.h"
#include "App/AppVolume/PanelFixture.h"
#include "App/AppVolume/VolumePanel.h"
#include "App/AppVolume/VolumePanelView.h"
#include "App/AppVolume/VolumeRowPlacement.h"
#include "App/AppVolume/VolumeRowWidget.h"
#include "Features/AppVolume/AppVolumeRoster.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace vellomira::test {
namespace {

struct PanelWidgetTest : PanelTest {
    VolumePanel* panel = nullptr;

    void launchPanel(bool withPlayers = true) {
        if (withPlayers) {
            explained();
        }
        start();
        if (withPlayers) {
            play(101, player, QStringLiteral("Player"));
            play(102, browser, QStringLiteral("Browser"));
        }
        VolumePanelHosts hosts;
        hosts.scheduler = host.scheduler;
        hosts.screens = screens;
        hosts.pasteboard = pasteboard;
        hosts.reduceMotion = [] { return true; };
        hosts.fullKeyboardAccess = [this] { return fullKeyboardAccess; };
        controller = std::make_unique<VolumePanelController>(
            *feature, hosts, [this](VolumePanelController& made) {
                auto real = std::make_unique<VolumePanel>(made, pasteboard, PanelIcons{});
                panel = real.get();
                return real;
            });
    }
    void openPanel() {
        controller->show();
        settle();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            host.settle();
        }
    }
    VolumePanelView& view() { return *panel->view(); }
    VolumeRowWidget& row(const QString& id) {
        VolumeRowWidget* widget = view().rowWidget(id);
        EXPECT_TRUE(widget);
        return *widget;
    }
    void wheel(QWidget* target, QPoint pixels, QPoint angle) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(at, target->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }

    // A key as the program gets it: at the control with the keyboard, else at the window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : panel, key, modifiers);
        settle();
    }

    ~PanelWidgetTest() override { controller.reset(); }
};

TEST_F(PanelWidgetTest, ADragTheFocusAndAnOpenMenuSurviveTheMixersChanges) {
    launchPanel();
    openPanel();
    VolumeRowWidget& playerRow = row(player);
    VolumeRowWidget& browserRow = row(browser);
    VolumeSlider* slider = playerRow.slider();
    // The user holds the player's slider and drags it to 30.
    slider->setSliderDown(true);
    slider->setValue(30);
    EXPECT_EQ(feature->level(player).percent(), 30);
    // The browser's output menu is open.
    browserRow.outputMenu()->popup(QPoint(10, 10));
    settle();
    ASSERT_TRUE(browserRow.outputMenu()->isVisible());
    const int made = view().widgetsMade();

    // The mixer publishes many changes meanwhile.
    for (int i = 0; i < 20; ++i) {
        feature->setPercent(40 + i, browser);
        host.audio->changeVolume(AudioSystem::Direction::output, speakers, 0, 0.01f * float(i));
        settle();
    }
    feature->toggleOutput(headphones, browser);
    play(103, QStringLiteral("org.example.Third"), QStringLiteral("Tercera"));
    host.advance(2);
    settle();

    EXPECT_EQ(view().rowWidget(player), &playerRow);
    EXPECT_EQ(view().rowWidget(browser), &browserRow);
    EXPECT_TRUE(slider->isSliderDown());
    EXPECT_EQ(slider->value(), 30);
    EXPECT_TRUE(browserRow.outputMenu()->isVisible());
    // The open menu shows the new routing in place.
    const QList<QAction*> entries = browserRow.outputMenu()->actions();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_FALSE(entries[0]->isChecked());
    EXPECT_TRUE(entries[3]->isChecked());
    EXPECT_EQ(browserRow.levelLabel()->text(), QStringLiteral("59") + QChar(0x00A0) + u'%');
    // Only the new application's row was made.
    EXPECT_EQ(view().widgetsMade(), made + 1);
    browserRow.outputMenu()->hide();
    slider->setSliderDown(false);
}

// An icon the desktop's applications told only after the panel showed (read after the program
// started, or installed since) comes to its row in place.
TEST_F(PanelWidgetTest, AnIconFoundLaterComesToItsRowInPlace) {
    launchPanel();
    openPanel();
    VolumeRowWidget& playerRow = row(player);
    EXPECT_TRUE(playerRow.row().icon.isEmpty());
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    host.launcher->setIcon(player, png);
    host.launcher->applicationsChanged();
    settle();
    EXPECT_EQ(view().rowWidget(player), &playerRow);
    EXPECT_EQ(playerRow.row().icon, png);
    EXPECT_EQ(playerRow.iconLabel()->pixmap().toImage().pixelColor(4, 4), QColor(Qt::red));
}

TEST_F(PanelWidgetTest, TheFocusInAPresetNameSurvivesTheMixersChanges) {
    launchPanel();
    openPanel();
    QApplication::setActiveWindow(panel);
    model().toggleEqualizer(player);
    settle();
    EqualizerWidget* equalizer = row(player).equalizer();
    ASSERT_TRUE(equalizer);
    equalizer->beginSaving();
    QTest::keyClicks(equalizer->nameField(), QStringLiteral("Tarde"));
    ASSERT_TRUE(equalizer->nameField()->hasFocus());
    // Keys typed in the field stay there: no level changes, the panel stays open.
    QTest::keyClick(equalizer->nameField(), Qt::Key_Left);
    QTest::keyClick(equalizer->nameField(), Qt::Key_M);
    EXPECT_EQ(feature->level(player), AppVolumeLevel::normal());
    EXPECT_TRUE(controller->isOpen());

    for (int i = 0; i < 10; ++i) {
        feature->setBand(i, i - 5, player);
        feature->setPercent(20 + i, browser);
        settle();
    }
    EXPECT_EQ(row(player).equalizer(), equalizer);
    EXPECT_TRUE(equalizer->nameField()->hasFocus());
    EXPECT_EQ(equalizer->nameField()->text(), QStringLiteral("Tardme"));
    EXPECT_EQ(equalizer->gainLabel(9)->text(), QStringLiteral("+4"));
    EXPECT_EQ(equalizer->bandSlider(0)->value(), -5);

    // Escape closes the editor, not the panel; Return saves.
    QTest::keyClick(equalizer->nameField(), Qt::Key_Return);
    EXPECT_TRUE(feature->userPresets().contains(QStringLiteral("Tardme")));
    EXPECT_FALSE(equalizer->editor().editing());
    settle();
    EXPECT_EQ(equalizer->presetButton()->text(), QStringLiteral("Tardme"));
}

TEST_F(PanelWidgetTest, AnOpenedEqualizerPushesTheRowsBelowItDown) {
    launchPanel();
    openPanel();
    const int closed = row(browser).height();
    model().toggleEqualizer(browser);
    settle();
    VolumeRowWidget& opened = row(browser);
    ASSERT_TRUE(opened.equalizer());
    EXPECT_TRUE(opened.equalizer()->isVisible());
    EXPECT_GT(opened.height(), closed);
    EXPECT_EQ(opened.height(), opened.sizeHint().height());
    EXPECT_GT(row(player).y(), opened.geometry().bottom());
    model().toggleEqualizer(browser);
    settle();
    EXPECT_EQ(row(browser).height(), closed);
    EXPECT_EQ(row(player).y(), row(browser).geometry().bottom() + 1 + VolumeRowPlacement::spacing);
}

TEST_F(PanelWidgetTest, TheWheelOverASliderStepsTheLevelAndNeverScrollsThePanel) {
    launchPanel();
    openPanel();
    VolumeSlider* slider = row(player).slider();
    feature->setPercent(50, player);
    settle();
    // A notched wheel: one step a notch.
    wheel(slider, {}, {0, 120});
    EXPECT_EQ(feature->level(player).percent(), 55);
    // A trackpad: ten units a step, the fraction carried over.
    wheel(slider, {0, 4}, {0, 48});
    EXPECT_EQ(feature->level(player).percent(), 55);
    wheel(slider, {0, 7}, {0, 84});
    EXPECT_EQ(feature->level(player).percent(), 60);
    // The tenth left over carries on: two notches down make 1.9 steps, one whole.
    wheel(slider, {}, {0, -240});
    EXPECT_EQ(feature->level(player).percent(), 55);

    // A double click brings it back to 100 and unmutes.
    feature->toggleMute(player);
    QTest::mouseDClick(slider, Qt::LeftButton);
    EXPECT_EQ(feature->level(player).percent(), 100);
    EXPECT_FALSE(feature->level(player).isMuted());
}

TEST_F(PanelWidgetTest, KeysOnThePanelSelectAdjustMuteAndClose) {
    launchPanel();
    openPanel();
    QApplication::setActiveWindow(panel);
    QTest::keyClick(panel, Qt::Key_Down);
    EXPECT_EQ(model().list().selectedID(), browser);
    settle();
    EXPECT_TRUE(row(browser).row().isSelected);
    QTest::keyClick(panel, Qt::Key_Left);
    EXPECT_EQ(feature->level(browser).percent(), 95);
    QTest::keyClick(panel, Qt::Key_M);
    EXPECT_TRUE(feature->level(browser).isMuted());
    settle();
    EXPECT_EQ(row(browser).levelLabel()->text(), QStringLiteral("Silenciada"));
    QTest::keyClick(panel, Qt::Key_Tab);
    EXPECT_TRUE(model().showsInputs());
    settle();
    ASSERT_EQ(view().deviceWidgets().size(), 1u);
    EXPECT_TRUE(view().deviceWidgets()[0]->row().isInput);
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(controller->isOpen());
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(PanelWidgetTest, ReturnAcceptsTheExplanationAndTheRowsComeBack) {
    launchPanel(false);
    play(101, player, QStringLiteral("Player"));
    openPanel();
    QApplication::setActiveWindow(panel);
    feature->setPercent(40, player);
    settle();
    EXPECT_TRUE(view().explanation()->isVisibleTo(panel));
    EXPECT_FALSE(view().scrollArea()->isVisibleTo(panel));
    QTest::keyClick(panel, Qt::Key_Return);
    EXPECT_TRUE(feature->permission().hasSeenExplanation());
    settle();
    EXPECT_FALSE(view().explanation()->isVisibleTo(panel));
    EXPECT_TRUE(view().scrollArea()->isVisibleTo(panel));
}

TEST_F(PanelWidgetTest, TheWindowFollowsItsContentUpToItsCap) {
    launchPanel();
    openPanel();
    const int before = panel->height();
    EXPECT_GT(before, 0);
    EXPECT_EQ(panel->width(), 360);
    for (int i = 0; i < 30; ++i) {
        play(200 + i, QStringLiteral("org.example.App%1").arg(i), QStringLiteral("App %1").arg(i));
    }
    host.advance(2);
    settle();
    EXPECT_GT(panel->height(), before);
    EXPECT_EQ(panel->height(), int(875 * 0.6));
    // The keyboard's selection of a row out of sight scrolls it into view.
    for (int i = 0; i < 32; ++i) {
        model().perform(AppVolumeCommand::selectNext);
    }
    settle();
    const VolumeRowWidget& last = row(*model().list().selectedID());
    const QPoint top = last.mapTo(view().scrollArea()->viewport(), QPoint(0, 0));
    EXPECT_GE(top.y(), 0);
    EXPECT_LE(top.y() + last.height(), view().scrollArea()->viewport()->height());
}

TEST_F(PanelWidgetTest, OfHundredsOfApplicationsOnlyTheRowsInViewHaveWidgets) {
    launchPanel();
    // Five hundred applications start together, each a row of its own.
    for (int i = 0; i < 500; ++i) {
        host.audio->play(1000 + i, QString(), QStringLiteral("App %1").arg(i, 3, 10, QChar(u'0')));
    }
    host.settle();
    openPanel();
    ASSERT_EQ(model().list().rows().size(), 502u);
    const QString first = model().list().rows().front().id;
    const QString last = model().list().rows().back().id;
    EXPECT_EQ(panel->height(), int(875 * 0.6));
    QScrollBar* bar = view().scrollArea()->verticalScrollBar();
    const int viewport = view().scrollArea()->viewport()->height();
    const int rowHeight = row(first).height();
    // The view, and as much again above and below it.
    const std::size_t bound = std::size_t(3 * viewport / rowHeight + 3);
    EXPECT_LE(view().rowWidgets().size(), bound);
    EXPECT_LE(view().widgetsMade(), int(bound));
    // The rows without widgets count in the height as plain rows do: the list scrolls over
    // all of them, to the last.
    for (const VolumeRowWidget* widget : view().rowWidgets()) {
        EXPECT_EQ(widget->height(), rowHeight) << widget->row().row.name.toStdString();
    }
    EXPECT_GE(bar->maximum() + viewport, 502 * rowHeight);

    bar->setValue(bar->maximum());
    settle();
    ASSERT_TRUE(view().rowWidget(last));
    const QPoint top = row(last).mapTo(view().scrollArea()->viewport(), QPoint(0, 0));
    EXPECT_GE(top.y(), 0);
    EXPECT_LE(top.y() + rowHeight, viewport);
    // The rows left behind gave their widgets up.
    EXPECT_FALSE(view().rowWidget(first));
    EXPECT_LE(view().rowWidgets().size(), bound);
    EXPECT_LE(view().widgetsMade(), int(2 * bound));

    // The rows the keyboard selects and whose equaliser is open keep theirs out of view.
    model().toggleEqualizer(QStringLiteral("App 250"));
    model().perform(AppVolumeCommand::selectNext);
    settle();
    EXPECT_EQ(model().list().selectedID(), first);
    EXPECT_TRUE(view().rowWidget(QStringLiteral("App 250")));
    ASSERT_TRUE(view().rowWidget(first));
    EXPECT_TRUE(row(first).row().isSelected);
    // The selected row was scrolled into view.
    const QPoint selected = row(first).mapTo(view().scrollArea()->viewport(), QPoint(0, 0));
    EXPECT_GE(selected.y(), 0);
    EXPECT_LE(selected.y() + rowHeight, viewport);

    // When they have played their minute, the rows and their widgets go.
    for (int i = 0; i < 500; ++i) {
        host.audio->endStreams(1000 + i);
    }
    host.advance(AppVolumeRoster::grace + AudioProcessMonitor::interval);
    settle();
    EXPECT_EQ(model().list().rows().size(), 2u);
    EXPECT_EQ(view().rowWidgets().size(), 2u);
    EXPECT_EQ(feature->iconCount(), 2);
}

TEST_F(PanelWidgetTest, TheInspectorOpensFromItsButtonAndCopiesTheUID) {
    launchPanel();
    openPanel();
    ASSERT_EQ(view().deviceWidgets().size(), 2u);
    DeviceRowWidget* speakersRow = view().deviceWidgets()[0];
    EXPECT_EQ(speakersRow->row().device.uid, speakers);
    EXPECT_FALSE(speakersRow->inspectorBox()->isVisibleTo(panel));
    QTest::mouseClick(speakersRow->inspectorButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(view().deviceWidgets()[0], speakersRow);
    ASSERT_TRUE(speakersRow->inspectorBox()->isVisibleTo(panel));
    EXPECT_EQ(speakersRow->connectionLabel()->text(), QStringLiteral("Conexión: Integrado"));
    ASSERT_EQ(speakersRow->rateBox()->count(), 2);
    EXPECT_EQ(speakersRow->rateBox()->currentText(), QStringLiteral("48 kHz"));
    EXPECT_EQ(speakersRow->rateBox()->itemText(0), QStringLiteral("44,1 kHz"));
    // The chooser's heading shows whole in the panel's width; the device it belongs to is in
    // the name that assistive technologies read.
    ElidedLabel* heading = speakersRow->rateLabel();
    EXPECT_EQ(heading->text(), QStringLiteral("Frecuencia de muestreo"));
    EXPECT_LE(heading->fontMetrics().horizontalAdvance(heading->text()), heading->width());
    EXPECT_EQ(speakersRow->rateBox()->accessibleName(),
              QStringLiteral("Frecuencia de muestreo de ") + speakersRow->row().device.name);
    QTest::mouseClick(speakersRow->copyButton(), Qt::LeftButton);
    ASSERT_EQ(pasteboard->contents().size(), 1u);
    EXPECT_EQ(pasteboard->contents()[0][0].data, speakers.toUtf8());

    // The other device's inspector replaces it.
    QTest::mouseClick(view().deviceWidgets()[1]->inspectorButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(speakersRow->inspectorBox()->isVisibleTo(panel));
    EXPECT_TRUE(view().deviceWidgets()[1]->inspectorBox()->isVisibleTo(panel));
}

TEST_F(PanelWidgetTest, ContextMenusIgnoreAnApplicationAndHideADevice) {
    launchPanel();
    play(103, {}, QStringLiteral("mpv"));
    host.advance(2);
    openPanel();
    QMenu* none = row(QStringLiteral("mpv")).makeContextMenu();
    EXPECT_TRUE(none->isEmpty());
    QMenu* ignore = row(player).makeContextMenu();
    ASSERT_EQ(ignore->actions().size(), 1);
    EXPECT_EQ(ignore->actions()[0]->text(), QStringLiteral("Ignorar esta app"));
    ignore->actions()[0]->trigger();
    EXPECT_TRUE(feature->ignoredApps().contains(player));

    QMenu* hide = view().deviceWidgets()[1]->makeContextMenu();
    EXPECT_EQ(hide->actions()[0]->text(), QStringLiteral("Ocultar dispositivo"));
    hide->actions()[0]->trigger();
    settle();
    EXPECT_EQ(view().deviceWidgets().size(), 1u);
}

// Where Tab moves the keyboard between controls (every Linux desktop), each control of a row is
// reached in the order it stands, shows a mark, and works from the keys; Ctrl+Tab switches the
// device tab.
TEST_F(PanelWidgetTest, TabReachesEveryControlWithAMarkAndCtrlTabSwitchesTheDevices) {
    fullKeyboardAccess = true;
    launchPanel();
    openPanel();
    QApplication::setActiveWindow(panel);
    ASSERT_EQ(view().deviceWidgets().size(), 2u);
    std::vector<QWidget*> reached;
    for (int i = 0; i < 60 && (reached.empty() || reached.back() != view().openAppButton()); ++i) {
        press(Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_NE(panel->focusRing(), nullptr);
        EXPECT_EQ(panel->focusRing()->target(), focus);
        EXPECT_TRUE(panel->focusRing()->isVisibleTo(panel));
        reached.push_back(focus);
    }
    const auto at = [&](QWidget* widget) {
        return std::find(reached.begin(), reached.end(), widget) - reached.begin();
    };
    EXPECT_EQ(at(view().outputsTab()), 0);
    DeviceRowWidget* speakersRow = view().deviceWidgets()[0];
    VolumeRowWidget& first = *view().rowWidgets()[0];
    const std::vector<QWidget*> ordered = {speakersRow->selectButton(),
                                           speakersRow->inspectorButton(),
                                           speakersRow->slider(),
                                           first.muteButton(),
                                           first.slider(),
                                           first.outputButton(),
                                           first.equalizerButton(),
                                           first.boostBox(),
                                           view().openAppButton()};
    for (std::size_t i = 1; i < ordered.size(); ++i) {
        EXPECT_LT(at(ordered[i - 1]), at(ordered[i])) << i;
        EXPECT_LT(at(ordered[i]), std::ptrdiff_t(reached.size())) << i;
    }

    // Shift+Tab back to the last row's boost menu: the arrows move it, not the selection.
    VolumeRowWidget& last = *view().rowWidgets().back();
    const QString id = last.row().row.id;
    for (int i = 0; i < 10 && QApplication::focusWidget() != last.boostBox(); ++i) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
    }
    ASSERT_EQ(QApplication::focusWidget(), last.boostBox());
    press(Qt::Key_Down);
    EXPECT_EQ(feature->level(id).boost(), 2);
    EXPECT_FALSE(model().list().selectedID());
    // The equaliser button with Space.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), last.equalizerButton());
    press(Qt::Key_Space);
    EXPECT_EQ(model().equalizerID(), id);
    // A focused slider takes the arrows too.
    last.slider()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Left);
    EXPECT_EQ(feature->level(id).percent(), 99);
    EXPECT_FALSE(model().list().selectedID());

    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(model().showsInputs());
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_FALSE(model().showsInputs());
}

TEST_F(PanelWidgetTest, TheWheelStepsDeviceAndBandSlidersAndADoubleClickResetsOnce) {
    launchPanel();
    openPanel();
    feature->setOutputVolume(0.5f, speakers);
    settle();
    DeviceRowWidget* speakersRow = view().deviceWidgets()[0];
    wheel(speakersRow->slider(), {}, {0, 120});
    settle();
    ASSERT_TRUE(feature->outputDevices()[0].volume);
    EXPECT_NEAR(*feature->outputDevices()[0].volume, 0.55f, 0.001f);
    wheel(speakersRow->slider(), {}, {0, -360});
    settle();
    EXPECT_NEAR(*feature->outputDevices()[0].volume, 0.40f, 0.001f);

    model().toggleEqualizer(player);
    settle();
    EqualizerWidget* equalizer = row(player).equalizer();
    ASSERT_NE(equalizer, nullptr);
    wheel(equalizer->bandSlider(0), {}, {0, 240});
    settle();
    EXPECT_EQ(feature->level(player).bands().value(0), 2);
    wheel(equalizer->bandSlider(0), {}, {0, -120 * 20});
    settle();
    EXPECT_EQ(feature->level(player).bands().value(0), -12);

    // A click on the track puts the level where the pointer is, not a page toward it (from 50,
    // a page is 40); the slider holds it for a drag until the button is let go.
    feature->setPercent(50, player);
    settle();
    VolumeSlider* slider = row(player).slider();
    const int middle = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() / 10, middle));
    settle();
    EXPECT_TRUE(slider->isSliderDown());
    EXPECT_LT(feature->level(player).percent(), 20);
    QTest::mouseMove(slider, QPoint(slider->width() / 2, middle));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier,
                        QPoint(slider->width() / 2, middle));
    settle();
    EXPECT_FALSE(slider->isSliderDown());
    EXPECT_NEAR(feature->level(player).percent(), 50, 10);

    // A double click on the track away from the handle: the first click goes where the
    // pointer is, the second sets 100 once; never a page step.
    feature->setPercent(50, player);
    settle();
    std::vector<int> seen;
    QObject::connect(feature.get(), &AppVolumeFeature::levelsChanged, panel,
                     [&] { seen.push_back(feature->level(player).percent()); });
    // As the window system delivers it: a click, then a second press that comes as the double
    // click, and its release.
    const QPoint near(slider->width() * 9 / 10, middle);
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, near);
    QTest::mouseDClick(slider, Qt::LeftButton, Qt::NoModifier, near);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, near);
    settle();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_GT(seen[0], 80);
    EXPECT_LT(seen[0], 100);
    EXPECT_EQ(seen[1], 100);
}

TEST_F(PanelWidgetTest, AssistiveTechnologiesHearTheSelectedRowAndTheValues) {
    launchPanel();
    openPanel();
    QApplication::setActiveWindow(panel);
    QAccessibleInterface* browserRow = QAccessible::queryAccessibleInterface(&row(browser));
    QAccessibleInterface* playerRow = QAccessible::queryAccessibleInterface(&row(player));
    ASSERT_NE(browserRow, nullptr);
    ASSERT_NE(playerRow, nullptr);
    EXPECT_EQ(browserRow->text(QAccessible::Name), QStringLiteral("Browser"));
    EXPECT_TRUE(browserRow->state().selectable);
    EXPECT_FALSE(browserRow->state().selected);
    QTest::keyClick(panel, Qt::Key_Down);
    settle();
    EXPECT_TRUE(browserRow->state().selected);
    EXPECT_FALSE(playerRow->state().selected);

    feature->setPercent(40, player);
    settle();
    QAccessibleInterface* volume = QAccessible::queryAccessibleInterface(row(player).slider());
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->role(), QAccessible::Slider);
    EXPECT_EQ(volume->text(QAccessible::Value), QStringLiteral("40 por ciento"));
    EXPECT_EQ(volume->text(QAccessible::Name), QStringLiteral("Volumen de Player"));
}

// Qt's bridge to AT-SPI carries a slider's numbers and its description, never its value text:
// the numbers are in the unit the panel shows, and the description has the words.
TEST_F(PanelWidgetTest, SlidersGiveTheirValueInTheUnitShown) {
    launchPanel();
    openPanel();
    feature->setPercent(98, player);
    feature->setBoost(2, player);
    model().toggleEqualizer(player);
    feature->setBand(0, 5, player);
    settle();
    ASSERT_TRUE(row(player).equalizer());
    ASSERT_EQ(view().deviceWidgets().size(), 2u);
    struct Case {
        const char* name;
        QAbstractSlider* slider;
        QString text;
        double current, minimum, maximum, step;
    };
    const Case cases[] = {
        // The row shows the percent times the boost; its slider moves the percent.
        {"row", row(player).slider(), QStringLiteral("196 por ciento"), 196, 0, 200, 2},
        // The device's slider counts tenths of a percent.
        {"device", view().deviceWidgets()[0]->slider(), QStringLiteral("50 por ciento"), 50, 0, 100,
         1},
        {"band", row(player).equalizer()->bandSlider(0), QStringLiteral("+5 dB"), 5, -12, 12, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(c.slider);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->text(QAccessible::Description), c.text);
        QAccessibleValueInterface* value = slider->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->currentValue().toDouble(), c.current);
        EXPECT_EQ(value->minimumValue().toDouble(), c.minimum);
        EXPECT_EQ(value->maximumValue().toDouble(), c.maximum);
        EXPECT_EQ(value->minimumStepSize().toDouble(), c.step);
    }

    // A value set by assistive technology is in the unit shown too.
    QAccessible::queryAccessibleInterface(row(player).slider())
        ->valueInterface()
        ->setCurrentValue(150.0);
    QAccessible::queryAccessibleInterface(view().deviceWidgets()[0]->slider())
        ->valueInterface()
        ->setCurrentValue(30.0);
    QAccessible::queryAccessibleInterface(row(player).equalizer()->bandSlider(0))
        ->valueInterface()
        ->setCurrentValue(-4.0);
    settle();
    EXPECT_EQ(feature->level(player).percent(), 75);
    EXPECT_EQ(feature->level(player).boost(), 2);
    EXPECT_NEAR(host.audio->device(AudioSystem::Direction::output, speakers)
                    ->volumes.at(0)
                    .volume.value_or(0),
                0.3, 0.0005);
    EXPECT_EQ(feature->level(player).bands()[0], -4);
}

} // namespace
} // namespace vellomira::test
