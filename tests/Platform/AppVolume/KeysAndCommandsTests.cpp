#include "Features/AppVolume/AppVolumeURL.h"
#include "Platform/AppVolume/MixerTestFixture.h"

namespace vellomira::test {
namespace {

using Direction = AudioSystem::Direction;
using Action = AppVolumeHotKeyAction;

// ⌃⌥↑, ⌃⌥↓ and ⌃⌥0 as the volume keys.
constexpr quint16 upKey = 126;
constexpr quint16 downKey = 125;
constexpr quint16 muteKey = 29;
constexpr quint32 controlOption = 6;

class KeysTest : public MixerTest {
protected:
    void bindKeys() {
        defaults.setString(key(QStringLiteral("hotKey.up")), QStringLiteral("126:6"));
        defaults.setString(key(QStringLiteral("hotKey.down")), QStringLiteral("125:6"));
        defaults.setString(key(QStringLiteral("hotKey.mute")), QStringLiteral("29:6"));
    }
    void press(quint16 keyCode) {
        host.hotKeys->press(keyCode, controlOption);
        host.settle();
    }
    void lift(quint16 keyCode) {
        host.hotKeys->lift(keyCode, controlOption);
        host.settle();
    }
    void stroke(quint16 keyCode) {
        press(keyCode);
        lift(keyCode);
    }

