// The mixer's settings views in the program as its entry builds it, over the in-memory hosts:
// options set in the mixer's row of the features page are saved under their keys.
#include "App/AppVolume/AppVolumeKeysSettingsView.h"
#include "App/AppVolume/AppVolumeSettingsBlock.h"
#include "App/AppVolume/OutputPrioritySettingsView.h"
#include "App/ClipboardHistory/ClipboardHistorySettingsView.h"
#include "App/ClipboardHistory/HotKeyRecorder.h"
#include "App/FeaturesPage.h"
#include "App/MainWindow.h"
#include "App/ProgramFixture.h"
#include "Support/Fixtures.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;

constexpr quint32 x11K = 45;
constexpr quint32 x11V = 55;
constexpr quint32 x11M = 58;

struct SettingsInProgramTest : ::testing::Test {
    test::ProgramFixture program;

    void SetUp() override {
        program.defaults->setBool(u"vellomira.onboarding.completed"_s, true);
        program.defaults->setBool(u"vellomira.features.app-volume.enabled"_s, true);
        AudioSystem::Device headphones;
        headphones.uid = u"headphones"_s;
        headphones.name = u"Auriculares"_s;
        headphones.volumes = {{0, 0.5f}};
        headphones.mutes = {{0, false}};
        headphones.channels = 2;
        headphones.sampleRate = 48000;
        program.desktop.audio->addDevice(AudioSystem::Direction::output, headphones);
        program.host.settle();
    }

    // The block the features page shows now: the page may have made it again.
    template <typename Block = AppVolumeSettingsBlock>
    Block* block() {
        for (auto* block : program.delegate->window()->featuresPage()->findChildren<Block*>()) {
            if (block->isVisible()) {
                return block;
            }
        }
        return nullptr;
    }
    // Records a key with Super and Alt held, as a person presses it.
    void record(HotKeyRecorder* recorder, Qt::Key key, quint32 x11Key) {
        click(recorder->button());
        QKeyEvent press(QEvent::KeyPress, key, Qt::MetaModifier | Qt::AltModifier, x11Key, 0, 0);
        QApplication::sendEvent(recorder->button(), &press);
        program.host.settle();
        QApplication::processEvents();
    }
    // Scrolls the page to the control and clicks it there, as a person would.
    static void click(QAbstractButton* button) {
        for (QWidget* parent = button->parentWidget(); parent; parent = parent->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
                scroll->ensureWidgetVisible(button);
                QApplication::processEvents();
                break;
            }
        }
        QTest::mouseClick(button, Qt::LeftButton);
    }
    std::optional<QString> saved(const QString& name) const {
        return program.defaults->stringValue(u"vellomira.features.app-volume."_s + name);
    }
};

TEST_F(SettingsInProgramTest, OptionsSetInTheMixersRowAreSavedUnderTheirKeys) {
    program.launch();
    ASSERT_EQ(program.model().featureState(u"app-volume"_s), FeatureState::running);
    program.model().setPage(AppModel::Page::category(u"sound"_s));
    program.host.settle();
    QApplication::processEvents();
    AppVolumeSettingsBlock* mixer = block();
    ASSERT_TRUE(mixer);

    QComboBox* density = mixer->keys()->densityPicker();
    density->setFocus();
    QTest::keyClick(density, Qt::Key_Down);
    EXPECT_EQ(density->currentText(), u"Amplio"_s);
    EXPECT_EQ(saved(u"density"_s), u"spacious"_s);

    QComboBox* step = mixer->keys()->stepPicker();
    step->setFocus();
    QTest::keyClick(step, Qt::Key_Up);
    EXPECT_EQ(step->currentText(), u"Grueso, 10 %"_s);
    EXPECT_EQ(saved(u"step"_s), u"10"_s);

    // Super+Alt+K for mute, the design's ⌃⌥K.
    HotKeyRecorder* mute = mixer->keys()->recorder(AppVolumeHotKeyAction::mute);
    click(mute->button());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::MetaModifier | Qt::AltModifier, x11K, 0, 0);
    QApplication::sendEvent(mute->button(), &press);
    program.host.settle();
    EXPECT_EQ(saved(u"hotKey.mute"_s), u"40:6"_s);
    EXPECT_TRUE(program.host.hotKeys->isRegistered(40, 4 | 2));

    // The speakers are the default output and come first; the headphones go up.
    OutputPriorityView* priority = mixer->priority();
    ASSERT_EQ(priority->rows().size(), 2u);
    ASSERT_EQ(priority->rows()[1]->name()->text(), u"Auriculares"_s);
    click(priority->rows()[1]->upButton());
    program.host.settle();
    EXPECT_EQ(saved(u"priority"_s), QString::fromUtf8(test::readFixture(
                                        u"AppVolume/output-priority-headphones-first.json"_s)));
    EXPECT_EQ(priority->rows()[0]->name()->text(), u"Auriculares"_s);
}

// The history panel's key and the mixer's are one program's: recorded on the other page, each is
// refused by the name of what it already does, and stays where it was.
TEST_F(SettingsInProgramTest, EachPagesRecorderNamesTheKeysOfTheOther) {
    program.defaults->setBool(u"vellomira.features.clipboard-history.enabled"_s, true);
    program.launch();
    ASSERT_EQ(program.model().featureState(u"clipboard-history"_s), FeatureState::running);
    ASSERT_EQ(program.model().featureState(u"app-volume"_s), FeatureState::running);

    // Super+Alt+V, the history's key, for mute.
    program.model().setPage(AppModel::Page::category(u"sound"_s));
    program.host.settle();
    QApplication::processEvents();
    ASSERT_TRUE(block());
    HotKeyRecorder* mute = block()->keys()->recorder(AppVolumeHotKeyAction::mute);
    record(mute, Qt::Key_V, x11V);
    ASSERT_NE(mute->messageLabel(), nullptr);
    EXPECT_EQ(mute->messageLabel()->text(),
              u"Vellomira ya usa este atajo para «Abrir historial». Elige otro."_s);
    EXPECT_EQ(saved(u"hotKey.mute"_s), std::nullopt);
    // The history's key still opens the history.
    EXPECT_TRUE(program.host.hotKeys->isRegistered(9, 4 | 2));

    // Super+Alt+M, the mixer panel's key, for the history.
    program.model().setPage(AppModel::Page::category(u"clipboard"_s));
    program.host.settle();
    QApplication::processEvents();
    auto* history = block<ClipboardHistorySettingsView>();
    ASSERT_TRUE(history);
    record(history->recorder(), Qt::Key_M, x11M);
    ASSERT_NE(history->recorder()->messageLabel(), nullptr);
    EXPECT_EQ(history->recorder()->messageLabel()->text(),
              u"Vellomira ya usa este atajo para «Abrir el panel del mezclador». Elige otro."_s);
    EXPECT_EQ(program.delegate->clipboardFeature()->settings().hotKey, HotKeyCombo::default_);
    EXPECT_TRUE(program.host.hotKeys->isRegistered(46, 4 | 2));
}

} // namespace
} // namespace vellomira
