#pragma once

#include "Host/Linux/PulseAudioSystem.h"
#include "Host/Linux/QtScheduler.h"
#include "Host/Pulse/SoundServer.h"

#include <gtest/gtest.h>
#include <memory>

namespace vellomira::test {

// A host on the test command's sound server. Outside the test command, where no server need
// run, the cases skip; inside it they must run.
class SoundServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        system = std::make_shared<PulseAudioSystem>(*scheduler, SoundServer::connectTimeout);
        if (!system->isAvailable()) {
            if (SoundServer::isRequired()) {
                FAIL() << "the test command's sound server does not answer";
            }
            GTEST_SKIP() << "no sound server; run under scripts/with-test-services.sh";
        }
    }

    void TearDown() override {
        // Each case leaves the server as the test command made it.
        SoundServer::pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
        for (const char* sink : {"speakers", "headphones"}) {
            SoundServer::pactl(
                {QStringLiteral("set-sink-volume"), QLatin1String(sink), QStringLiteral("100%")});
            SoundServer::pactl(
                {QStringLiteral("set-sink-mute"), QLatin1String(sink), QStringLiteral("0")});
        }
    }

    const std::shared_ptr<QtScheduler> scheduler = std::make_shared<QtScheduler>();
    std::shared_ptr<PulseAudioSystem> system;
};

} // namespace vellomira::test
