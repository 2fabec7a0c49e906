// The mixer's settings views on Qt's offscreen platform over the mixer on the in-memory hosts,
// driven as a user would: they show each state, and a change the mixer publishes updates them
// in place, so that a drag, an open menu and the keyboard focus survive it.
#include "App/AppVolume/AppVolumeKeysSettingsView.h"
#include "App/AppVolume/AppVolumeSettingsBlock.h"
#include "App/AppVolume/OutputPrioritySettingsView.h"
#include "App/AppVolume/RestoreListSettingsView.h"
#include "App/ClipboardHistory/HotKeyRecorder.h"
#include "Platform/AppVolume/MixerTestFixture.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;

constexpr quint32 controlOption = 4 | 2;
// X11 key codes of the test display's keyboard, and the macOS codes of the same keys.
constexpr quint32 x11K = 45;
constexpr quint16 keyK = 40;

struct SettingsWidgetTest : test::MixerTest {
    void SetUp() override { feature = makeFeature(); }

    // Shows a view as a window of its own, active, with what it asks for on screen read.
    static void present(QWidget& view) {
        view.resize(520, view.sizeHint().height());
        view.show();
        view.activateWindow();
        QApplication::setActiveWindow(&view);
        QApplication::processEvents();
    }
    void settle() {
        host.settle();
        QApplication::processEvents();
    }
    void attach(const QString& uid, const QString& name) {
        host.audio->addDevice(AudioSystem::Direction::output,
                              test::MemoryMixerHost::device(uid, name));
        settle();
    }
    static QPoint handleCentre(QSlider* slider) {
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        option.subControls = QStyle::SC_All;
        return slider->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
            .center();
    }
};

TEST_F(SettingsWidgetTest, TheKeysViewShowsEachPartByStateAndChangesItInPlace) {
    host.audio->setAlertVolumeReading(std::nullopt);
    AppVolumeKeysView view(*feature, host.hotKeys.get(), nullptr, PanelIcons{});
    present(view);
    settle();
    EXPECT_TRUE(view.warning()->isHidden());
    EXPECT_TRUE(view.alertBlock()->isHidden());
    EXPECT_EQ(view.densityPicker()->currentText(), u"Cómodo"_s);
    EXPECT_EQ(view.stepPicker()->currentText(), u"Normal, 5 %"_s);
    for (const auto& [action, title] :
         {std::pair{AppVolumeHotKeyAction::up, u"Subir volumen de la app"_s},
          std::pair{AppVolumeHotKeyAction::down, u"Bajar volumen de la app"_s},
          std::pair{AppVolumeHotKeyAction::mute, u"Silenciar la app"_s}}) {
        ASSERT_TRUE(view.recorder(action));
        EXPECT_EQ(view.recorder(action)->button()->accessibleName(), title);
        EXPECT_EQ(view.recorder(action)->button()->text(), u"Sin atajo"_s);
    }
    // The recorders stand in the order up, down, mute.
    EXPECT_LT(view.recorder(AppVolumeHotKeyAction::up)->y(),
              view.recorder(AppVolumeHotKeyAction::down)->y());
    EXPECT_LT(view.recorder(AppVolumeHotKeyAction::down)->y(),
              view.recorder(AppVolumeHotKeyAction::mute)->y());

    // The view comes on screen again once the system answers.
    host.audio->setAlertVolumeReading(75);
    view.hide();
    present(view);
    settle();
    EXPECT_TRUE(view.alertBlock()->isVisible());
    EXPECT_EQ(view.alertValue()->text(), u"75 %"_s);
    EXPECT_EQ(view.alertSlider()->value(), 75);
    // Assistive technologies read the value as it is shown.
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(view.alertSlider());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(QAccessible::Value), u"75 %"_s);
    EXPECT_EQ(alert->text(QAccessible::Name), u"Volumen de alertas"_s);
    ASSERT_NE(alert->valueInterface(), nullptr);
    EXPECT_EQ(alert->valueInterface()->currentValue().toInt(), 75);

    // Another application holds the panel's combination.
    QLabel* warning = view.warningText();
    host.hotKeys->occupy(46, controlOption);
    start();
    settle();
    EXPECT_TRUE(view.warning()->isVisible());
    EXPECT_EQ(view.warningText(), warning);
    EXPECT_TRUE(warning->text().startsWith(u"Otra app ya usa "_s + feature->shortcutLabel()));
    feature->stop();
    settle();
    EXPECT_TRUE(view.warning()->isHidden());
}

