#include "Features/AppVolume/AppVolumeEqualizer.h"
#include "Platform/AppVolume/MixerTestFixture.h"

#include <numbers>

namespace vellomira::test {
namespace {

using Direction = AudioSystem::Direction;
using Kind = AudioSystemError::Kind;

// The mixer with the explanation accepted long ago, its panel open, and a player playing.
class TapTest : public MixerTest {
protected:
    void SetUp() override {
        explained();
        start();
        play(101, player, QStringLiteral("Player"));
        feature->beginObserving();
        host.settle();
    }

    // The gain the tap starts from: one frame moves it by one ramp step at most.
    static float startingGain(MemoryAudioSystem::MemoryTap& tap) {
        return tap.process({0.5f, 0.5f}).front().front() / 0.5f;
    }
    static QString failure(const char* name) {
        return QStringLiteral("No se pudo ajustar ") + QString::fromUtf8(name) +
               QStringLiteral(". Inténtalo de nuevo.");
    }
};

TEST_F(TapTest, ANewTapStartsAtUnityAndRampsToTheLevel) {
    // A boost is the render's to apply: the streams carry no more than unity.
    feature->setBoost(2, player);
    host.settle();
    const auto made = tap(101);
    ASSERT_TRUE(made);
    EXPECT_NEAR(startingGain(*made), 1.0f, 0.001f);
    EXPECT_FLOAT_EQ(settledGain(*made), 2.0f);

    // Mute, boost and the gain law reach the running tap without a new one.
    feature->setPercent(50, player);
    EXPECT_FLOAT_EQ(settledGain(*made), 0.5f);
    feature->setBoost(4, player);
    EXPECT_FLOAT_EQ(settledGain(*made), 1.0f);
    feature->toggleMute(player);
    EXPECT_FLOAT_EQ(settledGain(*made), 0.0f);
    host.settle();
    EXPECT_EQ(host.audio->taps().size(), 1u);
}

TEST_F(TapTest, BackAtNeutralTheTapPlaysAtUnityForHalfASecond) {
    feature->setBands({6}, player);
    feature->setPercent(50, player);
    host.settle();
    const auto made = tap(101);
    ASSERT_TRUE(made);

    feature->setBands({}, player);
    feature->setPercent(100, player);
    EXPECT_FLOAT_EQ(settledGain(*made), 1.0f);
    host.advance(0.4);
    // Moved away again in time: the same tap goes on.
    feature->setPercent(80, player);
    host.advance(1.0);
    EXPECT_EQ(tap(101), made);
    EXPECT_FLOAT_EQ(settledGain(*made), 0.64f);

    feature->setPercent(100, player);
    host.advance(0.49);
    EXPECT_EQ(tap(101), made);
    host.advance(0.02);
    EXPECT_FALSE(tap(101));
    EXPECT_TRUE(made->isStopped());
}

TEST_F(TapTest, AnApplicationThatPlaysAgainKeepsItsTap) {
    feature->setPercent(40, player);
    host.settle();
    const auto made = tap(101);
    host.audio->pause(101);
    host.advance(20);
    EXPECT_EQ(tap(101), made);
    host.audio->play(101, player, QStringLiteral("Player"));
    host.advance(40);
    EXPECT_EQ(tap(101), made);
    EXPECT_EQ(host.audio->taps().size(), 1u);
}

TEST_F(TapTest, ANewRouteANewProcessOrNewDevicesRebuildTheTap) {
    host.audio->addDevice(Direction::output,
                          MemoryMixerHost::device(headphones, QStringLiteral("Auriculares")));
    feature->setPercent(50, player);
    host.settle();
    auto current = tap(101);
    ASSERT_TRUE(current);

    // The default output first, while the tap follows it.
    const std::function<void()> changes[] = {
        [&] { host.audio->changeDefault(Direction::output, headphones); },
        [&] { host.audio->play(102, player, QStringLiteral("Player")); },
        [&] { feature->setOutputs({speakers}, player); },
    };
    for (const auto& change : changes) {
        change();
        host.scheduler->runPending();
        ASSERT_EQ(host.pendingCreations(), 1);
        // The old tap plays on until its replacement is there.
        EXPECT_FALSE(current->isStopped());
        host.settle();
        const auto replacement = tap(101);
        ASSERT_NE(replacement, current);
        EXPECT_TRUE(current->isStopped());
        EXPECT_NEAR(startingGain(*replacement), 0.0f, 0.001f);
        EXPECT_FLOAT_EQ(settledGain(*replacement), 0.25f);
        current = replacement;
    }
    EXPECT_EQ(current->request().pids, (std::vector<qint32>{101, 102}));
    EXPECT_EQ(current->request().outputs.front().uid, speakers);
}

// A tap made again for a second device takes the streams from the tap before it: from silence
// where that one ran the sound through itself and still plays what it holds, else at the level
// the streams had on their own controls, which they leave as it takes them.
TEST_F(TapTest, AReplacementStartsSilentOnlyWhereTheTapBeforeItRendered) {
    host.audio->addDevice(Direction::output,
                          MemoryMixerHost::device(headphones, QStringLiteral("Auriculares")));
    host.audio->setPathRule([](const AudioSystem::TapRequest& request) {
        return request.equalized || request.outputs.size() != 1
                   ? AudioSystem::TapPath::render
                   : AudioSystem::TapPath::streamControls;
    });
    struct Case {
        const char* before;
        QList<int> bands;
        AudioSystem::TapPath path;
        float start;
    };
    const std::vector<Case> cases = {
        {"the streams' own controls", {}, AudioSystem::TapPath::streamControls, 0.25f},
        {"a tap with an equaliser", {6}, AudioSystem::TapPath::render, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        feature->setOutputs({speakers}, player);
        feature->setBands(c.bands, player);
        feature->setPercent(50, player);
        host.settle();
        const auto before = tap(101);
        ASSERT_TRUE(before);
        ASSERT_EQ(before->path(), c.path);

        feature->setOutputs({speakers, headphones}, player);
        host.settle();
        const auto both = tap(101);
        ASSERT_TRUE(both);
        ASSERT_NE(both, before);
        EXPECT_TRUE(before->isStopped());
        EXPECT_NEAR(startingGain(*both), c.start, 0.001f);
        EXPECT_NEAR(settledGain(*both), 0.25f, 0.001f);
    }
}

TEST_F(TapTest, ATapWhoseDeviceSomeoneRemovedIsMadeAgain) {
    feature->setBands({6}, player);
    feature->setPercent(50, player);
    host.settle();
    const auto lost = tap(101);
    ASSERT_TRUE(lost);

    // Another program, or a reload of the server's modules, removes the tap's device.
    host.audio->destroyAggregateDevice(lost->deviceID());
    host.settle();
    const auto replacement = tap(101);
    ASSERT_TRUE(replacement);
    EXPECT_NE(replacement, lost);
    EXPECT_FALSE(replacement->isStopped());
    // The equaliser's band leaves a steady level as it is, within its rounding.
    EXPECT_NEAR(settledGain(*replacement), 0.25f, 0.001f);
    EXPECT_EQ(host.audio->runningTaps().size(), 1u);
}

TEST_F(TapTest, ADeviceSomeoneMovedTheApplicationToBecomesItsOutput) {
    host.audio->addDevice(Direction::output,
                          MemoryMixerHost::device(headphones, QStringLiteral("Auriculares")));
    feature->setOutputs({speakers, headphones}, player);
    feature->setPercent(50, player);
    host.settle();
    const auto both = tap(101);
    ASSERT_TRUE(both);
    int levelChanges = 0;
    // Disconnected when the test ends, before the fixture stops the mixer.
    QObject scope;
    QObject::connect(feature.get(), &AppVolumeFeature::levelsChanged, &scope,
                     [&] { ++levelChanges; });

    // Another volume control moves it to the headphones: chosen as in the panel's output menu,
    // saved, and the level acts there through a tap made anew.
    host.audio->moveElsewhere(101, headphones);
    host.settle();
    EXPECT_EQ(feature->level(player).outputs(), QStringList{headphones});
    EXPECT_EQ(levelChanges, 1);
    EXPECT_EQ(
        stored(QStringLiteral("levels")),
        QStringLiteral(
            R"({"org.example.Player":{"muted":false,"outputs":["headphones"],"percent":50}})"));
    const auto moved = tap(101);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(both->isStopped());
    EXPECT_EQ(moved->request().outputs, (std::vector<AudioSystem::TapOutput>{{headphones, 2}}));
    EXPECT_FLOAT_EQ(settledGain(*moved), 0.25f);

    // Told again, or about a process the mixer holds no level for: nothing changes.
    play(102, browser, QStringLiteral("Browser"));
    host.audio->moveElsewhere(101, headphones);
    host.audio->moveElsewhere(102, headphones);
    host.audio->moveElsewhere(555, speakers);
    host.settle();
    EXPECT_EQ(levelChanges, 1);
    EXPECT_EQ(tap(101), moved);
    EXPECT_TRUE(feature->level(browser).isNeutral());
    EXPECT_FALSE(tap(102));
}

TEST_F(TapTest, ChangesDuringACreationReachTheTapThatIsMade) {
    feature->setPercent(50, player);
    feature->setPercent(20, player);
    QList<int> bands = AppVolumeEqualizer::flat();
    bands[5] = 12; // 1 kHz
    feature->setBands(bands, player);
    EXPECT_EQ(host.pendingCreations(), 1);
    host.settle();
    ASSERT_EQ(host.audio->taps().size(), 1u);

    std::vector<float> tone;
    for (int i = 0; i < 4800; ++i) {
        const auto value =
            static_cast<float>(0.1 * std::sin(2 * std::numbers::pi * 1000 * i / 48000.0));
        tone.push_back(value);
        tone.push_back(value);
    }
    const auto played = tap(101)->process(tone).front();
    float peak = 0;
    for (std::size_t i = played.size() / 2; i < played.size(); ++i) {
        peak = std::max(peak, std::abs(played[i]));
    }
    // 20 % is a gain of 0.04; the band adds its 12 dB.
    EXPECT_NEAR(20 * std::log10(peak / (0.1f * 0.04f)), 12.0, 0.5);
}

TEST_F(TapTest, ATapThatArrivesAfterTheLevelWentBackIsStopped) {
    feature->setPercent(50, player);
    host.scheduler->runPending();
    feature->setPercent(100, player);
    host.settle();
    EXPECT_FALSE(tap(101));
    ASSERT_EQ(host.audio->taps().size(), 1u);
    EXPECT_TRUE(host.audio->taps().front()->isStopped());
}

TEST_F(TapTest, AFirstFailureGivesTheLevelUpAndSaysSo) {
    host.audio->failNextTaps(1, Kind::failed);
    feature->setPercent(50, player);
    host.settle();
    EXPECT_FALSE(tap(101));
    EXPECT_TRUE(feature->level(player).isNeutral());
    EXPECT_FALSE(stored(QStringLiteral("levels")));
    EXPECT_EQ(feature->footerMessage(), failure("Player"));
    host.advance(3.9);
    EXPECT_TRUE(feature->footerMessage());
    host.advance(0.2);
    EXPECT_FALSE(feature->footerMessage());
}

TEST_F(TapTest, AFailedRebuildTellsOnlyWhenTheNextCreationFailsToo) {
    host.audio->addDevice(Direction::output,
                          MemoryMixerHost::device(headphones, QStringLiteral("Auriculares")));
    feature->setPercent(50, player);
    host.settle();
    const auto first = tap(101);

    // The rebuild fails: the old tap goes, silently, and the next try succeeds.
    host.audio->failNextTaps(1, Kind::failed);
    feature->setOutputs({headphones}, player);
    host.advance(2.1);
    EXPECT_TRUE(first->isStopped());
    EXPECT_TRUE(tap(101));
    EXPECT_FALSE(feature->footerMessage());

    // The rebuild fails and so do the next two tries: the second failure says so, once, and
    // the level stays.
    int shown = 0;
    // Disconnected when the test ends, before the fixture stops the mixer.
    QObject scope;
    QObject::connect(feature.get(), &AppVolumeFeature::footerMessageChanged, &scope,
                     [&] { shown += feature->footerMessage() ? 1 : 0; });
    const int calls = host.audio->openTapCalls();
    host.audio->failNextTaps(3, Kind::failed);
    feature->setOutputs({}, player);
    host.advance(2.1);
    EXPECT_EQ(feature->footerMessage(), failure("Player"));
    EXPECT_EQ(feature->level(player).percent(), 50);
    host.advance(10);
    EXPECT_TRUE(tap(101));
    EXPECT_EQ(host.audio->openTapCalls(), calls + 4);
    EXPECT_EQ(shown, 1);
}

TEST_F(TapTest, ARefusedRecordingStopsEveryTap) {
    play(102, browser, QStringLiteral("Browser"));
    feature->setPercent(50, browser);
    host.settle();
    const auto other = tap(102);
    ASSERT_TRUE(other);

    host.audio->failNextTaps(1, Kind::permissionDenied);
    feature->setPercent(50, player);
    host.settle();
    EXPECT_EQ(feature->permission().state(), AppVolumePermission::State::denied());
    EXPECT_TRUE(other->isStopped());
    EXPECT_TRUE(host.audio->runningTaps().empty());
    EXPECT_FALSE(feature->footerMessage());
    EXPECT_EQ(feature->level(player).percent(), 50) << "the levels wait for the permission";

    // Opening the panel again tries once more.
    feature->endObserving();
    feature->beginObserving();
    host.settle();
    EXPECT_EQ(host.audio->runningTaps().size(), 2u);
}

TEST_F(TapTest, SilenceAloneIsNoRefusal) {
    feature->setPercent(50, player);
    host.settle();
    // A paused player keeps its stream open and plays silence: nothing is heard in 2 s.
    host.advance(2.5);
    EXPECT_EQ(feature->permission().state(), AppVolumePermission::State::ready());
    EXPECT_TRUE(tap(101));

    // The server's word that it refuses to record is what counts.
    feature->setPercent(100, player);
    host.advance(1);
    feature->setPercent(50, player);
    host.settle();
    host.audio->refuseCapture(*tap(101));
    host.advance(2.5);
    EXPECT_EQ(feature->permission().state(), AppVolumePermission::State::denied());
    EXPECT_TRUE(host.audio->runningTaps().empty());
}

TEST_F(TapTest, OnceAudioWasHeardNoTapIsJudgedByItsSilence) {
    feature->setPercent(50, player);
    host.settle();
    tap(101)->process({0.5f, 0.5f});
    host.advance(2.5);
    EXPECT_TRUE(feature->permission().audioConfirmed());

    play(102, browser, QStringLiteral("Browser"));
    feature->setPercent(50, browser);
    host.settle();
    host.audio->refuseCapture(*tap(102));
    host.advance(2.5);
    EXPECT_EQ(feature->permission().state(), AppVolumePermission::State::ready());
}

TEST_F(TapTest, ANewerMessageIsShownForFourSecondsOfItsOwn) {
    host.audio->failNextTaps(1, Kind::failed);
    feature->setPercent(50, player);
    host.settle();
    host.advance(3);
    play(102, browser, QStringLiteral("Browser"));
    host.audio->failNextTaps(1, Kind::failed);
    feature->setPercent(50, browser);
    host.settle();
    EXPECT_EQ(feature->footerMessage(), failure("Browser"));
    host.advance(3.9);
    EXPECT_EQ(feature->footerMessage(), failure("Browser"));
    host.advance(0.2);
    EXPECT_FALSE(feature->footerMessage());
}

TEST_F(TapTest, TheExplainedApplicationGetsNoTap) {
    defaults.remove(key(QStringLiteral("permissionExplained")));
    feature->stop();
    feature = makeFeature();
    start();
    feature->beginObserving();
    host.settle();
    feature->setPercent(50, player);
    host.settle();
    EXPECT_EQ(feature->permission().state(), AppVolumePermission::State::explaining(player));
    EXPECT_FALSE(tap(101));
    EXPECT_EQ(host.audio->openTapCalls(), 0);

    feature->acceptExplanation();
    host.settle();
    EXPECT_TRUE(tap(101));
}

TEST(TapPlanningTest, WithoutARouteOfItsOwnNoDeviceIsRead) {
    MemoryMixerHost host;
    host.audio->addDevice(Direction::output, MemoryMixerHost::device(QStringLiteral("speakers"),
                                                                     QStringLiteral("Altavoces")));
    host.audio->changeDefault(Direction::output, QStringLiteral("speakers"));
    MemoryUserDefaults defaults;
    defaults.setString(QStringLiteral("vellomira.features.app-volume.permissionExplained"),
                       QStringLiteral("true"));
    Preferences preferences(defaults);
    AppVolumeEnvironment environment = AppVolumeEnvironment::live(host.hosts());
    int reads = 0;
    environment.outputs.read = [read = environment.outputs.read, &reads] {
        ++reads;
        return read();
    };
    AppVolumeFeature mixer(QVersionNumber(15, 0), HotKeyCombos::appVolume, preferences,
                           environment);
    mixer.start(QUuid::createUuid());
    host.applications->launch({QStringLiteral("org.a"), QStringLiteral("A"), 101});
    host.audio->play(101, QStringLiteral("org.a"), QStringLiteral("A"));
    mixer.setPercent(50, QStringLiteral("org.a"));
    host.settle();
    EXPECT_TRUE(host.audio->runningTap(101));
    EXPECT_EQ(reads, 0);

    mixer.setOutputs({QStringLiteral("speakers")}, QStringLiteral("org.a"));
    host.settle();
    EXPECT_GT(reads, 0);
    mixer.stop();
}

} // namespace
} // namespace vellomira::test
