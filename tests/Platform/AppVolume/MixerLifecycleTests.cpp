#include "Platform/AppVolume/AudioProcessMonitor.h"
#include "Platform/AppVolume/MixerTestFixture.h"

namespace vellomira::test {
namespace {

using Direction = AudioSystem::Direction;

TEST_F(MixerTest, AvailabilityNeedsTheSystemAndASoundServer) {
    const struct {
        QVersionNumber version;
        bool server;
        std::optional<QString> reason;
    } cases[] = {
        {QVersionNumber(14, 1, 2), true, AppVolumeFeature::needsNewerSystemReason},
        {QVersionNumber(13, 6), false, AppVolumeFeature::needsNewerSystemReason},
        {QVersionNumber(14, 2), true, std::nullopt},
        {QVersionNumber(15, 0), true, std::nullopt},
        {QVersionNumber(15, 0), false, AppVolumeFeature::needsSoundServerReason},
    };
    for (const auto& c : cases) {
        host.audio->setAvailable(c.server);
        const auto mixer = makeFeature(c.version);
        EXPECT_EQ(mixer->unavailableReason(), c.reason) << c.version.toString().toStdString();
        EXPECT_EQ(mixer->isAvailable(), !c.reason);
        if (c.reason) {
            try {
                mixer->start(QUuid::createUuid());
                ADD_FAILURE() << "started";
            } catch (const AppVolumeFeature::StartError& error) {
                EXPECT_EQ(error.kind(), AppVolumeFeature::StartError::Kind::unavailable);
            }
            EXPECT_FALSE(mixer->isRunning());
            EXPECT_EQ(host.hotKeys->registrationCount(), 0);
        } else {
            mixer->start(QUuid::createUuid());
            EXPECT_TRUE(mixer->isRunning());
            mixer->stop();
        }
    }
    EXPECT_EQ(AppVolumeFeature::needsNewerSystemReason,
              QStringLiteral("Necesita macOS 14.2 o posterior."));
}

TEST_F(MixerTest, Identity) {
    feature = makeFeature();
    EXPECT_EQ(
        feature->descriptor(),
        (FeatureDescriptor{
            QStringLiteral("app-volume"), QStringLiteral("Mezclador de volumen"),
            QStringLiteral("Baja o silencia una app sin tocar el volumen de las demás."), false}));
}

TEST_F(MixerTest, StoredSettingsAreReadOnceAndFallBackWhenUnreadable) {
    const struct {
        const char* step;
        AppVolumeStep expected;
    } steps[] = {{"5", AppVolumeStep::normal},    {"10", AppVolumeStep::coarse},
                 {"2", AppVolumeStep::fine},      {"1", AppVolumeStep::extraFine},
                 {"3", AppVolumeStep::normal},    {"0", AppVolumeStep::normal},
                 {"abc", AppVolumeStep::normal},  {" 10", AppVolumeStep::normal},
                 {nullptr, AppVolumeStep::normal}};
    for (const auto& c : steps) {
        if (c.step) {
            defaults.setString(key(QStringLiteral("step")), QString::fromUtf8(c.step));
        } else {
            defaults.remove(key(QStringLiteral("step")));
        }
        EXPECT_EQ(makeFeature()->step(), c.expected) << (c.step ? c.step : "none");
    }

    const struct {
        const char* name;
        const char* density;
        const char* ignored;
        const char* explained;
    } unreadable[] = {
        {"capitalised", "Compact", "[\"org.a\"]", "TRUE"},
        {"numbers", "1", "{\"org.a\":1}", "1"},
        {"not JSON", "", "{org.a}", "yes"},
    };
    for (const auto& c : unreadable) {
        defaults.setString(key(QStringLiteral("density")), QString::fromUtf8(c.density));
        defaults.setString(key(QStringLiteral("ignored")), QString::fromUtf8(c.ignored));
        defaults.setString(key(QStringLiteral("hiddenDevices")), QString::fromUtf8(c.ignored));
        defaults.setString(key(QStringLiteral("permissionExplained")),
                           QString::fromUtf8(c.explained));
        const auto mixer = makeFeature();
        EXPECT_EQ(mixer->density(), AppVolumeDensity::comfortable) << c.name;
        EXPECT_TRUE(mixer->ignoredApps().isEmpty()) << c.name;
        EXPECT_TRUE(mixer->hiddenDevices().isEmpty()) << c.name;
        EXPECT_FALSE(mixer->permission().hasSeenExplanation()) << c.name;
    }

    defaults.setString(key(QStringLiteral("density")), QStringLiteral("spacious"));
    defaults.setString(key(QStringLiteral("ignored")), QStringLiteral(R"({"org.a":"A"})"));
    defaults.setString(key(QStringLiteral("permissionExplained")), QStringLiteral("true"));
    const auto mixer = makeFeature();
    EXPECT_EQ(mixer->density(), AppVolumeDensity::spacious);
    EXPECT_EQ(mixer->ignoredApps(),
              (QMap<QString, QString>{{QStringLiteral("org.a"), QStringLiteral("A")}}));
    EXPECT_TRUE(mixer->permission().hasSeenExplanation());
    EXPECT_EQ(mixer->permission().state(), AppVolumePermission::State::ready());
}

TEST_F(MixerTest, HotKeysRegisterAtStartAndGoAtStop) {
    defaults.setString(key(QStringLiteral("hotKey.up")), QStringLiteral("126:6"));
    // Parses, but a key without a modifier is no usable hot key.
    defaults.setString(key(QStringLiteral("hotKey.mute")), QStringLiteral("46:0"));
    defaults.setString(key(QStringLiteral("hotKey.down")), QStringLiteral("down"));
    feature = makeFeature();
    EXPECT_EQ(feature->actionCombos().size(), 1u);
    EXPECT_EQ(host.hotKeys->registrationCount(), 0) << "nothing before the start";

    start();
    start();
    EXPECT_EQ(host.hotKeys->registrationCount(), 2);
    EXPECT_TRUE(host.hotKeys->isRegistered(46, 6));
    EXPECT_TRUE(host.hotKeys->isRegistered(126, 6));
    EXPECT_EQ(feature->hotKeyStatus(), HotKeyStatus::registered());
    EXPECT_EQ(feature->actionStatuses(),
              (std::map<AppVolumeHotKeyAction, HotKeyStatus>{
                  {AppVolumeHotKeyAction::up, HotKeyStatus::registered()}}));

    int toggles = 0;
    feature->onHotKey = [&] { ++toggles; };
    host.hotKeys->press(46, 6);
    host.settle();
    EXPECT_EQ(toggles, 1);

    feature->stop();
    feature->stop();
    EXPECT_EQ(host.hotKeys->registrationCount(), 0);
    EXPECT_EQ(feature->hotKeyStatus(), HotKeyStatus::none());
    EXPECT_TRUE(feature->actionStatuses().empty());
    EXPECT_EQ(feature->actionCombos().size(), 1u);

    // Another program holds the panel's combination: the mixer starts all the same.
    host.hotKeys->occupy(46, 6);
    start();
    EXPECT_EQ(feature->hotKeyStatus(), HotKeyStatus::occupied());
    EXPECT_EQ(feature->actionStatuses().at(AppVolumeHotKeyAction::up), HotKeyStatus::registered());
}

TEST_F(MixerTest, StartRemovesWhatAnEarlierRunLeftBehind) {
    const quint32 leftover =
        host.audio->addLeftoverAggregate(QStringLiteral("Vellomira Volume Tap"));
    const quint32 foreign = host.audio->addLeftoverAggregate(QStringLiteral("Estudio"));
    start();
    ASSERT_EQ(host.audio->aggregateDevices().size(), 1u);
    EXPECT_EQ(host.audio->aggregateDevices().front().id, foreign);
    EXPECT_NE(foreign, leftover);
}

// A run that died with its guard left the applications' streams at its levels; the host holds
// them so until the start's own taps hold the same levels, and only then lets go of the rest.
TEST_F(MixerTest, WhatAnEarlierRunLeftIsLetGoOnceTheStartsTapsAreMade) {
    struct Case {
        const char* story;
        const char* levels;
        std::function<void()> meanwhile;
        // How many taps the start had asked for when it let go; none: whichever.
        std::optional<int> tapsBefore;
    };
    const std::vector<Case> cases = {
        {"two levels",
         R"({"org.example.Player":{"muted":false,"percent":40},)"
         R"("org.example.Browser":{"muted":true,"percent":100}})",
         [] {}, 2},
        {"no level", "{}", [] {}, 0},
        {"a tap the server refuses", R"({"org.example.Player":{"muted":false,"percent":40}})",
         [&] { host.audio->failNextTaps(1, AudioSystemError::Kind::failed); }, 1},
        {"the mixer stopped first", R"({"org.example.Player":{"muted":false,"percent":40}})",
         [&] { feature->stop(); }, std::nullopt},
    };
    explained();
    play(101, player, QStringLiteral("Player"));
    play(102, browser, QStringLiteral("Browser"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        defaults.setString(key(QStringLiteral("levels")), QString::fromUtf8(c.levels));
        const std::size_t released = host.audio->earlierRunReleases().size();
        const int asked = host.audio->openTapCalls();
        feature = makeFeature();
        feature->start(QUuid::createUuid());
        host.scheduler->runPending();
        c.meanwhile();
        // Whatever was asked of the teardown queue so far, ahead of the taps being made.
        host.queues->queue(ProcessTap::teardownQueueLabel)->drain();
        if (c.tapsBefore > 0) {
            EXPECT_EQ(host.audio->earlierRunReleases().size(), released);
        }
        host.settle();
        const std::vector<int> releases = host.audio->earlierRunReleases();
        ASSERT_EQ(releases.size(), released + 1);
        if (c.tapsBefore) {
            EXPECT_EQ(releases.back() - asked, *c.tapsBefore);
        }
        // Once only.
        feature.reset();
        host.settle();
        EXPECT_EQ(host.audio->earlierRunReleases().size(), released + 1);
    }
}

// A player paused when the mixer starts has its level from the start: resumed, it plays under
// the tap made while it was paused, with nothing to make first.
TEST_F(MixerTest, APlayerPausedAtTheStartIsHeldAsAPlayingOne) {
    host.audio->addDevice(Direction::output,
                          MemoryMixerHost::device(headphones, QStringLiteral("Auriculares")));
    host.audio->setPathRule([](const AudioSystem::TapRequest& request) {
        return request.outputs.size() != 1 ? AudioSystem::TapPath::render
                                           : AudioSystem::TapPath::streamControls;
    });
    struct Case {
        const char* level;
        const char* stored;
        float gain;
        std::size_t outputs;
    };
    const std::vector<Case> cases = {
        {"50 %", R"({"org.example.Player":{"muted":false,"percent":50}})", 0.25f, 1},
        {"muted", R"({"org.example.Player":{"muted":true,"percent":100}})", 0.0f, 1},
        {"50 % on two devices",
         R"({"org.example.Player":{"muted":false,"percent":50,)"
         R"("outputs":["speakers","headphones"]}})",
         0.25f, 2},
    };
    explained();
    play(101, player, QStringLiteral("Player"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        host.audio->pause(101);
        defaults.setString(key(QStringLiteral("levels")), QString::fromUtf8(c.stored));
        feature = makeFeature();
        start();
        EXPECT_TRUE(feature->rows().empty()) << "paused, it is not playing";
        const auto held = tap(101);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->request().outputs.size(), c.outputs);
        EXPECT_EQ(held->gains().empty() ? held->request().gain : held->gains().back(), c.gain);

        const int opened = host.audio->openTapCalls();
        host.audio->play(101, player, QStringLiteral("Player"));
        host.advance(AudioProcessMonitor::interval);
        EXPECT_EQ(feature->rows().size(), 1u);
        EXPECT_EQ(tap(101), held);
        EXPECT_EQ(host.audio->openTapCalls(), opened);
        feature.reset();
        host.settle();
    }
}

TEST_F(MixerTest, TheProcessMonitorRunsWhileThePanelIsOpenOrALevelIsStored) {
    explained();
    start();
    play(101, player, QStringLiteral("Player"));
    EXPECT_FALSE(feature->isObserving());
    EXPECT_TRUE(feature->rows().empty());

    feature->setPercent(40, player);
    EXPECT_TRUE(feature->isObserving());
    host.settle();
    EXPECT_EQ(feature->rows().size(), 1u);

    feature->setPercent(100, player);
    EXPECT_FALSE(feature->isObserving());
    EXPECT_TRUE(feature->rows().empty());
    EXPECT_TRUE(feature->listRows().empty());

    feature->beginObserving();
    EXPECT_TRUE(feature->isObserving());
    feature->endObserving();
    EXPECT_FALSE(feature->isObserving());
}

TEST_F(MixerTest, StopLetsEveryTapGoAndKeepsTheSettings) {
    explained();
    start();
    play(101, player, QStringLiteral("Player"));
    play(102, browser, QStringLiteral("Browser"));
    feature->beginObserving();
    feature->setPercent(30, player);
    feature->setPercent(60, browser);
    host.settle();
    ASSERT_EQ(host.audio->runningTaps().size(), 2u);

    feature->stop();
    host.settle();
    EXPECT_TRUE(host.audio->runningTaps().empty());
    EXPECT_EQ(feature->tapCount(), 0);
    EXPECT_FALSE(feature->isObserving());
    EXPECT_TRUE(feature->rows().empty());
    EXPECT_TRUE(feature->outputDevices().empty());
    EXPECT_FALSE(feature->isWatchingOutputs());
    EXPECT_EQ(feature->level(player).percent(), 30);

    // A creation in flight when the mixer stops has its tap stopped when it arrives.
    feature->start(QUuid::createUuid());
    host.scheduler->runPending();
    EXPECT_EQ(host.pendingCreations(), 2);
    feature->stop();
    host.settle();
    EXPECT_TRUE(host.audio->runningTaps().empty());
    EXPECT_EQ(host.audio->taps().size(), 4u);
    EXPECT_TRUE(host.audio->aggregateDevices().empty());
}

TEST_F(MixerTest, TheDeviceEpochKeepsCountingAcrossRuns) {
    host.audio->addDevice(Direction::output,
                          MemoryMixerHost::device(headphones, QStringLiteral("Auriculares")));
    start();
    host.audio->changeDefault(Direction::output, headphones);
    host.settle();
    EXPECT_EQ(feature->deviceEpoch(), 1);
    feature->stop();
    host.audio->changeDefault(Direction::output, speakers);
    host.settle();
    EXPECT_EQ(feature->deviceEpoch(), 1) << "not watched while stopped";
    start();
    host.audio->changeDefault(Direction::output, headphones);
    host.settle();
    EXPECT_EQ(feature->deviceEpoch(), 2);
}

} // namespace
} // namespace vellomira::test