TEST_F(SettingsWidgetTest, ADragAnOpenMenuAndTheFocusSurviveWhatTheMixerPublishes) {
    host.audio->setAlertVolumeReading(75);
    start();
    AppVolumeKeysView view(*feature, host.hotKeys.get(), nullptr, PanelIcons{});
    present(view);
    settle();
    QSlider* slider = view.alertSlider();
    ASSERT_TRUE(slider->isVisible());
    const int writes = host.audio->writeCount();

    // The user drags the alert volume to the left.
    const QPoint from = handleCentre(slider);
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    QTest::mouseMove(slider, from - QPoint(slider->width() / 4, 0));
    ASSERT_TRUE(slider->isSliderDown());
    const int dragged = slider->sliderPosition();
    ASSERT_LT(dragged, 75);
    const QString shown = view.alertValue()->text();
    EXPECT_NE(shown, u"75 %"_s);

    // Meanwhile a menu is open and a recorder has the keyboard focus.
    QComboBox* density = view.densityPicker();
    density->showPopup();
    QApplication::processEvents();
    ASSERT_TRUE(density->view()->isVisible());
    QPushButton* recorder = view.recorder(AppVolumeHotKeyAction::down)->button();
    recorder->setFocus();
    ASSERT_TRUE(recorder->hasFocus());

    // The mixer publishes: a new reading of the alert volume, another step and density, a
    // hot key bound elsewhere.
    host.audio->setAlertVolumeReading(20);
    feature->refreshAlertVolume();
    feature->setStep(AppVolumeStep::fine);
    feature->setDensity(AppVolumeDensity::spacious);
    const HotKeyCombo down{keyK, HotKeyCombo::Modifiers(controlOption)};
    feature->setHotKey(down, AppVolumeHotKeyAction::down);
    settle();

    EXPECT_TRUE(slider->isSliderDown());
    EXPECT_EQ(slider->sliderPosition(), dragged);
    EXPECT_EQ(view.alertValue()->text(), shown);
    EXPECT_EQ(host.audio->writeCount(), writes);
    EXPECT_TRUE(density->view()->isVisible());
    EXPECT_EQ(density, view.densityPicker());
    EXPECT_EQ(density->currentText(), u"Amplio"_s);
    EXPECT_EQ(view.stepPicker()->currentText(), u"Fino, 2 %"_s);
    EXPECT_TRUE(recorder->hasFocus());
    EXPECT_EQ(recorder->text(), feature->label(down));

    // The drag ends: what it showed is written, once.
    density->hidePopup();
    QTest::mouseRelease(slider, Qt::LeftButton, {}, from - QPoint(slider->width() / 4, 0));
    settle();
    EXPECT_EQ(host.audio->writeCount(), writes + 1);
    EXPECT_EQ(host.audio->writtenAlertVolume(), shown.chopped(2).toInt());
    EXPECT_EQ(view.alertValue()->text(), shown);

    // A key moves the slider without a drag: written at once.
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    settle();
    EXPECT_EQ(host.audio->writeCount(), writes + 2);
    EXPECT_EQ(host.audio->writtenAlertVolume(), shown.chopped(2).toInt() + 1);
}

