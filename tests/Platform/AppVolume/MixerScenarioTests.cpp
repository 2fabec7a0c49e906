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

} // namespace
} // namespace vellomira::test
