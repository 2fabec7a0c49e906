#include "Features/AppVolume/AppVolumeEqualizer.h"
#include "Platform/AppVolume/AudioProcessMonitor.h"
#include "Platform/AppVolume/MixerTestFixture.h"

namespace vellomira::test {
namespace {

using Direction = AudioSystem::Direction;

// As the sound server decides: its own controls give one volume, mute and device.
AudioSystem::TapPath serverPath(const AudioSystem::TapRequest& request) {
    return request.equalized || request.outputs.size() != 1 ? AudioSystem::TapPath::render
                                                            : AudioSystem::TapPath::streamControls;
}

// An application silent for longer than the quiet spell keeps its level and the mixer's mute on
// whatever streams it has or opens next, and on what the server saves for them. On paused
// streams a tap that runs the sound through itself rests, its level held on the streams' own
// controls; one whose application closed its streams stays whole for the next ones, also once
// its processes are all gone.
TEST_F(MixerTest, AQuietApplicationKeepsItsLevelAndOnlyARenderingTapRests) {
    host.audio->addDevice(Direction::output,
                          MemoryMixerHost::device(headphones, QStringLiteral("Auriculares")));
    host.audio->setPathRule(serverPath);
    struct Case {
        const char* story;
        std::function<void()> level;
        std::function<void()> silence;
        // The gain the level holds at.
        float gain;
        // The tap made first takes the sound through itself.
        bool renders;
        // After the quiet spell the level holds on the streams' own controls alone.
        bool rests;
    };
    const std::vector<Case> cases = {
        {"50 %, its stream closed", [&] { feature->setPercent(50, player); },
         [&] { host.audio->endStreams(101); }, 0.25f, false, false},
        {"muted, paused", [&] { feature->toggleMute(player); }, [&] { host.audio->pause(101); },
         0.0f, false, false},
        {"50 % on two devices, paused",
         [&] {
             feature->setOutputs({speakers, headphones}, player);
             feature->setPercent(50, player);
         },
         [&] { host.audio->pause(101); }, 0.25f, true, true},
        {"an equaliser, its stream closed",
         [&] {
             QList<int> bands = AppVolumeEqualizer::flat();
             bands[5] = 6;
             feature->setBands(bands, player);
             feature->setPercent(50, player);
         },
         [&] { host.audio->endStreams(101); }, 0.25f, true, false},
        {"50 %, the application quit", [&] { feature->setPercent(50, player); },
         [&] {
             host.audio->endStreams(101);
             host.audio->setProcessInfo(101, std::nullopt);
         },
         0.25f, false, false},
    };
    explained();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        defaults.setString(key(QStringLiteral("levels")), QStringLiteral("{}"));
        feature = makeFeature();
        start();
        play(101, player, QStringLiteral("Player"));
        c.level();
        host.advance(AudioProcessMonitor::interval);
        const auto playing = tap(101);
        ASSERT_TRUE(playing);
        EXPECT_EQ(playing->path() == AudioSystem::TapPath::render, c.renders);

        c.silence();
        host.advance(29.9);
        EXPECT_EQ(tap(101), playing) << "the quiet spell keeps the tap whole";
        host.advance(2.0 * AudioProcessMonitor::interval);
        const auto resting = tap(101);
        ASSERT_TRUE(resting);
        EXPECT_EQ(resting == playing, !c.rests);
        EXPECT_EQ(resting->path(),
                  c.rests ? AudioSystem::TapPath::streamControls : playing->path());
        EXPECT_EQ(resting->gains().back(), c.gain);
        if (c.rests) {
            EXPECT_EQ(resting->request().outputs.size(), 1u);
            EXPECT_EQ(resting->request().outputs.front().uid, speakers)
                << "it rests on the device chosen first";
        }
        // A rendering tap is kept behind its rest, for the application's next sound.
        EXPECT_EQ(host.audio->runningTaps().size(), c.rests ? 2u : 1u);
        host.advance(600);
        EXPECT_EQ(tap(101), resting) << "resting, it holds for as long as the application runs";

        // Playing again: the tap kept behind the rest takes the streams back, not made anew.
        const int opened = host.audio->openTapCalls();
        host.audio->play(101, player, QStringLiteral("Player"));
        host.advance(AudioProcessMonitor::interval);
        const auto again = tap(101);
        ASSERT_TRUE(again);
        EXPECT_EQ(again, playing);
        EXPECT_EQ(again->gains().back(), c.gain);
        EXPECT_EQ(host.audio->openTapCalls(), opened);
        EXPECT_EQ(resting->isStopped(), c.rests);
        EXPECT_EQ(host.audio->runningTaps().size(), 1u);
        feature.reset();
        host.settle();
    }
}

// Notifiers and scripts play each sound from a process of its own (paplay, canberra-gtk-play),
// ended long before the next sound: the application's tap waits for the next one whatever
// processes are left, a new process's tap takes over from it, and a sound over before its tap
// was made leaves the tap and the level as they are. Only another application playing from one
// of its process numbers ends it.
TEST_F(MixerTest, AnApplicationThatPlaysEachSoundFromAProcessOfItsOwnKeepsItsLevelBetweenSounds) {
    struct Case {
        const char* story;
        std::function<void()> level;
        float gain;
    };
    const std::vector<Case> cases = {
        {"50 %", [&] { feature->setPercent(50, player); }, 0.25f},
        {"muted", [&] { feature->toggleMute(player); }, 0.0f},
    };
    const QString other = QStringLiteral("org.example.Other");
    explained();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        defaults.setString(key(QStringLiteral("levels")), QStringLiteral("{}"));
        feature = makeFeature();
        start();
        // A process of no window of its own, named by the application it plays for.
        const auto sound = [&](qint32 pid) {
            host.audio->play(pid, player, QStringLiteral("Player"));
            host.settle();
        };
        const auto ended = [&](qint32 pid) {
            host.audio->endStreams(pid);
            host.audio->setProcessInfo(pid, std::nullopt);
            host.settle();
        };
        sound(201);
        c.level();
        host.advance(AudioProcessMonitor::interval);
        const auto first = tap(201);
        ASSERT_TRUE(first);
        ended(201);

        host.advance(45);
        EXPECT_EQ(tap(201), first);
        EXPECT_FALSE(first->isStopped()) << "held through the quiet spell, no process left";
        EXPECT_EQ(first->gains().back(), c.gain);

        sound(202);
        const auto second = tap(202);
        ASSERT_TRUE(second);
        EXPECT_NE(second, first);
        EXPECT_EQ(second->gains().back(), c.gain);
        EXPECT_TRUE(first->isStopped());
        ended(202);
        host.advance(45);

        // Over before its tap was made: a tap goes on holding the level, for the sound before
        // or for this one, and the level stays.
        host.audio->play(203, player, QStringLiteral("Player"));
        host.scheduler->runPending();
        host.audio->endStreams(203);
        host.audio->setProcessInfo(203, std::nullopt);
        host.advance(2.0 * AudioProcessMonitor::interval);
        const auto holding = tap(203) ? tap(203) : tap(202);
        ASSERT_TRUE(holding);
        EXPECT_FALSE(holding->isStopped());
        EXPECT_EQ(holding->gains().back(), c.gain);
        EXPECT_EQ(host.audio->runningTaps().size(), 1u);
        EXPECT_EQ(feature->level(player).gain(), c.gain);
        EXPECT_FALSE(feature->footerMessage().has_value());

        // The number went to another program, which plays at its own volume.
        const qint32 reused = holding->request().pids.front();
        host.audio->play(reused, other, QStringLiteral("Other"));
        host.settle();
        host.advance(AudioProcessMonitor::interval);
        EXPECT_TRUE(holding->isStopped());
        EXPECT_FALSE(tap(reused));
        EXPECT_EQ(feature->level(player).gain(), c.gain);
        feature.reset();
        host.settle();
    }
}

