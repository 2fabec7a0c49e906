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
// controls; one whose application closed its streams stays whole for the next ones. Only an
// application whose processes are all gone loses its tap.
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
        bool processGone;
    };
    const std::vector<Case> cases = {
        {"50 %, its stream closed", [&] { feature->setPercent(50, player); },
         [&] { host.audio->endStreams(101); }, 0.25f, false, false, false},
        {"muted, paused", [&] { feature->toggleMute(player); }, [&] { host.audio->pause(101); },
         0.0f, false, false, false},
        {"50 % on two devices, paused",
         [&] {
             feature->setOutputs({speakers, headphones}, player);
             feature->setPercent(50, player);
         },
         [&] { host.audio->pause(101); }, 0.25f, true, true, false},
        {"an equaliser, its stream closed",
         [&] {
             QList<int> bands = AppVolumeEqualizer::flat();
             bands[5] = 6;
             feature->setBands(bands, player);
             feature->setPercent(50, player);
         },
         [&] { host.audio->endStreams(101); }, 0.25f, true, false, false},
        {"50 %, the application quit", [&] { feature->setPercent(50, player); },
         [&] {
             host.audio->endStreams(101);
             host.audio->setProcessInfo(101, std::nullopt);
         },
         0.25f, false, false, true},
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
        if (c.processGone) {
            EXPECT_FALSE(tap(101));
            EXPECT_TRUE(playing->isStopped());
            feature.reset();
            host.settle();
            continue;
        }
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