TEST_F(SettingsWidgetTest, ARecorderBindsTheKeyPressedAndExplainsARefusal) {
    start();
    AppVolumeKeysView view(*feature, host.hotKeys.get(), nullptr, PanelIcons{});
    present(view);
    HotKeyRecorder* up = view.recorder(AppVolumeHotKeyAction::up);
    QTest::mouseClick(up->button(), Qt::LeftButton);
    EXPECT_EQ(up->button()->text(), u"Pulsa el atajo…"_s);
    // Super+Alt+K: ⌃⌥K.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::MetaModifier | Qt::AltModifier, x11K, 0, 0);
    QApplication::sendEvent(up->button(), &press);
    settle();
    const HotKeyCombo combo{keyK, HotKeyCombo::Modifiers(controlOption)};
    EXPECT_EQ(stored(u"hotKey.up"_s), u"40:6"_s);
    EXPECT_EQ(up->button()->text(), feature->label(combo));
    EXPECT_TRUE(host.hotKeys->isRegistered(keyK, controlOption));
    EXPECT_EQ(up->messageLabel(), nullptr);

    // The same key for mute: another application holds it now.
    feature->setHotKey(std::nullopt, AppVolumeHotKeyAction::up);
    host.hotKeys->occupy(keyK, controlOption);
    HotKeyRecorder* mute = view.recorder(AppVolumeHotKeyAction::mute);
    QTest::mouseClick(mute->button(), Qt::LeftButton);
    QApplication::sendEvent(mute->button(), &press);
    settle();
    EXPECT_EQ(mute->button()->text(), u"Sin atajo"_s);
    ASSERT_NE(mute->messageLabel(), nullptr);
    EXPECT_EQ(mute->messageLabel()->text(),
              u"Otra app ya usa este atajo. Elige otro. El panel sigue disponible con su atajo y "
              u"desde el icono de la bandeja del sistema."_s);
    EXPECT_EQ(stored(u"hotKey.mute"_s), std::nullopt);

    // The panel's own key, Super+Alt+M, and then the key of another action: the recorder names
    // what of this program has it, and the action stays as it was.
    const quint32 x11M = 58;
    QKeyEvent panelKey(QEvent::KeyPress, Qt::Key_M, Qt::MetaModifier | Qt::AltModifier, x11M, 0, 0);
    ASSERT_EQ(feature->combo(), (HotKeyCombo{46, HotKeyCombo::Modifiers(controlOption)}));
    QTest::mouseClick(mute->button(), Qt::LeftButton);
    QApplication::sendEvent(mute->button(), &panelKey);
    settle();
    ASSERT_NE(mute->messageLabel(), nullptr);
    EXPECT_EQ(mute->messageLabel()->text(),
              u"Vellomira ya usa este atajo para «Abrir el panel del mezclador». Elige otro."_s);
    EXPECT_EQ(stored(u"hotKey.mute"_s), std::nullopt);
    host.hotKeys->release(keyK, controlOption);
    feature->setHotKey(combo, AppVolumeHotKeyAction::up);
    QTest::mouseClick(mute->button(), Qt::LeftButton);
    QApplication::sendEvent(mute->button(), &press);
    settle();
    ASSERT_NE(mute->messageLabel(), nullptr);
    EXPECT_EQ(mute->messageLabel()->text(),
              u"Vellomira ya usa este atajo para «Subir volumen de la app». Elige otro."_s);
    EXPECT_EQ(stored(u"hotKey.mute"_s), std::nullopt);
    EXPECT_EQ(stored(u"hotKey.up"_s), u"40:6"_s);
}

