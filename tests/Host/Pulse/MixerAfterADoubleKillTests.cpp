#include "Features/AppVolume/AppVolumeEqualizer.h"
#include "Host/Linux/PulseAudioSystem.h"
#include "Host/Linux/QtScheduler.h"
#include "Host/Pulse/MixerRun.h"
#include "Host/Pulse/SoundServer.h"
#include "Support/ScopedEnvironment.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <pulse/volume.h>
#include <thread>

// The program and its sound server's guard killed together (`pkill -9 vellomira`, the
// out-of-memory killer, a session ended by killing every process in it), or asked to end at a
// log-out together with the sound server, in either order, and the mixer started again on the
// same levels: the real feature on the real host and guard on both sides of the end, each case
// on a sound server of its own, which some of them end and start again.
namespace vellomira::test {
namespace {

const QString speakers = QStringLiteral("speakers");
constexpr double tone = 1000;
constexpr double amplitude = 0.25;
// Below this a device counts as silent: 16 bits of noise stay under it, a leak of the tone does
// not.
constexpr double silence = 0.001;
// The application's own volume on the server's scale, as its user left it before any level.
constexpr double ownPercent = 60;

// The server's volumes are cubic: a linear gain g is a factor cbrt(g) on its scale.
const double half = std::cbrt(0.25);
const double twice = std::cbrt(2.0);

double linear(double percent) {
    return pa_sw_volume_to_linear(pa_volume_t(std::lround(percent / 100 * PA_VOLUME_NORM)));
}

// What the user or the system does while nothing of the program runs.
enum class Meanwhile {
    nothing,
    // The application is closed and started again.
    restarted,
    // The sound server restarts, and the application with it.
    serverRestarted,
    // The sound server, ended with the session, starts again, and the application with it.
    sessionStarted,
    // A volume control sets the application's stream to 80 %.
    volumeSet,
    // A volume control mutes it.
    muted,
};

// What the server shows of the application's stream: its volume on the server's scale, its
// mute, and whether it plays through a tap.
struct Shown {
    double percent = ownPercent;
    bool muted = false;
    bool tapped = false;
};

struct Case {
    const char* story;
    // The level's saved record.
    QString level;
    // What the level makes of the own volume.
    Shown made;
    Meanwhile meanwhile;
    // Once the next start's level holds: what the level made, unless someone set another.
    std::optional<Shown> after;
    // Once the level ends, and what the server keeps for the application's next start once the
    // mixer quits.
    Shown own;
    // The run ends at a log-out: every process of the session is asked to end (SIGTERM), the
    // server this many seconds before the program and its guard (negative: after them). None:
    // the program and its guard are killed.
    std::optional<double> serverAhead = std::nullopt;
};

QString equalized() {
    QList<int> bands = AppVolumeEqualizer::flat();
    // Far below the tone: it passes the equaliser as it is.
    bands[0] = -12;
    QStringList gains;
    for (const int gain : bands) {
        gains << QString::number(gain);
    }
    return QStringLiteral(R"({"bands":[%1],"muted":false,"percent":50})")
        .arg(gains.join(QLatin1Char(',')));
}

const QString halfLevel = QStringLiteral(R"({"muted":false,"percent":50})");
const QString boosted = QStringLiteral(R"({"boost":2,"muted":false,"percent":100})");
const QString mixerMuted = QStringLiteral(R"({"muted":true,"percent":100})");

class MixerAfterADoubleKillTest : public ::testing::Test {
protected:
    bool shows(const Shown& shown) const {
        const auto streams = SoundServer::streamsOf(app->pid());
        return streams.size() == 1 && streams[0].muted == shown.muted &&
               streams[0].sink.startsWith(QLatin1String("vellomira-tap-")) == shown.tapped &&
               std::abs(20 * std::log10(streams[0].volume / linear(shown.percent))) < 0.1;
    }

    std::string describe() const {
        std::string text;
        for (const auto& s : SoundServer::streamsOf(app->pid())) {
            text += QStringLiteral("[%1 %2%3] ")
                        .arg(s.sink)
                        .arg(std::cbrt(s.volume) * 100)
                        .arg(s.muted ? QStringLiteral(" muted") : QString())
                        .toStdString();
        }
        return text;
    }

    // The stand-in application of the case, playing where the server puts it.
    void startApp() {
        app = std::make_unique<ToneProcess>(
            QStringList{QStringLiteral("--name"), QStringLiteral("Caso"), QStringLiteral("--id"),
                        id, QStringLiteral("--amplitude"), QString::number(amplitude)});
        ASSERT_NE(app->pid(), 0);
    }

    void setOnStream(const QString& command, const QString& value) {
        const auto streams = SoundServer::streamsOf(app->pid());
        ASSERT_EQ(streams.size(), 1u);
        ASSERT_TRUE(SoundServer::pactl({command, QString::number(streams[0].index), value}));
    }

