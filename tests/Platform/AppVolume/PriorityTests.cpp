#include "Platform/AppVolume/MixerTestFixture.h"

namespace vellomira::test {
namespace {

using Direction = AudioSystem::Direction;

// The mixer with two applications adjusted and tapped, the panel closed.
class OutputChangeTest : public MixerTest {
protected:
    void SetUp() override {
        host.audio->addDevice(
            Direction::output,
            MemoryMixerHost::device(headphones, QStringLiteral("Auriculares"), 44100));
        host.audio->addDevice(
            Direction::output,
            MemoryMixerHost::device(QStringLiteral("hdmi"), QStringLiteral("Pantalla")));
        explained();
        start();
        play(101, player, QStringLiteral("Player"));
        play(102, browser, QStringLiteral("Browser"));
        feature->setPercent(50, player);
        feature->setPercent(50, browser);
        feature->setOutputs({QStringLiteral("hdmi")}, browser);
        host.settle();
        playerTap = tap(101);
        browserTap = tap(102);
        ASSERT_TRUE(playerTap && browserTap);
    }

    // Only the player's tap, which follows the default output, was made again; the browser's,
    // on a device of its own, plays on untouched.
    bool rebuiltOnlyThePlayer() {
        host.settle();
        return tap(101) != playerTap && playerTap->isStopped() && tap(102) == browserTap &&
               !browserTap->isStopped();
    }
    void keepTaps() {
        playerTap = tap(101);
        browserTap = tap(102);
    }