TEST_F(SettingsWidgetTest, APriorityMoveReordersTheRowsItHasAndKeepsTheFocus) {
    attach(headphones, u"Auriculares"_s);
    attach(u"usb"_s, u"DAC USB"_s);
    start();
    OutputPriorityView view(*feature);
    present(view);
    settle();
    ASSERT_EQ(view.rows().size(), 3u);
    OutputPriorityRow* speakersRow = view.rows()[0];
    OutputPriorityRow* headphonesRow = view.rows()[1];
    EXPECT_EQ(speakersRow->name()->text(), u"Altavoces"_s);
    EXPECT_FALSE(speakersRow->upButton()->isEnabled());
    EXPECT_EQ(speakersRow->downButton()->accessibleName(), u"Bajar Altavoces en la prioridad"_s);
    EXPECT_TRUE(speakersRow->disconnected()->isHidden());

    // A keyboard user moves the speakers down one place.
    QToolButton* down = speakersRow->downButton();
    down->setFocus();
    QTest::keyClick(down, Qt::Key_Space);
    settle();
    ASSERT_EQ(view.rows().size(), 3u);
    EXPECT_EQ(view.rows()[0], headphonesRow);
    EXPECT_EQ(view.rows()[1], speakersRow);
    EXPECT_LT(headphonesRow->y(), speakersRow->y());
    EXPECT_FALSE(headphonesRow->upButton()->isEnabled());
    EXPECT_TRUE(speakersRow->upButton()->isEnabled());
    EXPECT_TRUE(down->hasFocus());

    // The USB device goes away: it keeps its place, marked, and the focus stays.
    OutputPriorityRow* usbRow = view.rows()[2];
    host.audio->removeDevice(AudioSystem::Direction::output, u"usb"_s);
    host.advance(1.0);
    QApplication::processEvents();
    ASSERT_EQ(view.rows().size(), 3u);
    EXPECT_EQ(view.rows()[2], usbRow);
    EXPECT_TRUE(usbRow->disconnected()->isVisible());
    EXPECT_EQ(usbRow->disconnected()->text(), u"Desconectada"_s);
    EXPECT_TRUE(usbRow->upButton()->isEnabled());
    EXPECT_TRUE(down->hasFocus());
}

TEST_F(SettingsWidgetTest, AGivenBackEntryGoesAloneAndAnEmptyListTakesNoRoom) {
    defaults.setString(key(u"ignored"_s),
                       u"{\"org.one.Player\":\"Player\",\"org.two.Player\":\"Player\","
                       u"\"org.Browser\":\"navegador\"}"_s);
    feature = makeFeature();
    AppVolumeSettingsBlock block(*feature, host.hotKeys.get(), nullptr, PanelIcons{});
    present(block);
    settle();
    EXPECT_TRUE(block.hiddenDevices()->isHidden());
    IgnoredAppsView& ignored = *block.ignoredApps();
    ASSERT_TRUE(ignored.isVisible());
    EXPECT_EQ(ignored.heading()->text(), u"Apps ignoradas"_s);
    ASSERT_EQ(ignored.rows().size(), 3u);
    RestoreListRow* browserRow = ignored.rows()[0];
    RestoreListRow* second = ignored.rows()[2];
    EXPECT_EQ(browserRow->name()->text(), u"navegador"_s);
    EXPECT_EQ(second->key(), u"org.two.Player"_s);
    EXPECT_EQ(second->button()->accessibleName(), u"Volver a mostrar Player"_s);

    second->button()->setFocus();
    QTest::mouseClick(ignored.rows()[1]->button(), Qt::LeftButton);
    settle();
    ASSERT_EQ(ignored.rows().size(), 2u);
    EXPECT_EQ(ignored.rows()[0], browserRow);
    EXPECT_EQ(ignored.rows()[1], second);
    EXPECT_TRUE(second->button()->hasFocus());
    EXPECT_EQ(stored(u"ignored"_s),
              u"{\"org.Browser\":\"navegador\",\"org.two.Player\":\"Player\"}"_s);

    QTest::mouseClick(second->button(), Qt::LeftButton);
    QTest::mouseClick(browserRow->button(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(ignored.isHidden());
    EXPECT_EQ(stored(u"ignored"_s), std::nullopt);
}

} // namespace
} // namespace vellomira