    void run(const Case& c) {
        PrivateSoundServer server;
        ASSERT_TRUE(server.start());
        ScopedEnvironment environment;
        environment.set("PULSE_SERVER", server.address());
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString kept = folder.filePath(QStringLiteral("sound-undo"));
        const QString levels = QStringLiteral(R"({"%1":%2})").arg(id, c.level);

        startApp();
        setOnStream(QStringLiteral("set-sink-input-volume"), QStringLiteral("60%"));
        ASSERT_TRUE(SoundServer::waitUntil([&] { return shows(Shown{}); })) << describe();

        // The program applies the stored level, and dies with its guard.
        QProcess holder;
        ASSERT_TRUE(
            SoundServer::startReady(holder, QStringLiteral(VELLOMIRA_MIXER_HOLDER),
                                    {QStringLiteral(VELLOMIRA_SOUND_GUARD), kept, levels, id}))
            << "the mixer did not start";
        ASSERT_TRUE(SoundServer::waitUntil([&] { return shows(c.made); })) << describe();
        if (c.serverAhead) {
            logOut(server, holder, *c.serverAhead);
        } else {
            ASSERT_TRUE(SoundServer::killWithGuard(holder));
        }

        switch (c.meanwhile) {
        case Meanwhile::nothing:
            break;
        case Meanwhile::restarted:
            app.reset();
            startApp();
            break;
        case Meanwhile::serverRestarted:
            server.kill();
            app.reset();
            ASSERT_TRUE(server.start());
            startApp();
            break;
        case Meanwhile::sessionStarted:
            app.reset();
            ASSERT_TRUE(server.start());
            startApp();
            break;
        case Meanwhile::volumeSet:
            setOnStream(QStringLiteral("set-sink-input-volume"), QStringLiteral("80%"));
            break;
        case Meanwhile::muted:
            setOnStream(QStringLiteral("set-sink-input-mute"), QStringLiteral("1"));
            break;
        }

        // A quit that reached the server before it ended gave the application its own volume and
        // mute back: it plays at them until the next start's level holds.
        const bool givenBack = c.serverAhead.has_value() && shows(Shown{});

        // The next start, heard on the device in windows of 20 ms from before the host is made
        // until well after the level holds.
        const ListeningSinks listening({speakers});
        SinkRecording recording({speakers}, 600);
        const auto scheduler = std::make_shared<QtScheduler>();
        auto audio = std::make_shared<PulseAudioSystem>(
            *scheduler, SoundServer::connectTimeout, QStringLiteral(VELLOMIRA_SOUND_GUARD), kept);
        ASSERT_TRUE(audio->isAvailable());
        auto mixer = std::make_unique<MixerRun>(audio, scheduler, levels);
        mixer->feature->start(QUuid::createUuid());
        const Shown after = c.after.value_or(c.made);
        EXPECT_TRUE(SoundServer::waitUntil([&] {
            return mixer->feature->hasTap(id) && shows(after);
        })) << describe();
        // Whatever the start would still do to the stream, for long enough that what is heard
        // covers the start and a good while after it however fast it was.
        EXPECT_FALSE(SoundServer::waitUntil([&] { return !shows(after); }, 2.5))
            << "the level acted again: " << describe();
        recording.stop();
        const std::vector<double> heard = recording.levels(speakers, tone);
        ASSERT_GT(heard.size(), 100u);
        const double loudest = *std::max_element(heard.begin(), heard.end());
        const double level = after.muted ? 0 : amplitude * linear(after.percent);
        std::printf("%s: loudest 20 ms %.5f (%+.1f dB against the level %.5f); stream after the "
                    "start %s%s\n",
                    c.story, loudest, level > 0 ? 20 * std::log10(loudest / level) : 0.0, level,
                    describe().c_str(), givenBack ? " (its own volume before the start)" : "");
        if (givenBack) {
            const double own = amplitude * linear(ownPercent);
            EXPECT_LT(loudest, std::max(own, level) * std::pow(10, 0.5 / 20))
                << "louder than its own volume and its level";
        } else if (level == 0) {
            EXPECT_LT(loudest, silence) << "heard while the mixer's mute holds";
        } else {
            EXPECT_LT(loudest, level * std::pow(10, 0.5 / 20)) << "louder than its level";
        }

        // The level ends, then the mixer quits as the program does: the application has its
        // own volume and mute, and so does its next start.
        mixer->feature->setBands(AppVolumeEqualizer::flat(), id);
        mixer->feature->setBoost(1, id);
        mixer->feature->setPercent(100, id);
        if (mixer->feature->level(id).isMuted()) {
            mixer->feature->toggleMute(id);
        }
        EXPECT_TRUE(SoundServer::waitUntil([&] {
            return !mixer->feature->hasTap(id) && shows(c.own);
        })) << describe();
        mixer.reset();
        audio.reset();
        EXPECT_TRUE(shows(c.own)) << describe();
        const auto saved = SoundServer::savedStream(id);
        ASSERT_TRUE(saved && saved->volume);
        EXPECT_NEAR(20 * std::log10(*saved->volume / linear(c.own.percent)), 0, 0.1);
        EXPECT_EQ(saved->muted, c.own.muted);
        EXPECT_FALSE(saved->device);
        std::printf("%s: at the level's end and after the quit %s, saved %.1f %%%s\n", c.story,
                    describe().c_str(), std::cbrt(*saved->volume) * 100,
                    saved->muted ? " muted" : "");
        app.reset();
    }