    int panelRequests = 0;
};

TEST_F(KeysTest, AHeldKeyStepsOnPressThenRepeatsUntilABound) {
    bindKeys();
    explained();
    start();
    play(101, player, QStringLiteral("Player"));
    feature->setPercent(12, player);
    host.settle();
    const int timers = host.scheduler->activeTimerCount();

    press(downKey);
    EXPECT_EQ(feature->level(player).percent(), 7);
    host.advance(0.374);
    EXPECT_EQ(feature->level(player).percent(), 7);
    host.advance(0.002);
    EXPECT_EQ(feature->level(player).percent(), 2);
    host.advance(0.09);
    EXPECT_EQ(feature->level(player).percent(), 0);
    // Nothing left to take: the repeat ends by itself.
    host.advance(0.09);
    EXPECT_EQ(host.scheduler->activeTimerCount(), timers);

    // Released before the repeat starts: one step.
    feature->setStep(AppVolumeStep::coarse);
    press(upKey);
    lift(upKey);
    host.advance(1);
    EXPECT_EQ(feature->level(player).percent(), 10);
    EXPECT_EQ(stored(QStringLiteral("step")), QStringLiteral("10"));
}

TEST_F(KeysTest, UpAtTheTopOnlyUnmutes) {
    bindKeys();
    explained();
    start();
    play(101, player, QStringLiteral("Player"));

    press(upKey);
    EXPECT_TRUE(feature->level(player).isNeutral());
    host.advance(1);
    EXPECT_TRUE(feature->level(player).isNeutral());

    press(muteKey);
    EXPECT_TRUE(feature->level(player).isMuted());
    press(upKey);
    EXPECT_FALSE(feature->level(player).isMuted());
    // The unmuting press started a repeat, which its first step ends.
    host.advance(1);
    EXPECT_EQ(feature->level(player).percent(), 100);
}

TEST_F(KeysTest, BeforeTheExplanationTheKeysOnlyShowThePanel) {
    bindKeys();
    start();
    feature->onNeedsPanel = [this] { ++panelRequests; };
    play(101, player, QStringLiteral("Player"));

    press(downKey);
    EXPECT_EQ(panelRequests, 1);
    EXPECT_EQ(feature->permission().state(), AppVolumePermission::State::explaining(player));
    EXPECT_EQ(feature->level(player).percent(), 95);
    host.advance(1);
    EXPECT_EQ(feature->level(player).percent(), 95) << "no repeat";
    press(downKey);
    EXPECT_EQ(panelRequests, 2);
    EXPECT_EQ(feature->level(player).percent(), 95);
}

TEST_F(KeysTest, TheTargetIsTheFrontmostPlayingApplicationElseTheLatestToStart) {
    bindKeys();
    explained();
    start();
    play(101, player, QStringLiteral("Player"));
    stroke(downKey);
    host.clock->advance(5);
    play(102, browser, QStringLiteral("Browser"));
    stroke(downKey);
    EXPECT_EQ(feature->level(player).percent(), 95);
    EXPECT_EQ(feature->level(browser).percent(), 95) << "the one that started last";

    host.applications->bringToFront(101);
    stroke(downKey);
    EXPECT_EQ(feature->level(player).percent(), 90);

    // Ignored, even in front; with nothing else playing, nothing happens.
    feature->ignore(AppAudioRow{player, QStringLiteral("Player"), player, {101}});
    host.audio->endStreams(102);
    host.settle();
    stroke(downKey);
    EXPECT_TRUE(feature->level(player).isNeutral());
    EXPECT_EQ(feature->level(browser).percent(), 95);

    // Nothing plays: the frontmost application is the target, unless it is the program.
    host.applications->bringToFront(102);
    stroke(downKey);
    EXPECT_EQ(feature->level(browser).percent(), 90);
    host.applications->launch(
        {QStringLiteral("vellomira"), QStringLiteral("Vellomira"), MemoryMixerHost::ownPID});
    host.applications->bringToFront(MemoryMixerHost::ownPID);
    stroke(downKey);
    EXPECT_FALSE(feature->levels().byID().contains(QStringLiteral("vellomira")));
}

TEST_F(KeysTest, BindingAKeyAnotherProgramHoldsKeepsTheOldOne) {
    bindKeys();
    start();
    host.hotKeys->occupy(126, 12);
    const HotKeyCombo taken{126, HotKeyCombo::Modifiers::control | HotKeyCombo::Modifiers::shift};
    EXPECT_EQ(feature->setHotKey(taken, Action::up), HotKeyStatus::occupied());
    EXPECT_EQ(feature->actionStatuses().at(Action::up), HotKeyStatus::registered());
    EXPECT_TRUE(host.hotKeys->isRegistered(upKey, controlOption));
    EXPECT_EQ(stored(QStringLiteral("hotKey.up")), QStringLiteral("126:6"));

    EXPECT_EQ(feature->setHotKey(HotKeyCombo{126, {}}, Action::up),
              HotKeyStatus::invalid(HotKeyCombo::ValidationError::needsModifier));
    const HotKeyCombo free{126, HotKeyCombo::Modifiers::command | HotKeyCombo::Modifiers::option};
    EXPECT_EQ(feature->setHotKey(free, Action::up), HotKeyStatus::registered());
    EXPECT_FALSE(host.hotKeys->isRegistered(upKey, controlOption));
    EXPECT_EQ(stored(QStringLiteral("hotKey.up")), QStringLiteral("126:3"));

    EXPECT_EQ(feature->setHotKey(std::nullopt, Action::up), HotKeyStatus::none());
    EXPECT_FALSE(feature->actionStatuses().contains(Action::up));
    EXPECT_FALSE(defaults.contains(key(QStringLiteral("hotKey.up"))));

    // While stopped a binding is only stored; the next start registers it.
    feature->stop();
    EXPECT_EQ(feature->setHotKey(free, Action::mute), HotKeyStatus::none());
    EXPECT_FALSE(host.hotKeys->isRegistered(126, 3));
    start();
    EXPECT_TRUE(host.hotKeys->isRegistered(126, 3));
}

TEST_F(KeysTest, LabelsFollowTheKeyboardLayout) {
    feature = makeFeature();
    EXPECT_EQ(feature->shortcutLabel(), QStringLiteral("Super+Alt+M"));
    host.layout->setCharacter(46, QStringLiteral("µ"));
    EXPECT_EQ(feature->shortcutLabel(), QStringLiteral("Super+Alt+Μ"));
    EXPECT_EQ(feature->label(HotKeyCombo{126, HotKeyCombo::Modifiers::shift}),
              QStringLiteral("Shift+↑"));
}

class CommandsTest : public MixerTest {
protected:
    void SetUp() override {
        explained();
        start();
        play(101, player, QStringLiteral("Player"));
        host.applications->launch(
            {QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), 105});
    }
    void run(const char* url) {
        const auto command = AppVolumeURL::parse(QString::fromUtf8(url));
        ASSERT_TRUE(command) << url;
        feature->handle(*command);
        host.settle();
    }
};

TEST_F(CommandsTest, AppCommandsActOnPlayingOpenOrAlreadyAdjustedApplications) {
    run("vellomira://mixer/volume?app=org.example.Player&percent=40");
    run("vellomira://mixer/mute?app=org.example.Player&state=on");
    run("vellomira://mixer/mute?app=org.example.Player&state=on");
    run("vellomira://mixer/boost?app=org.example.Editor&factor=3");
    EXPECT_EQ(feature->level(player).percent(), 40);
    EXPECT_TRUE(feature->level(player).isMuted());
    EXPECT_EQ(feature->level(QStringLiteral("org.example.Editor")).boost(), 3);
    EXPECT_TRUE(tap(101));

    // Neither playing nor open nor adjusted: dropped.
    run("vellomira://mixer/volume?app=org.example.Gone&percent=40");
    EXPECT_FALSE(feature->levels().byID().contains(QStringLiteral("org.example.Gone")));

    // Quit, but with a level: it applies and is saved under that id.
    host.applications->quit(105);
    run("vellomira://mixer/volume?app=org.example.Editor&percent=20");
    EXPECT_EQ(stored(QStringLiteral("levels")),
              QStringLiteral(R"({"org.example.Editor":{"boost":3,"muted":false,"percent":20},)"
                             R"("org.example.Player":{"muted":true,"percent":40}})"));

    run("vellomira://mixer/mute?app=org.example.Player&state=toggle");
    run("vellomira://mixer/mute?app=org.example.Player&state=off");
    EXPECT_FALSE(feature->level(player).isMuted());
}

TEST_F(CommandsTest, OutputsMustAllBeConnected) {
    host.audio->addDevice(Direction::output,
                          MemoryMixerHost::device(headphones, QStringLiteral("Auriculares")));
    run("vellomira://mixer/output?app=org.example.Player&device=headphones&device=usb");
    EXPECT_TRUE(feature->level(player).outputs().isEmpty());
    run("vellomira://mixer/output?app=org.example.Player&device=headphones&device=speakers");
    EXPECT_EQ(feature->level(player).outputs(), (QStringList{headphones, speakers}));
    EXPECT_EQ(tap(101)->request().outputs.size(), 2u);
    run("vellomira://mixer/output?app=org.example.Player");
    EXPECT_TRUE(feature->level(player).outputs().isEmpty());

    run("vellomira://mixer/default-output?device=usb");
    EXPECT_EQ(host.audio->defaultDevice(Direction::output), speakers);
    run("vellomira://mixer/default-output?device=headphones");
    EXPECT_EQ(host.audio->defaultDevice(Direction::output), headphones);
}

TEST_F(CommandsTest, BeforeTheExplanationOnlyThePanelAndTheDefaultOutputAct) {
    defaults.remove(key(QStringLiteral("permissionExplained")));
    feature = makeFeature();
    start();
    int toggles = 0;
    feature->onHotKey = [&] { ++toggles; };
    host.audio->addDevice(Direction::output,
                          MemoryMixerHost::device(headphones, QStringLiteral("Auriculares")));

    run("vellomira://mixer/volume?app=org.example.Player&percent=40");
    run("vellomira://mixer/panel");
    run("vellomira://mixer/default-output?device=headphones");
    EXPECT_TRUE(feature->level(player).isNeutral());
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(host.audio->defaultDevice(Direction::output), headphones);

    // Ignored applications are never commanded, nor is anything while stopped.
    feature->ignore(AppAudioRow{player, QStringLiteral("Player"), player, {101}});
    explained();
    feature = makeFeature();
    feature->onHotKey = [&] { ++toggles; };
    start();
    run("vellomira://mixer/volume?app=org.example.Player&percent=40");
    EXPECT_TRUE(feature->level(player).isNeutral());
    feature->stop();
    run("vellomira://mixer/panel");
    EXPECT_EQ(toggles, 1);
}

TEST_F(MixerTest, TheAlertVolumeIsReadAndWrittenOffTheMainThread) {
    host.audio->setAlertVolumeReading(40);
    feature = makeFeature();
    feature->refreshAlertVolume();
    EXPECT_FALSE(feature->alertVolume()) << "the answer comes later";
    const auto queue = host.queues->queue(AppVolumeEnvironment::alertQueueLabel);
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue->pendingCount(), 1);
    host.settle();
    EXPECT_EQ(feature->alertVolume(), 40);