    std::shared_ptr<MemoryAudioSystem::MemoryTap> playerTap;
    std::shared_ptr<MemoryAudioSystem::MemoryTap> browserTap;
};

TEST_F(OutputChangeTest, ANewDefaultOutputRebuildsOnlyTheTapsThatFollowIt) {
    struct Case {
        const char* change;
        std::function<void()> make;
        QString newDefault;
        double rate;
    };
    const std::vector<Case> cases = {
        {"the user picks the headphones",
         [&] { host.audio->changeDefault(Direction::output, headphones); }, headphones, 44100},
        {"the user picks the speakers again",
         [&] { host.audio->changeDefault(Direction::output, speakers); }, speakers, 48000},
        {"the priority list picks the headphones plugged in again",
         [&] {
             feature->movePriority(headphones, -1);
             host.audio->removeDevice(Direction::output, headphones);
             host.settle();
             host.audio->addDevice(
                 Direction::output,
                 MemoryMixerHost::device(headphones, QStringLiteral("Auriculares"), 44100));
         },
         headphones, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.make();
        ASSERT_TRUE(rebuiltOnlyThePlayer());
        EXPECT_EQ(host.audio->defaultDevice(Direction::output), c.newDefault);
        EXPECT_EQ(tap(101)->request().outputs.front().uid, c.newDefault);
        EXPECT_EQ(tap(101)->request().sampleRate, c.rate);
        EXPECT_EQ(tap(102)->request().outputs.front().uid, QStringLiteral("hdmi"));
        keepTaps();
    }
}

TEST_F(OutputChangeTest, ARateChangeMattersToTheTapsOnThatDevice) {
    // Neither the default nor a tap's device: nothing to rebuild.
    host.audio->changeSampleRate(Direction::output, headphones, 48000);
    host.settle();
    EXPECT_EQ(feature->deviceEpoch(), 0);
    EXPECT_EQ(tap(101), playerTap);

    // The default output's: the taps that follow it.
    host.audio->changeSampleRate(Direction::output, speakers, 44100);
    EXPECT_TRUE(rebuiltOnlyThePlayer());
    EXPECT_EQ(tap(101)->request().sampleRate, 44100);

    // The browser's own device: its tap must not run at the old one.
    keepTaps();
    host.audio->changeSampleRate(Direction::output, QStringLiteral("hdmi"), 44100);
    host.settle();
    EXPECT_EQ(tap(101), playerTap);
    EXPECT_NE(tap(102), browserTap);
    EXPECT_EQ(tap(102)->request().sampleRate, 44100);

    // After the default moved, the old default's rate is no concern any more.
    host.audio->changeDefault(Direction::output, headphones);
    host.settle();
    const int epoch = feature->deviceEpoch();
    host.audio->changeSampleRate(Direction::output, speakers, 48000);
    host.settle();
    EXPECT_EQ(feature->deviceEpoch(), epoch);
}

// The taps live on the sound server, which keeps them across a sleep: one rebuilt at the wake
// would break the sound the levels held through it.
TEST_F(OutputChangeTest, AWakeFromSleepLeavesEveryTapAsItIs) {
    host.session->post(SessionNotification::didWake);
    host.session->post(SessionNotification::screensDidWake);
    host.settle();
    EXPECT_EQ(feature->deviceEpoch(), 0);
    EXPECT_EQ(tap(101), playerTap);
    EXPECT_EQ(tap(102), browserTap);
    EXPECT_FALSE(playerTap->isStopped());
}

TEST_F(MixerTest, ThePriorityPicksTheDefaultWhenDevicesComeAndGo) {
    host.audio->addDevice(Direction::output,
                          MemoryMixerHost::device(headphones, QStringLiteral("Auriculares")));
    start();
    // Headphones first, then the speakers.
    feature->movePriority(headphones, -1);
    EXPECT_EQ(
        stored(QStringLiteral("priority")),
        QStringLiteral(
            R"([{"uid":"headphones","name":"Auriculares"},{"uid":"speakers","name":"Altavoces"}])"));
    EXPECT_TRUE(feature->isWatchingOutputs());

    host.audio->removeDevice(Direction::output, headphones);
    host.settle();
    EXPECT_EQ(host.audio->defaultDevice(Direction::output), speakers);
    // Plugged in again, ahead of the current default: it becomes the default.
    host.audio->addDevice(Direction::output,
                          MemoryMixerHost::device(headphones, QStringLiteral("Auriculares")));
    host.settle();
    EXPECT_EQ(host.audio->defaultDevice(Direction::output), headphones);
    EXPECT_EQ(feature->priorityRows(),
              (std::vector<OutputPriority::Row>{{headphones, QStringLiteral("Auriculares"), true},
                                                {speakers, QStringLiteral("Altavoces"), true}}));

    // A default the user picks by hand stays.
    host.audio->changeDefault(Direction::output, speakers);
    host.settle();
    EXPECT_EQ(host.audio->defaultDevice(Direction::output), speakers);
}

TEST_F(MixerTest, MovingInThePriorityListStoresEveryRow) {
    host.audio->addDevice(Direction::output,
                          MemoryMixerHost::device(headphones, QStringLiteral("Auriculares")));
    start();
    feature->refreshPriority();
    EXPECT_EQ(feature->priorityRows().size(), 2u);
    EXPECT_FALSE(stored(QStringLiteral("priority")));

    const QString headphonesFirst = QStringLiteral(
        R"([{"uid":"headphones","name":"Auriculares"},{"uid":"speakers","name":"Altavoces"}])");
    feature->movePriority(headphones, -1);
    EXPECT_EQ(stored(QStringLiteral("priority")), headphonesFirst);
    // Past either end the order stays, and is written all the same.
    for (const auto& [uid, offset] : {std::pair(headphones, -1), std::pair(speakers, 1)}) {
        defaults.remove(key(QStringLiteral("priority")));
        feature->movePriority(uid, offset);
        EXPECT_EQ(stored(QStringLiteral("priority")), headphonesFirst);
    }
    feature->movePriority(speakers, -1);
    EXPECT_EQ(feature->priority().entries().front().uid, speakers);

    // A listed device that is gone keeps its place and its stored name.
    host.audio->removeDevice(Direction::output, headphones);
    host.settle();
    feature->refreshPriority();
    EXPECT_EQ(feature->priorityRows().back(),
              (OutputPriority::Row{headphones, QStringLiteral("Auriculares"), false}));
}

} // namespace
} // namespace vellomira::test
