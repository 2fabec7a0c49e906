// The mixer panel in the program as its entry builds it, over the in-memory hosts: its hot key,
// the tray menu, the features page and the mixer's own request reach it, its settings button
// opens the sound page, its buttons' actions for assistive technologies do what their clicks
// do, and it goes when the mixer stops or the program quits.
#include "App/AppVolume/VolumePanel.h"
#include "App/AppVolume/VolumePanelModel.h"
#include "App/FeaturesPageModel.h"
#include "App/ProgramFixture.h"
#include "Platform/AppVolume/AppVolumeFeature.h"

#include <QApplication>
#include <QMenu>
#include <functional>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;
using test::ProgramFixture;

const QString mixerID = u"app-volume"_s;
const QString player = u"org.example.Player"_s;

struct MixerPanelInProgramTest : ::testing::Test {
    ProgramFixture program;
    void SetUp() override {
        program.defaults->setBool(u"vellomira.onboarding.completed"_s, true);
        program.defaults->setBool(u"vellomira.features.app-volume.enabled"_s, true);
        program.host.applications->launch({player, u"Player"_s, 501});
        program.desktop.audio->play(501, player, u"Player"_s);
    }
    VolumePanelController& panel() { return *program.delegate->volumePanel(); }
    AppVolumeFeature& mixer() {
        return *qobject_cast<AppVolumeFeature*>(
            dynamic_cast<QObject*>(program.model().controller().registry().feature(mixerID)));
    }
    // ⌃⌥M: the M key with control and option.
    void pressHotKey() {
        ASSERT_TRUE(program.host.hotKeys->press(46, 4 | 2));
        program.host.settle();
    }
};

TEST_F(MixerPanelInProgramTest, TheHotKeyTheTrayAndTheFeaturesPageOpenThePanel) {
    AppDelegate& delegate = program.launch(true);
    ASSERT_TRUE(delegate.volumePanel());
    pressHotKey();
    ASSERT_TRUE(panel().isOpen());
    auto* window = dynamic_cast<VolumePanel*>(panel().panel());
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(panel().model().list().rows().size(), 1u);
    pressHotKey();
    EXPECT_FALSE(panel().isOpen());
    EXPECT_FALSE(window->isVisible());

    const StatusMenuModel::State state = delegate.menuState();
    ASSERT_TRUE(state.mixer);
    EXPECT_EQ(state.mixer->shortcutLabel, mixer().shortcutLabel());
    delegate.openVolume();
    EXPECT_TRUE(panel().isOpen());
    delegate.openVolume();
    EXPECT_TRUE(panel().isOpen());
    panel().hide();

    FeaturesPageModel page(program.model());
    EXPECT_TRUE(page.showsOpenPanel());
    page.openPanel();
    EXPECT_TRUE(panel().isOpen());
}

TEST_F(MixerPanelInProgramTest, AVolumeHotKeyThatNeedsTheExplanationShowsThePanel) {
    program.launch(true);
    ASSERT_FALSE(panel().isOpen());
    mixer().onNeedsPanel();
    EXPECT_TRUE(panel().isOpen());
}

TEST_F(MixerPanelInProgramTest, TheSettingsButtonClosesThePanelAndOpensTheSoundPage) {
    AppDelegate& delegate = program.launch(true);
    delegate.openVolume();
    panel().model().onOpenSettings();
    EXPECT_FALSE(panel().isOpen());
    ASSERT_TRUE(delegate.window());
    EXPECT_EQ(program.model().page(), AppModel::Page::category(u"sound"_s));
}

TEST_F(MixerPanelInProgramTest, EveryToggleButtonsActionDoesWhatItsClickDoes) {
    AudioSystem::Device headphones;
    headphones.uid = u"headphones"_s;
    headphones.name = u"Auriculares"_s;
    headphones.volumes = {{0, 0.5f}};
    program.desktop.audio->addDevice(AudioSystem::Direction::output, headphones);
    AudioSystem::Device microphone = headphones;
    microphone.uid = u"microphone"_s;
    microphone.name = u"Micrófono"_s;
    program.desktop.audio->addDevice(AudioSystem::Direction::input, microphone);
    program.launch(true);
    program.delegate->openVolume();
    const auto settle = [this] {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            program.host.settle();
        }
    };
    settle();
    auto* shown = dynamic_cast<VolumePanel*>(panel().panel());
    ASSERT_TRUE(shown);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(shown);
    ASSERT_TRUE(window);
    const VolumePanelModel& model = panel().model();
    const auto defaultDevice = [this](AudioSystem::Direction direction) {
        return program.desktop.audio->defaultDevice(direction).value_or(QString());
    };
    const auto output = AudioSystem::Direction::output;
    const auto input = AudioSystem::Direction::input;
    struct Step {
        QString button;
        std::function<bool()> done;
        bool checked;
    };
    const QList<Step> steps = {
        {u"Ecualizador de Player"_s, [&] { return model.equalizerID() == player; }, true},
        {u"Ecualizador de Player"_s, [&] { return !model.equalizerID(); }, false},
        {u"Información de Auriculares"_s, [&] { return model.inspectorID() == u"headphones"_s; },
         true},
        {u"Usar Auriculares como salida predeterminada"_s,
         [&] { return defaultDevice(output) == u"headphones"_s; }, true},
        {u"Entradas"_s, [&] { return model.showsInputs(); }, true},
        {u"Usar Micrófono como entrada predeterminada"_s,
         [&] { return defaultDevice(input) == u"microphone"_s; }, true},
        {u"Salidas"_s, [&] { return !model.showsInputs(); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.button.toStdString());
        QAccessibleInterface* button = test::accessibleElement(window, step.button);
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->state().checkable);
        EXPECT_NE(bool(button->state().checked), step.checked);
        button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        settle();
        EXPECT_TRUE(step.done());
        EXPECT_EQ(bool(test::accessibleElement(window, step.button)->state().checked),
                  step.checked);
    }
}

TEST_F(MixerPanelInProgramTest, ThePanelGoesWhenTheMixerStopsOrTheProgramQuits) {
    AppDelegate& delegate = program.launch(true);
    delegate.openVolume();
    ASSERT_TRUE(panel().isOpen());
    program.model().setFeatureEnabled(false, mixerID);
    EXPECT_FALSE(panel().isOpen());
    // Not running: no tray item, no button, and the hot key is not taken.
    EXPECT_FALSE(delegate.menuState().mixer);
    EXPECT_FALSE(FeaturesPageModel(program.model()).showsOpenPanel());

    program.model().setFeatureEnabled(true, mixerID);
    delegate.openVolume();
    ASSERT_TRUE(panel().isOpen());
    delegate.applicationWillTerminate();
    EXPECT_FALSE(panel().isOpen());
}

} // namespace
} // namespace vellomira