    // A reading that was under way when the user moved the slider does not undo the move.
    host.audio->setAlertVolumeReading(180);
    feature->refreshAlertVolume();
    feature->setAlertVolume(150);
    EXPECT_EQ(feature->alertVolume(), 100);
    EXPECT_FALSE(host.audio->writtenAlertVolume());
    host.settle();
    EXPECT_EQ(host.audio->writtenAlertVolume(), 100);
    EXPECT_EQ(feature->alertVolume(), 100);

    host.audio->setAlertVolumeReading(std::nullopt);
    feature->refreshAlertVolume();
    host.settle();
    EXPECT_FALSE(feature->alertVolume());
}

TEST_F(MixerTest, StepAndDensityAreStored) {
    feature = makeFeature();
    feature->setStep(AppVolumeStep::extraFine);
    feature->setDensity(AppVolumeDensity::compact);
    EXPECT_EQ(stored(QStringLiteral("step")), QStringLiteral("1"));
    EXPECT_EQ(stored(QStringLiteral("density")), QStringLiteral("compact"));
    const auto reread = makeFeature();
    EXPECT_EQ(reread->step(), AppVolumeStep::extraFine);
    EXPECT_EQ(reread->density(), AppVolumeDensity::compact);
}

} // namespace
} // namespace vellomira::test
