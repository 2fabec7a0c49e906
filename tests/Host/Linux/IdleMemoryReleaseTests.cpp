#include "Host/Linux/MemoryAllocatorTuning.h"
#include "Host/Memory/ManualClock.h"
#include "Host/Memory/ManualScheduler.h"

#include <gtest/gtest.h>
#include <thread>

namespace vellomira {
namespace {

struct IdleMemoryReleaseTest : ::testing::Test {
    ManualClock clock;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
    int releases = 0;
    IdleMemoryRelease release{scheduler, 2.0, [this] { ++releases; }};
};

TEST_F(IdleMemoryReleaseTest, ReleasesOnceForABurstOfRequestsAfterTheDelay) {
    std::thread worker([this] {
        for (int i = 0; i < 10; ++i) {
            release.request();
        }
    });
    worker.join();
    release.request();
    scheduler->advance(1.9);
    EXPECT_EQ(releases, 0);
    scheduler->advance(0.2);
    EXPECT_EQ(releases, 1);
    scheduler->advance(10);
    EXPECT_EQ(releases, 1);

    // Work after the release asks again.
    release.request();
    scheduler->advance(2.1);
    EXPECT_EQ(releases, 2);
}

TEST_F(IdleMemoryReleaseTest, DoesNothingOnceTheSchedulerIsGone) {
    release.request();
    scheduler.reset();
    release.request();
    EXPECT_EQ(releases, 0);
}

} // namespace
} // namespace vellomira