    void logOut(PrivateSoundServer& server, QProcess& holder, double serverAhead) {
        const qint32 guard = SoundServer::guardOf(holder.processId());
        ASSERT_NE(guard, 0);
        const auto endProgram = [&] {
            holder.terminate();
            ::kill(guard, SIGTERM);
        };
        // The moments between the ends are the case: they are waited out, not awaited.
        const auto pause = [](double seconds) {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        };
        if (serverAhead >= 0) {
            server.terminate();
            pause(serverAhead);
            endProgram();
        } else {
            endProgram();
            pause(-serverAhead);
            server.terminate();
        }
        ASSERT_TRUE(holder.waitForFinished(120000));
        EXPECT_EQ(holder.exitStatus(), QProcess::NormalExit);
        // A guard that ended alone meanwhile was replaced by one that ends with the program.
        EXPECT_TRUE(SoundServer::waitUntil([&] { return !SoundServer::runs(guard); }));
    }

    QString id;
    std::unique_ptr<ToneProcess> app;
};

TEST_F(MixerAfterADoubleKillTest, EachLevelActsOnceOnTheOwnVolumeAndIsNeverExceeded) {
    const Shown leveled{ownPercent * half};
    const Shown own{};
    const std::vector<Case> cases = {
        {"level 50 %", halfLevel, leveled, Meanwhile::nothing, {}, own},
        {"boost x2", boosted, {ownPercent * twice}, Meanwhile::nothing, {}, own},
        {"equaliser at 50 %",
         equalized(),
         {ownPercent * half, false, true},
         Meanwhile::nothing,
         {},
         own},
        {"mixer's mute", mixerMuted, {ownPercent, true}, Meanwhile::nothing, {}, own},
        {"level 50 %, the application restarted",
         halfLevel,
         leveled,
         Meanwhile::restarted,
         {},
         own},
        {"boost x2, the application restarted",
         boosted,
         {ownPercent * twice},
         Meanwhile::restarted,
         {},
         own},
        {"equaliser at 50 %, the application restarted",
         equalized(),
         {ownPercent * half, false, true},
         Meanwhile::restarted,
         {},
         own},
        {"mixer's mute, the application restarted",
         mixerMuted,
         {ownPercent, true},
         Meanwhile::restarted,
         {},
         own},
        {"level 50 %, the server restarted",
         halfLevel,
         leveled,
         Meanwhile::serverRestarted,
         {},
         own},
        {"mixer's mute, the server restarted",
         mixerMuted,
         {ownPercent, true},
         Meanwhile::serverRestarted,
         {},
         own},
        // What was set stays, and the own volume is what gives it at the level: more than 100 %,
        // so 100 %.
        {"level 50 %, set to 80 % with pactl", halfLevel, leveled, Meanwhile::volumeSet, Shown{80},
         Shown{100}},
        {"level 50 %, muted with pactl", halfLevel, leveled, Meanwhile::muted,
         Shown{ownPercent * half, true}, Shown{ownPercent, true}},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        // Each its own application: the server keeps what was set on one under its name.
        id = QStringLiteral("org.example.Caso%1").arg(++number);
        run(c);
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST_F(MixerAfterADoubleKillTest, ALogOutInAnyOrderLeavesEachLevelActingOnce) {
    struct Order {
        const char* story;
        double serverAhead;
    };
    const Order orders[] = {
        {"the server ends 0.5 s before the program", 0.5},
        {"the server and the program end at once", 0},
        {"the program ends 30 ms before the server", -0.03},
        // The server ends while the quit gives the streams back: a busy machine meets it at
        // 30 ms too.
        {"the program ends 5 ms before the server", -0.005},
    };
    struct Level {
        const char* story;
        QString level;
        Shown made;
    };
    const Level levels[] = {
        {"level 50 %", halfLevel, {ownPercent * half}},
        {"boost x2", boosted, {ownPercent * twice}},
        {"mixer's mute", mixerMuted, {ownPercent, true}},
    };
    int number = 0;
    for (const Order& order : orders) {
        for (const Level& level : levels) {
            const std::string story = std::string(order.story) + ", " + level.story;
            SCOPED_TRACE(story);
            id = QStringLiteral("org.example.Sesion%1").arg(++number);
            run(Case{story.c_str(),
                     level.level,
                     level.made,
                     Meanwhile::sessionStarted,
                     {},
                     Shown{},
                     order.serverAhead});
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

} // namespace
} // namespace vellomira::test
