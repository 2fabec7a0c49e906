#include "Platform/AppVolume/MixerTestFixture.h"

namespace vellomira::test {
namespace {

using Direction = AudioSystem::Direction;

TEST_F(MixerTest, AQuietApplicationLosesItsTapAfterThirtySecondsOfReadings) {
    explained();
    start();
    play(101, player, QStringLiteral("Player"));
    feature->beginObserving();
    host.settle();

    feature->setPercent(50, player);
    host.settle();
    const auto playing = tap(101);
    ASSERT_TRUE(playing);
    EXPECT_TRUE(host.audio->isDirectOutputSilent(101));
    EXPECT_FLOAT_EQ(settledGain(*playing), 0.25f);

    host.audio->pause(101);
    host.advance(29.9);
    EXPECT_TRUE(tap(101)) << "a quiet tap waits 30 s";
    host.advance(2.0);
    EXPECT_FALSE(tap(101));
    EXPECT_TRUE(playing->isStopped());
    EXPECT_FALSE(host.audio->isDirectOutputSilent(101));
    EXPECT_TRUE(host.audio->aggregateDevices().empty());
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