// A level or a mute set on an application the panel lists while it plays nothing (a player
// stopped, a notifier whose process ended) is held by a tap made at once for its processes'
// next streams, which then start under it.
TEST_F(MixerTest, AChangeMadeWhileAListedApplicationPlaysNothingHoldsForItsNextStreams) {
    struct Case {
        const char* story;
        std::function<void()> change;
        bool processEnded;
        float gain;
    };
    const std::vector<Case> cases = {
        {"muted, the player stopped", [&] { feature->toggleMute(player); }, false, 0.0f},
        {"50 %, the player stopped", [&] { feature->setPercent(50, player); }, false, 0.25f},
        {"muted, the notifier's process ended", [&] { feature->toggleMute(player); }, true, 0.0f},
    };
    explained();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        defaults.setString(key(QStringLiteral("levels")), QStringLiteral("{}"));
        feature = makeFeature();
        start();
        feature->beginObserving();
        play(101, player, QStringLiteral("Player"));
        host.advance(AudioProcessMonitor::interval);
        EXPECT_FALSE(tap(101)) << "nothing to hold at 100 %";
        host.audio->endStreams(101);
        if (c.processEnded) {
            host.audio->setProcessInfo(101, std::nullopt);
        }
        host.advance(AudioProcessMonitor::interval);

        c.change();
        host.settle();
        const auto held = tap(101);
        ASSERT_TRUE(held) << "made before the next stream";
        EXPECT_EQ(held->gains().back(), c.gain);
        EXPECT_FALSE(feature->footerMessage().has_value());

        host.audio->play(101, player, QStringLiteral("Player"));
        host.advance(AudioProcessMonitor::interval);
        EXPECT_EQ(tap(101), held);
        EXPECT_FALSE(held->isStopped());
        feature.reset();
        host.settle();
    }
}

TEST_F(MixerTest, AnApplicationRoutedToTwoDevicesPlaysOnBothAtItsLevel) {
    host.audio->addDevice(Direction::output,
                          MemoryMixerHost::device(headphones, QStringLiteral("Auriculares")));
    explained();
    start();
    play(101, player, QStringLiteral("Player"));
    feature->beginObserving();
    feature->setBoost(2, player);
    feature->setOutputs({speakers, headphones}, player);
    host.settle();

    const auto routed = tap(101);
    ASSERT_TRUE(routed);
    ASSERT_EQ(routed->request().outputs.size(), 2u);
    const auto played = routed->process(std::vector<float>(2 * 4800, 0.25f));
    // Twice as loud on each device, the application's own output silent.
    EXPECT_FLOAT_EQ(played[0].back(), 0.5f);
    EXPECT_FLOAT_EQ(played[1].back(), 0.5f);
    EXPECT_TRUE(host.audio->isDirectOutputSilent(101));

    // Back to the default output only: one device again, the same gain.
    feature->setOutputs({}, player);
    host.settle();
    ASSERT_EQ(tap(101)->request().outputs.size(), 1u);
    EXPECT_FLOAT_EQ(settledGain(*tap(101)), 2.0f);
}

} // namespace
} // namespace vellomira::test
