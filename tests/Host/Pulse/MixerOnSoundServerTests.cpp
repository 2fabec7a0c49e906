#include "Core/Preferences.h"
#include "Features/AppVolume/AppVolumeEqualizer.h"
#include "Features/AppVolume/AppVolumeFailure.h"
#include "Features/AppVolume/AppVolumeHotKey.h"
#include "Host/Linux/SystemClock.h"
#include "Host/Memory/MemoryApplications.h"
#include "Host/Memory/MemoryUserDefaults.h"
#include "Host/Pulse/MixerRun.h"
#include "Host/Pulse/SoundServerTest.h"
#include "Platform/AppVolume/AppVolumeFeature.h"
#include "Support/ScopedEnvironment.h"

#include <QProcess>
#include <QScopeGuard>
#include <QUuid>
#include <atomic>
#include <cmath>
#include <map>
#include <ostream>
#include <pulse/volume.h>
#include <unistd.h>

namespace vellomira::test {
namespace {

const QString speakers = QStringLiteral("speakers");
const QString headphones = QStringLiteral("headphones");
const QString player = QStringLiteral("org.example.Tono");
constexpr double tone = 1000;
constexpr double secondTone = 1500;
constexpr double amplitude = 0.25;
// How soon a level must hold again after the world around it changed, on the streams' own
// controls and through a tap made anew: on an idle machine within half a second, with every
// core kept busy (a load of 15 to 65) it took longer. What may never happen meanwhile, a sound
// over its level, is recorded and checked where it could.
constexpr double holdTime = 5.0;
// A measure of a steady level in windows of 20 ms is good to half a dB.
constexpr double halfDB = 1.0593;

auto isNear(double expected) {
    return [expected](double level) {
        return expected == 0 ? level < 0.001 : std::abs(20 * std::log10(level / expected)) <= 0.5;
    };
}

// The longest run of a recording's windows, from the `from`th on, in which the tone was under
// `under`, in milliseconds: the windows of 20 ms overlap by half.
double longestSilence(const std::vector<double>& levels, double under, std::size_t from = 0) {
    std::size_t longest = 0;
    std::size_t run = 0;
    for (std::size_t i = from; i < levels.size(); ++i) {
        run = levels[i] < under ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest == 0 ? 0 : 10.0 * double(longest + 1);
}

// What a level asks of the server: the path its tap takes and what the server then shows of
// the application's stream.
struct Expected {
    bool tapped = false;
    // The sink the stream plays on; for a tap, its sink is one of ours.
    QString sink;
    double volume = 1;
    bool muted = false;
};

// A level set in the mixer, what the server then shows of the stream, and the tone's level on
// each sink.
struct LevelCase {
    const char* level;
    std::function<void()> set;
    Expected server;
    double onSpeakers;
    double onHeadphones;
};

bool shows(qint32 pid, const Expected& expected) {
    const auto streams = SoundServer::streamsOf(pid);
    return !streams.empty() && std::all_of(streams.begin(), streams.end(), [&](const auto& s) {
        const bool sink = expected.tapped ? s.sink.startsWith(QLatin1String("vellomira-tap-"))
                                          : s.sink == expected.sink;
        return sink && std::abs(s.volume - expected.volume) < 0.01 && s.muted == expected.muted;
    });
}

// The one stream of process `pid` plays at `volume` (a linear factor), muted or not: the server
// shows the volume it keeps within its rounding, far finer than a tenth of a dB.
bool plays(qint32 pid, double volume, bool muted) {
    const auto streams = SoundServer::streamsOf(pid);
    return streams.size() == 1 && streams[0].muted == muted &&
           std::abs(20 * std::log10(streams[0].volume / volume)) < 0.1;
}

// `percent` on the server's scale, as a linear factor.
double serverPercent(int percent) {
    return pa_sw_volume_to_linear(pa_volume_t(std::lround(percent / 100.0 * PA_VOLUME_NORM)));
}

// Sets the one stream of process `pid` to `percent` on the server's scale, as a user does in a
// volume control.
bool setOwnVolume(qint32 pid, int percent) {
    const auto streams = SoundServer::streamsOf(pid);
    return streams.size() == 1 && SoundServer::pactl({QStringLiteral("set-sink-input-volume"),
                                                      QString::number(streams[0].index),
                                                      QStringLiteral("%1%").arg(percent)});
}

QString describe(qint32 pid) {
    QString text;
    for (const auto& s : SoundServer::streamsOf(pid)) {
        text += QStringLiteral("[%1 %2%3] ")
                    .arg(s.sink)
                    .arg(s.volume)
                    .arg(s.muted ? QStringLiteral(" muted") : QString());
    }
    return text;
}

// The mixer as the program runs it on a desktop: the real sound server, real time and threads;
// only the desktop's windows, hot keys and session are stand-ins.
class MixerOnSoundServerTest : public SoundServerTest {
protected:
    void SetUp() override {
        SoundServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        defaults.setString(QStringLiteral("vellomira.features.app-volume.permissionExplained"),
                           QStringLiteral("true"));
        feature = std::make_unique<AppVolumeFeature>(QVersionNumber(14, 2), HotKeyCombos::appVolume,
                                                     preferences,
                                                     mixerHosts(system, scheduler, applications));
    }

    void TearDown() override {
        if (feature) {
            feature->stop();
            // Gone, its taps have stopped and put back what the server saved.
            feature.reset();
        }
        // The cases share their application: what the server saved of it in one case (a level
        // left on its stream by a fault) must not be where the next case starts.
        SoundServer::forgetSavedStream(player);
        SoundServerTest::TearDown();
    }

    // A stand-in application with a window, and the mixer running with its panel open until
    // the application has its row.
    void startWithPlayer(const QStringList& extra = {}) {
        app = std::make_unique<ToneProcess>(
            QStringList{QStringLiteral("--name"), QStringLiteral("Tono"), QStringLiteral("--id"),
                        player, QStringLiteral("--amplitude"), QString::number(amplitude)} +
            extra);
        ASSERT_NE(app->pid(), 0);
        applications->launch({player, QStringLiteral("Tono"), app->pid()});
        feature->start(QUuid::createUuid());
        ASSERT_TRUE(feature->isRunning());
        feature->beginObserving();
        ASSERT_TRUE(hasRow());
    }

    // The application's row, with process `pid` among its processes when one is given.
    bool hasRow(const QString& id = player, std::optional<qint32> pid = std::nullopt) {
        return SoundServer::waitUntil([&] {
            const auto& rows = feature->rows();
            return std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
                return row.id == id && (!pid || std::find(row.pids.begin(), row.pids.end(), *pid) !=
                                                    row.pids.end());
            });
        });
    }

    void makeNeutral(const QString& id = player) {
        feature->setBands(AppVolumeEqualizer::flat(), id);
        feature->setOutputs({}, id);
        feature->setBoost(1, id);
        feature->setPercent(100, id);
        if (feature->level(id).isMuted()) {
            feature->toggleMute(id);
        }
    }

    const std::shared_ptr<MemoryApplications> applications = std::make_shared<MemoryApplications>();
    MemoryUserDefaults defaults;
    Preferences preferences{defaults};
    std::unique_ptr<AppVolumeFeature> feature;
    std::unique_ptr<ToneProcess> app;
};

TEST_F(MixerOnSoundServerTest, ALevelActsOnTheStreamsOwnControlsUnlessItNeedsATap) {
    startWithPlayer();
    const qint32 pid = app->pid();
    QList<int> equalizer = AppVolumeEqualizer::flat();
    equalizer[5] = 6;
    double equalizerDB = 0;
    for (std::size_t i = 0; i < AppVolumeEqualizer::bandCount; ++i) {
        equalizerDB +=
            AppVolumeEqualizer::peak(equalizer[qsizetype(i)], AppVolumeEqualizer::frequencies[i],
                                     SoundServer::rate)
                .gainDB(tone, SoundServer::rate);
    }
    const std::vector<LevelCase> cases = {
        {"50 %",
         [&] { feature->setPercent(50, player); },
         {false, speakers, 0.25, false},
         amplitude * 0.25,
         0},
        {"muted", [&] { feature->toggleMute(player); }, {false, speakers, 1, true}, 0, 0},
        {"boosted x2",
         [&] { feature->setBoost(2, player); },
         {false, speakers, 2, false},
         amplitude * 2,
         0},
        {"on the headphones at 50 %",
         [&] {
             feature->setOutputs({headphones}, player);
             feature->setPercent(50, player);
         },
         {false, headphones, 0.25, false},
         0,
         amplitude * 0.25},
        {"equaliser",
         [&] { feature->setBands(equalizer, player); },
         {true, {}, 1, false},
         amplitude * std::pow(10, equalizerDB / 20),
         0},
        // A tap's streams carry the level up to 100 % themselves.
        {"both devices at 50 %",
         [&] {
             feature->setOutputs({speakers, headphones}, player);
             feature->setPercent(50, player);
         },
         {true, {}, 0.25, false},
         amplitude * 0.25,
         amplitude * 0.25},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.level);
        c.set();
        EXPECT_TRUE(SoundServer::waitUntil([&] { return shows(pid, c.server); }))
            << describe(pid).toStdString();
        EXPECT_EQ(!system->aggregateDevices().empty(), c.server.tapped);
        EXPECT_TRUE(
            isNear(c.onSpeakers)(SoundServer::awaitLevel(speakers, tone, isNear(c.onSpeakers))));
        EXPECT_TRUE(isNear(c.onHeadphones)(
            SoundServer::awaitLevel(headphones, tone, isNear(c.onHeadphones))));

        // Back to neutral: the stream gets what it had, and nothing of ours is left.
        makeNeutral();
        EXPECT_TRUE(SoundServer::waitUntil([&] {
            return shows(pid, {false, speakers, 1, false}) && !feature->hasTap(player) &&
                   system->aggregateDevices().empty();
        })) << describe(pid).toStdString();
        EXPECT_TRUE(isNear(amplitude)(SoundServer::awaitLevel(speakers, tone, isNear(amplitude))));
    }
}

TEST_F(MixerOnSoundServerTest, TheLevelHoldsWhileDevicesAndProcessesChangeAroundIt) {
    // Both devices play a new stream at once, as sound cards do.
    const ListeningSinks listening({speakers, headphones});
    startWithPlayer();
    QList<int> lowCut = AppVolumeEqualizer::flat();
    lowCut[0] = -12;
    // On the streams' own controls, then through a tap: 50 %, where a tone of 1 kHz or 1.5 kHz
    // is a quarter of its amplitude either way (the equaliser cuts only far below them).
    for (const bool equalized : {false, true}) {
        SCOPED_TRACE(equalized ? "tap" : "stream controls");
        const double expected = amplitude * 0.25;
        feature->setPercent(50, player);
        if (equalized) {
            feature->setBands(lowCut, player);
        }
        ASSERT_TRUE(isNear(expected)(SoundServer::awaitLevel(speakers, tone, isNear(expected))));

        // The default output moves: the application, which never chose a device, follows it
        // at its level. The server moves a stream at once; a tap is made again on the new
        // default first, after the change has come round the main thread, which here runs only
        // between the recordings that listen for it.
        const auto follows = [&](const QString& sink) {
            return equalized ? SoundServer::awaitLevel(sink, tone, isNear(expected))
                             : SoundServer::awaitLevel(sink, tone, isNear(expected), holdTime);
        };
        ASSERT_TRUE(SoundServer::pactl({QStringLiteral("set-default-sink"), headphones}));
        EXPECT_TRUE(isNear(expected)(follows(headphones)));
        ASSERT_TRUE(SoundServer::pactl({QStringLiteral("set-default-sink"), speakers}));
        EXPECT_TRUE(isNear(expected)(follows(speakers)));

        // A second process of the application plays at its level from its start, never over
        // it.
        {
            SinkRecording recording({speakers}, 2.0);
            ToneProcess second({QStringLiteral("--name"), QStringLiteral("Tono"),
                                QStringLiteral("--id"), player, QStringLiteral("--frequency"),
                                QString::number(secondTone), QStringLiteral("--amplitude"),
                                QString::number(amplitude)});
            ASSERT_NE(second.pid(), 0);
            EXPECT_TRUE(isNear(expected)(
                SoundServer::awaitLevel(speakers, secondTone, isNear(expected), holdTime)))
                << describe(second.pid()).toStdString();
            EXPECT_TRUE(isNear(expected)(
                SoundServer::awaitLevel(speakers, tone, isNear(expected), holdTime)));
            const std::vector<double> heard = recording.levels(speakers, secondTone);
            ASSERT_FALSE(heard.empty());
            EXPECT_LE(*std::max_element(heard.begin(), heard.end()), expected * halfDB);
        }

        // The output changed twice in a row: the last choice holds.
        feature->setOutputs({headphones}, player);
        feature->setOutputs({speakers}, player);
        feature->setOutputs({headphones}, player);
        EXPECT_TRUE(isNear(expected)(
            SoundServer::awaitLevel(headphones, tone, isNear(expected), holdTime)));
        EXPECT_TRUE(isNear(0)(SoundServer::awaitLevel(speakers, tone, isNear(0), holdTime)));

        makeNeutral();
        EXPECT_TRUE(SoundServer::waitUntil([&] {
            return shows(app->pid(), {false, speakers, 1, false}) &&
                   system->aggregateDevices().empty();
        })) << describe(app->pid()).toStdString();
    }
}

TEST_F(MixerOnSoundServerTest, AStreamTheServerMayNotMoveLeavesTheLevelNotApplied) {
    startWithPlayer({QStringLiteral("--dont-move"), QStringLiteral("1")});
    feature->setOutputs({headphones}, player);
    EXPECT_TRUE(SoundServer::waitUntil([&] {
        return feature->footerMessage() == AppVolumeFailure::message(QStringLiteral("Tono"));
    }));
    EXPECT_TRUE(feature->level(player).isNeutral());
    EXPECT_FALSE(feature->hasTap(player));
    EXPECT_TRUE(shows(app->pid(), {false, speakers, 1, false}))
        << describe(app->pid()).toStdString();
    EXPECT_TRUE(isNear(amplitude)(SoundServer::awaitLevel(speakers, tone, isNear(amplitude))));

    // A level the stream's own controls give without a move still acts.
    feature->setPercent(50, player);
    EXPECT_TRUE(SoundServer::waitUntil([&] {
        return shows(app->pid(), {false, speakers, 0.25, false});
    }));
}

TEST_F(MixerOnSoundServerTest, AnApplicationsLevelMuteAndRouteActOnItsRealSound) {
    ToneProcess tone1k({QStringLiteral("--name"), QStringLiteral("Tono"), QStringLiteral("--id"),
                        player, QStringLiteral("--amplitude"), QString::number(amplitude)});
    ASSERT_NE(tone1k.pid(), 0);
    applications->launch({player, QStringLiteral("Tono"), tone1k.pid()});

    feature->start(QUuid::createUuid());
    ASSERT_TRUE(feature->isRunning());
    feature->beginObserving();
    ASSERT_TRUE(SoundServer::waitUntil([&] {
        const auto& rows = feature->rows();
        return std::any_of(rows.begin(), rows.end(),
                           [](const auto& row) { return row.id == player; });
    }));

    // Half way on the slider: a quarter of the amplitude, and nothing of the direct sound.
    feature->setPercent(50, player);
    ASSERT_TRUE(SoundServer::waitUntil([&] { return feature->hasTap(player); }));
    EXPECT_TRUE(
        isNear(amplitude / 4)(SoundServer::awaitLevel(speakers, tone, isNear(amplitude / 4))));

    feature->setOutputs({headphones}, player);
    EXPECT_TRUE(
        isNear(amplitude / 4)(SoundServer::awaitLevel(headphones, tone, isNear(amplitude / 4))));
    EXPECT_TRUE(isNear(0)(SoundServer::awaitLevel(speakers, tone, isNear(0))));

    feature->toggleMute(player);
    EXPECT_TRUE(isNear(0)(SoundServer::awaitLevel(headphones, tone, isNear(0))));
    EXPECT_TRUE(isNear(0)(SoundServer::awaitLevel(speakers, tone, isNear(0))));

    // Back to neutral: the tap goes and the application plays on its own device again.
    feature->toggleMute(player);
    feature->setOutputs({}, player);
    feature->setPercent(100, player);
    ASSERT_TRUE(SoundServer::waitUntil([&] { return !feature->hasTap(player); }));
    EXPECT_TRUE(isNear(amplitude)(SoundServer::awaitLevel(speakers, tone, isNear(amplitude))))
        << describe(tone1k.pid()).toStdString();
    EXPECT_TRUE(isNear(0)(SoundServer::awaitLevel(headphones, tone, isNear(0))));
    EXPECT_TRUE(SoundServer::waitUntil([&] { return system->aggregateDevices().empty(); }));
}

TEST_F(MixerOnSoundServerTest, WhatTheServerSavedForTheNextStartIsPutBackWhenTheMixerLetsGo) {
    // An application of its own: should this case fail half way, what the server keeps of it
    // must not reach the other cases' application.
    const QString keeper = QStringLiteral("org.example.Recuerdo");
    const QStringList arguments = {QStringLiteral("--name"),      QStringLiteral("Recuerdo"),
                                   QStringLiteral("--id"),        keeper,
                                   QStringLiteral("--amplitude"), QString::number(amplitude)};
    // Its own level, as the user left it before the mixer touched it: half its amplitude, on
    // the headphones.
    constexpr double ownVolume = 0.5;
    const auto isOwn = [&](const std::optional<SoundServer::SavedStream>& saved) {
        return saved && saved->device == headphones && saved->volume &&
               std::abs(*saved->volume - ownVolume) < 0.01 && !saved->muted;
    };
    const auto describeSaved = [&] {
        const auto saved = SoundServer::savedStream(keeper);
        return !saved ? std::string("none")
                      : QStringLiteral("%1 %2%3")
                            .arg(saved->device.value_or(QStringLiteral("(default)")))
                            .arg(saved->volume.value_or(-1))
                            .arg(saved->muted ? QStringLiteral(" muted") : QString())
                            .toStdString();
    };
    QList<int> lowCut = AppVolumeEqualizer::flat();
    lowCut[0] = -12;
    struct Case {
        const char* how;
        bool equalized;
        bool switchedOff;
    };
    const std::vector<Case> cases = {
        {"on the streams' controls, the level reset", false, false},
        {"on the streams' controls, the mixer switched off", false, true},
        {"through a tap, the level reset", true, false},
        {"through a tap, the mixer switched off", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        app = std::make_unique<ToneProcess>(arguments);
        ASSERT_NE(app->pid(), 0);
        const auto streams = SoundServer::streamsOf(app->pid());
        ASSERT_EQ(streams.size(), 1u);
        const QString index = QString::number(streams[0].index);
        ASSERT_TRUE(SoundServer::pactl(
            {QStringLiteral("set-sink-input-volume"), index, QString::number(ownVolume)}));
        ASSERT_TRUE(SoundServer::pactl(
            {QStringLiteral("set-sink-input-mute"), index, QStringLiteral("0")}));
        ASSERT_TRUE(SoundServer::pactl({QStringLiteral("move-sink-input"), index, headphones}));
        ASSERT_TRUE(SoundServer::waitUntil([&] { return isOwn(SoundServer::savedStream(keeper)); }))
            << describeSaved();

        applications->launch({keeper, QStringLiteral("Recuerdo"), app->pid()});
        if (!feature->isRunning()) {
            feature->start(QUuid::createUuid());
            ASSERT_TRUE(feature->isRunning());
            feature->beginObserving();
        }
        ASSERT_TRUE(hasRow(keeper, app->pid()));
        // Adjusted to 25 % on the speakers, and muted or with an equaliser.
        feature->setOutputs({speakers}, keeper);
        feature->setPercent(25, keeper);
        if (c.equalized) {
            feature->setBands(lowCut, keeper);
        } else {
            feature->toggleMute(keeper);
        }
        // A mute keeps the stream's volume as it is; a tap's stream carries the level itself.
        const Expected adjusted = c.equalized ? Expected{true, {}, ownVolume * 0.0625, false}
                                              : Expected{false, speakers, ownVolume, true};
        ASSERT_TRUE(SoundServer::waitUntil([&] { return shows(app->pid(), adjusted); }))
            << describe(app->pid()).toStdString();
        // What the server saves for the application's next start is now the mixer's.
        EXPECT_FALSE(isOwn(SoundServer::savedStream(keeper))) << describeSaved();

        // Closed, then let go while it has no stream.
        const qint32 closed = app->pid();
        app.reset();
        applications->quit(closed);
        if (c.switchedOff) {
            feature->stop();
        } else {
            makeNeutral(keeper);
        }
        EXPECT_TRUE(SoundServer::waitUntil([&] { return isOwn(SoundServer::savedStream(keeper)); }))
            << describeSaved();

        // Started again, it plays at its own level where it played.
        app = std::make_unique<ToneProcess>(arguments);
        ASSERT_NE(app->pid(), 0);
        EXPECT_TRUE(SoundServer::waitUntil([&] {
            return shows(app->pid(), {false, headphones, ownVolume, false});
        })) << describe(app->pid()).toStdString();
        EXPECT_TRUE(isNear(amplitude * ownVolume)(
            SoundServer::awaitLevel(headphones, tone, isNear(amplitude * ownVolume))));
        EXPECT_TRUE(isNear(0)(SoundServer::awaitLevel(speakers, tone, isNear(0))));
    }
}

TEST_F(MixerOnSoundServerTest, ALevelIsAFactorOnTheStreamsOwnVolume) {
    // An application of its own, which sets its stream to 30 % on the server's scale as a user
    // would in a volume control; the server saves that for its next streams.
    const QString own = QStringLiteral("org.example.Propio");
    constexpr double loud = 0.5;
    const auto arguments = [&](double frequency) {
        return QStringList{QStringLiteral("--name"),      QStringLiteral("Propio"),
                           QStringLiteral("--id"),        own,
                           QStringLiteral("--frequency"), QString::number(frequency),
                           QStringLiteral("--amplitude"), QString::number(loud)};
    };
    app = std::make_unique<ToneProcess>(arguments(tone));
    ASSERT_NE(app->pid(), 0);
    const qint32 pid = app->pid();
    ASSERT_TRUE(setOwnVolume(pid, 30));
    ASSERT_TRUE(SoundServer::waitUntil([&] { return plays(pid, serverPercent(30), false); }));
    applications->launch({own, QStringLiteral("Propio"), pid});
    feature->start(QUuid::createUuid());
    ASSERT_TRUE(feature->isRunning());
    feature->beginObserving();
    ASSERT_TRUE(hasRow(own, pid));

    // Set at 60 % while the level of 50 % (a gain of 0.25) holds, the stream stays there: its
    // own volume is what makes it at that gain.
    const double setAt50 = serverPercent(60) / 0.25;
    struct Case {
        int level;
        // Set on the stream outside the mixer, on the server's scale, before the level.
        std::optional<int> outside;
        // The stream's own volume that the level's gain acts on, as a linear factor.
        double own;
    };
    const std::vector<Case> cases = {
        {100, std::nullopt, serverPercent(30)},
        {50, std::nullopt, serverPercent(30)},
        {0, std::nullopt, serverPercent(30)},
        {50, std::nullopt, serverPercent(30)},
        {50, 60, setAt50},
        {100, std::nullopt, setAt50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("level %1 %, set outside %2")
                         .arg(c.level)
                         .arg(c.outside.value_or(-1))
                         .toStdString());
        if (c.outside) {
            ASSERT_TRUE(setOwnVolume(pid, *c.outside));
        }
        feature->setPercent(c.level, own);
        const double gain = feature->level(own).gain();
        const double volume = c.own * (gain > 0 ? gain : 1);
        EXPECT_TRUE(SoundServer::waitUntil([&] { return plays(pid, volume, gain == 0); }))
            << describe(pid).toStdString();
        const double expected = loud * c.own * gain;
        const double heard = SoundServer::awaitLevel(speakers, tone, isNear(expected));
        EXPECT_TRUE(isNear(expected)(heard)) << heard << " heard, " << expected << " expected";
    }

    // Levels one after the other, each sent before the server shows the one before: none of
    // them is taken for a volume set elsewhere.
    for (int level = 95; level >= 40; level -= 5) {
        feature->setPercent(level, own);
    }
    const double last = setAt50 * feature->level(own).gain();
    EXPECT_TRUE(SoundServer::waitUntil([&] { return plays(pid, last, false); }))
        << describe(pid).toStdString();
    EXPECT_TRUE(isNear(loud * last)(SoundServer::awaitLevel(speakers, tone, isNear(loud * last))));

    // Held at 50 %, a second process of the application starts where the server puts it, at
    // what it saved of the first one's stream: its own volume times the level's gain, and the
    // mixer leaves it there.
    feature->setPercent(50, own);
    const double held = setAt50 * feature->level(own).gain();
    ASSERT_TRUE(SoundServer::waitUntil([&] { return plays(pid, held, false); }))
        << describe(pid).toStdString();
    {
        ToneProcess second(arguments(secondTone));
        ASSERT_NE(second.pid(), 0);
        applications->launch({own, QStringLiteral("Propio"), second.pid()});
        ASSERT_TRUE(hasRow(own, second.pid()));
        EXPECT_TRUE(SoundServer::waitUntil([&] { return plays(second.pid(), held, false); }))
            << describe(second.pid()).toStdString();
        EXPECT_TRUE(isNear(loud * held)(
            SoundServer::awaitLevel(speakers, secondTone, isNear(loud * held))));
        EXPECT_TRUE(plays(second.pid(), held, false)) << describe(second.pid()).toStdString();
        EXPECT_TRUE(plays(pid, held, false)) << describe(pid).toStdString();
    }

    // Let go, the stream has its own volume back, and so has the application's next start.
    feature->stop();
    EXPECT_TRUE(SoundServer::waitUntil([&] { return plays(pid, setAt50, false); }))
        << describe(pid).toStdString();
    EXPECT_TRUE(SoundServer::waitUntil([&] {
        const auto saved = SoundServer::savedStream(own);
        return saved && saved->volume && std::abs(20 * std::log10(*saved->volume / setAt50)) < 0.1;
    }));
}

TEST_F(MixerOnSoundServerTest, AVolumeOrMuteSetElsewhereWhileALevelHoldsGoesTheWayItWasMade) {
    // An application of its own, which starts where the cases before left it.
    const QString own = QStringLiteral("org.example.Fuera");
    const QStringList arguments = {QStringLiteral("--name"),      QStringLiteral("Fuera"),
                                   QStringLiteral("--id"),        own,
                                   QStringLiteral("--amplitude"), QString::number(amplitude)};
    const auto linear = [](double serverVolume) {
        return pa_sw_volume_to_linear(pa_volume_t(std::lround(serverVolume)));
    };
    // What another control does, as a user steps a volume control or mutes in one.
    enum class Outside { up, down, mute };
    struct Case {
        const char* story;
        // The level: 50 % (a gain of 0.25), or a boost, and the one it changes to after.
        int percent;
        int boost;
        int nextPercent;
        int nextBoost;
        Outside outside;
        // The application's own volume before the level, on the server's scale (1 is 100 %).
        double ownBefore;
        // Its own volume the level finally gives back, on the server's scale.
        double ownAfter;
    };
    constexpr double norm = PA_VOLUME_NORM;
    // The server's volumes are cubic: a linear gain g is a factor cbrt(g) on its scale.
    const double half = std::cbrt(0.25);
    const double twice = std::cbrt(2.0);
    const std::vector<Case> cases = {
        {"50 %, up four times: what makes it at 50 %, no more than 100 %", 50, 1, 40, 1,
         Outside::up, 0.8, 1.0},
        {"50 %, down four times", 50, 1, 40, 1, Outside::down, 0.8, (0.8 * half - 0.2) / half},
        {"50 %, up four times from above 100 %: no more than it was", 50, 1, 40, 1, Outside::up,
         1.2, 1.2},
        {"boost x2, up four times", 100, 2, 100, 3, Outside::up, 0.6, (0.6 * twice + 0.2) / twice},
        {"boost x2, down four times", 100, 2, 100, 3, Outside::down, 0.8,
         (0.8 * twice - 0.2) / twice},
        {"50 %, muted", 50, 1, 40, 1, Outside::mute, 0.8, 0.8},
        {"boost x2, muted", 100, 2, 100, 3, Outside::mute, 0.8, 0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        SoundServer::forgetSavedStream(own);
        app = std::make_unique<ToneProcess>(arguments);
        ASSERT_NE(app->pid(), 0);
        const qint32 pid = app->pid();
        const auto streams = SoundServer::streamsOf(pid);
        ASSERT_EQ(streams.size(), 1u);
        const QString index = QString::number(streams[0].index);
        ASSERT_TRUE(SoundServer::pactl({QStringLiteral("set-sink-input-volume"), index,
                                        QString::number(std::lround(c.ownBefore * norm))}));
        ASSERT_TRUE(SoundServer::waitUntil([&] {
            return plays(pid, linear(c.ownBefore * norm), false);
        })) << describe(pid).toStdString();
        applications->launch({own, QStringLiteral("Fuera"), pid});
        if (!feature->isRunning()) {
            feature->start(QUuid::createUuid());
            ASSERT_TRUE(feature->isRunning());
            feature->beginObserving();
        }
        ASSERT_TRUE(hasRow(own, pid));

        feature->setBoost(c.boost, own);
        feature->setPercent(c.percent, own);
        const double factor = std::cbrt(double(feature->level(own).gain()));
        double shown = std::round(c.ownBefore * norm * factor);
        ASSERT_TRUE(SoundServer::waitUntil([&] { return plays(pid, linear(shown), false); }))
            << describe(pid).toStdString();

        // Each step acts on what the control sees, and the stream stays where it put it.
        const bool mutes = c.outside == Outside::mute;
        for (int step = 0; step < (mutes ? 1 : 4); ++step) {
            if (mutes) {
                ASSERT_TRUE(SoundServer::pactl(
                    {QStringLiteral("set-sink-input-mute"), index, QStringLiteral("1")}));
            } else {
                ASSERT_TRUE(SoundServer::pactl(
                    {QStringLiteral("set-sink-input-volume"), index,
                     c.outside == Outside::up ? QStringLiteral("+5%") : QStringLiteral("-5%")}));
                shown += (c.outside == Outside::up ? 0.05 : -0.05) * norm;
            }
            EXPECT_TRUE(SoundServer::waitUntil([&] { return plays(pid, linear(shown), mutes); }))
                << "step " << step << ": " << describe(pid).toStdString();
        }
        if (mutes) {
            // The mixer's own mute comes and goes; the user's stays.
            feature->toggleMute(own);
            feature->toggleMute(own);
        }

        // The next level acts on the own volume that made it, and a mute made elsewhere stays.
        feature->setBoost(c.nextBoost, own);
        feature->setPercent(c.nextPercent, own);
        const double nextFactor = std::cbrt(double(feature->level(own).gain()));
        EXPECT_TRUE(SoundServer::waitUntil([&] {
            return plays(pid, linear(c.ownAfter * norm * nextFactor), mutes);
        })) << describe(pid).toStdString();

        // Neutral: the own volume, never louder than anyone set it, and the mute made elsewhere.
        makeNeutral(own);
        EXPECT_TRUE(SoundServer::waitUntil([&] {
            return plays(pid, linear(c.ownAfter * norm), mutes);
        })) << describe(pid).toStdString();
        // So is what the server keeps for the application's next start once the mixer lets go.
        EXPECT_TRUE(SoundServer::waitUntil([&] {
            const auto saved = SoundServer::savedStream(own);
            return saved && saved->volume && saved->muted == mutes &&
                   std::abs(20 * std::log10(*saved->volume / linear(c.ownAfter * norm))) < 0.1;
        }));
        EXPECT_TRUE(plays(pid, linear(c.ownAfter * norm), mutes)) << describe(pid).toStdString();

        const qint32 closed = app->pid();
        app.reset();
        applications->quit(closed);
    }
    SoundServer::forgetSavedStream(own);
}

// Switched off and on again at once, as a screen that sleeps for a moment does it: the stopped
// run's taps let go on one queue while the new run's open on another. Each time the level acts
// on the own volume and the mixer's mute on the own mute, once; let go at last, each application
// has its own back.
TEST_F(MixerOnSoundServerTest, SwitchedOffAndOnAtOnceTheLevelsActOnWhatTheApplicationsHave) {
    struct Application {
        QString id;
        QString level;
        // What the level makes of the stream's own volume (60 %, unmuted).
        double volume;
        bool muted;
        std::unique_ptr<ToneProcess> process;
    };
    // Names of their own: the server keeps what was set on them for their next streams.
    Application apps[] = {
        {QStringLiteral("org.example.Vaiven"), QStringLiteral(R"({"muted":false,"percent":50})"),
         serverPercent(60) * 0.25, false, nullptr},
        {QStringLiteral("org.example.VaivenMudo"),
         QStringLiteral(R"({"muted":true,"percent":100})"), serverPercent(60), true, nullptr},
    };
    QStringList levels;
    for (Application& a : apps) {
        a.process = std::make_unique<ToneProcess>(
            QStringList{QStringLiteral("--name"), a.id, QStringLiteral("--id"), a.id,
                        QStringLiteral("--amplitude"), QString::number(amplitude)});
        ASSERT_NE(a.process->pid(), 0);
        ASSERT_TRUE(setOwnVolume(a.process->pid(), 60));
        levels << QStringLiteral(R"("%1":%2)").arg(a.id, a.level);
    }
    defaults.setString(QStringLiteral("vellomira.features.app-volume.levels"),
                       QLatin1Char('{') + levels.join(QLatin1Char(',')) + QLatin1Char('}'));
    feature = std::make_unique<AppVolumeFeature>(QVersionNumber(14, 2), HotKeyCombos::appVolume,
                                                 preferences,
                                                 mixerHosts(system, scheduler, applications));
    const auto holds = [&] {
        return std::all_of(std::begin(apps), std::end(apps), [&](const auto& a) {
            return feature->hasTap(a.id) && plays(a.process->pid(), a.volume, a.muted);
        });
    };
    const auto describeAll = [&] {
        QString text;
        for (const Application& a : apps) {
            text += a.id + QStringLiteral(": ") + describe(a.process->pid());
        }
        return text.toStdString();
    };

    feature->start(QUuid::createUuid());
    ASSERT_TRUE(SoundServer::waitUntil(holds)) << describeAll();
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        feature->stop();
        feature->start(QUuid::createUuid());
        ASSERT_TRUE(SoundServer::waitUntil(holds)) << describeAll();
        // Whatever the start would still do to the streams.
        EXPECT_FALSE(SoundServer::waitUntil([&] { return !holds(); }, 1.0)) << describeAll();
    }

    feature->stop();
    for (const Application& a : apps) {
        EXPECT_TRUE(SoundServer::waitUntil([&] {
            return plays(a.process->pid(), serverPercent(60), false);
        })) << a.id.toStdString()
            << ": " << describe(a.process->pid()).toStdString();
        SoundServer::forgetSavedStream(a.id);
    }
}

TEST_F(MixerOnSoundServerTest, ATapWhoseSinkAnotherProgramRemovedIsMadeAgain) {
    startWithPlayer();
    const qint32 pid = app->pid();
    QList<int> lowCut = AppVolumeEqualizer::flat();
    lowCut[0] = -12;
    feature->setBands(lowCut, player);
    feature->setPercent(50, player);
    const double expected = amplitude * 0.25;
    ASSERT_TRUE(SoundServer::waitUntil([&] {
        return shows(pid, {true, {}, 0.25, false});
    })) << describe(pid).toStdString();
    ASSERT_TRUE(isNear(expected)(SoundServer::awaitLevel(speakers, tone, isNear(expected))));
    const QString sink = SoundServer::streamsOf(pid).front().sink;
    const auto module = SoundServer::moduleOfSink(sink);
    ASSERT_TRUE(module.has_value()) << sink.toStdString();

    // Another client unloads it, as `pactl unload-module` does.
    ASSERT_TRUE(SoundServer::unloadModule(*module));
    EXPECT_TRUE(SoundServer::waitUntil([&] {
        const auto streams = SoundServer::streamsOf(pid);
        return shows(pid, {true, {}, 0.25, false}) && streams.front().sink != sink;
    })) << describe(pid).toStdString();
    EXPECT_TRUE(isNear(expected)(SoundServer::awaitLevel(speakers, tone, isNear(expected))));
    EXPECT_EQ(system->aggregateDevices().size(), 1u);
    // The server moved the application off the sink that went: no choice of the user's.
    EXPECT_TRUE(feature->level(player).outputs().isEmpty());
}

TEST_F(MixerOnSoundServerTest, AnApplicationMovedOffItsTapTakesThatDeviceAsItsOutput) {
    // Both devices play a new stream at once, as sound cards do.
    const ListeningSinks listening({speakers, headphones});
    startWithPlayer();
    const qint32 pid = app->pid();
    feature->setOutputs({speakers, headphones}, player);
    feature->setPercent(50, player);
    const double expected = amplitude * 0.25;
    ASSERT_TRUE(SoundServer::waitUntil([&] {
        return shows(pid, {true, {}, 0.25, false});
    })) << describe(pid).toStdString();
    ASSERT_TRUE(isNear(expected)(SoundServer::awaitLevel(speakers, tone, isNear(expected))));
    ASSERT_TRUE(isNear(expected)(SoundServer::awaitLevel(headphones, tone, isNear(expected))));

    // Moved to the headphones in another volume control: the mixer takes that device as the
    // application's output within a second, and at no moment is it louder than its level.
    const auto streams = SoundServer::streamsOf(pid);
    ASSERT_EQ(streams.size(), 1u);
    SinkRecording recording({speakers, headphones}, 3.0);
    ASSERT_TRUE(SoundServer::pactl(
        {QStringLiteral("move-sink-input"), QString::number(streams[0].index), headphones}));
    EXPECT_TRUE(SoundServer::waitUntil(
        [&] { return feature->level(player).outputs() == QStringList{headphones}; }, 1.0));
    for (const QString& sink : {speakers, headphones}) {
        const std::vector<double> heard = recording.levels(sink, tone);
        EXPECT_GT(heard.size(), 100u) << sink.toStdString();
        EXPECT_TRUE(SinkRecording::staysWithin(heard, expected))
            << sink.toStdString() << " heard "
            << (heard.empty() ? 0 : *std::max_element(heard.begin(), heard.end()))
            << " at its loudest";
    }
    EXPECT_TRUE(
        isNear(expected)(SoundServer::awaitLevel(headphones, tone, isNear(expected), holdTime)));
    EXPECT_TRUE(isNear(0)(SoundServer::awaitLevel(speakers, tone, isNear(0), holdTime)));
    EXPECT_TRUE(SoundServer::waitUntil([&] {
        return shows(pid, {false, headphones, 0.25, false});
    })) << describe(pid).toStdString();

    // The level, the mute and the equaliser go on acting there.
    feature->toggleMute(player);
    EXPECT_TRUE(isNear(0)(SoundServer::awaitLevel(headphones, tone, isNear(0), holdTime)));
    feature->toggleMute(player);
    feature->setPercent(25, player);
    QList<int> lowCut = AppVolumeEqualizer::flat();
    lowCut[0] = -12;
    feature->setBands(lowCut, player);
    EXPECT_TRUE(
        isNear(amplitude / 16)(SoundServer::awaitLevel(headphones, tone, isNear(amplitude / 16))));
    EXPECT_TRUE(SoundServer::waitUntil([&] {
        return shows(pid, {true, {}, 0.0625, false});
    })) << describe(pid).toStdString();
    EXPECT_TRUE(isNear(0)(SoundServer::awaitLevel(speakers, tone, isNear(0))));
    EXPECT_EQ(feature->level(player).outputs(), QStringList{headphones});
}

// What a recording heard in its windows: the loudest, how many were over a level, and the
// longest run of windows under another level while the other device went on hearing that much.
struct Heard {
    double loudest = 0;
    long over = 0;
    long longestGap = 0;
};
Heard heard(const std::vector<double>& levels, const std::vector<double>& other, double over,
            double under) {
    Heard result;
    long gap = 0;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        result.loudest = std::max(result.loudest, levels[i]);
        result.over += levels[i] > over ? 1 : 0;
        // The two recordings are aligned give or take a moment: two windows either side.
        const std::size_t from = i < 2 ? 0 : i - 2;
        const std::size_t to = std::min(other.size(), i + 3);
        const bool otherHears = from < to && std::all_of(other.begin() + std::ptrdiff_t(from),
                                                         other.begin() + std::ptrdiff_t(to),
                                                         [&](double l) { return l >= under; });
        gap = levels[i] < under && otherHears ? gap + 1 : 0;
        result.longestGap = std::max(result.longestGap, gap);
    }
    return result;
}
std::ostream& operator<<(std::ostream& out, const Heard& heard) {
    return out << "loudest " << heard.loudest << ", " << heard.over << " windows over, "
               << heard.longestGap << " in a row dropped while the other device heard it";
}

// The default output changes as a desktop changes it when headphones are plugged in, there and
// back, recorded on both devices. The main thread runs all along, as the program's does.
std::map<QString, std::vector<double>> recordDefaultChanges() {
    SinkRecording recording({speakers, headphones}, 3.6);
    const auto pause = [](double seconds) {
        SoundServer::waitUntil([] { return false; }, seconds);
    };
    pause(0.8);
    EXPECT_TRUE(SoundServer::pactl({QStringLiteral("set-default-sink"), headphones}));
    pause(1.2);
    EXPECT_TRUE(SoundServer::pactl({QStringLiteral("set-default-sink"), speakers}));
    pause(1.2);
    std::map<QString, std::vector<double>> levels;
    for (const QString& sink : {speakers, headphones}) {
        levels[sink] = recording.levels(sink, tone);
        EXPECT_GT(levels[sink].size(), 250u) << sink.toStdString();
    }
    return levels;
}

TEST_F(MixerOnSoundServerTest, AChangeOfTheDefaultOutputLeavesAnApplicationOnOutputsOfItsOwnAlone) {
    // Both devices play a new stream at once, as sound cards do.
    const ListeningSinks listening({speakers, headphones});
    startWithPlayer();
    const qint32 pid = app->pid();
    const double expected = amplitude * 0.25;
    struct Case {
        const char* outputs;
        QStringList uids;
    };
    const std::vector<Case> cases = {
        // Through a tap, whose streams the server would send to the new default, where they
        // would sound together.
        {"both devices", {speakers, headphones}},
        // On the stream's own controls, chosen while it was the default output: the server
        // moves the stream with the default, and the claim takes it back at once.
        {"the speakers, the default when chosen", {speakers}},
    };
    // A moment: 100 ms touch ten windows. A tap that runs dry on a busy machine drops the sound
    // on a device for tens of milliseconds; a stream sent elsewhere was gone for a quarter of a
    // second.
    constexpr long moment = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputs);
        feature->setOutputs(c.uids, player);
        feature->setPercent(50, player);
        for (const QString& sink : {speakers, headphones}) {
            const double level = c.uids.contains(sink) ? expected : 0;
            ASSERT_TRUE(isNear(level)(SoundServer::awaitLevel(sink, tone, isNear(level))))
                << sink.toStdString();
        }
        const auto before = SoundServer::streamsOf(pid);
        ASSERT_EQ(before.size(), 1u);
        const QStringList chosen = feature->level(player).outputs();

        const auto levels = recordDefaultChanges();
        for (const QString& sink : {speakers, headphones}) {
            // Never louder than the level; on its devices never gone while it plays on the
            // other, elsewhere heard for a moment at most.
            const bool plays = c.uids.contains(sink);
            const QString& other = sink == speakers ? headphones : speakers;
            const Heard on = heard(levels.at(sink), levels.at(other),
                                   plays ? expected * halfDB : expected / 10, expected / 2);
            EXPECT_LE(on.loudest, expected * halfDB) << sink.toStdString() << ": " << on;
            EXPECT_LE(plays ? on.longestGap : on.over, moment) << sink.toStdString() << ": " << on;
        }
        // The same tap, or none, and the same output: nothing was made again nor taken for a
        // choice of the user's.
        EXPECT_EQ(SoundServer::streamsOf(pid).front().sink, before.front().sink);
        EXPECT_EQ(feature->level(player).outputs(), chosen);
    }
}

TEST_F(MixerOnSoundServerTest, AnApplicationThatFollowsTheDefaultOutputMovesWithItNeverLouder) {
    // Both devices play a new stream at once, as sound cards do.
    const ListeningSinks listening({speakers, headphones});
    startWithPlayer();
    const double expected = amplitude * 0.25;
    QList<int> lowCut = AppVolumeEqualizer::flat();
    lowCut[0] = -12;
    for (const bool equalized : {false, true}) {
        SCOPED_TRACE(equalized ? "tap" : "stream controls");
        feature->setPercent(50, player);
        feature->setBands(equalized ? lowCut : AppVolumeEqualizer::flat(), player);
        ASSERT_TRUE(isNear(expected)(SoundServer::awaitLevel(speakers, tone, isNear(expected))));

        const auto levels = recordDefaultChanges();
        for (const QString& sink : {speakers, headphones}) {
            const Heard on = heard(levels.at(sink), {}, expected * halfDB, expected / 2);
            EXPECT_LE(on.loudest, expected * halfDB) << sink.toStdString() << ": " << on;
            // It played there.
            EXPECT_GE(on.loudest, expected / halfDB) << sink.toStdString() << ": " << on;
        }
        EXPECT_TRUE(
            isNear(expected)(SoundServer::awaitLevel(speakers, tone, isNear(expected), holdTime)));
        EXPECT_TRUE(isNear(0)(SoundServer::awaitLevel(headphones, tone, isNear(0), holdTime)));

        // The level ends where the default output is now, and the application follows the
        // default from there, as before the level.
        ASSERT_TRUE(SoundServer::pactl({QStringLiteral("set-default-sink"), headphones}));
        EXPECT_TRUE(SoundServer::waitUntil([&] {
            return shows(app->pid(), {equalized, headphones, 0.25, false});
        })) << describe(app->pid()).toStdString();
        makeNeutral();
        EXPECT_TRUE(SoundServer::waitUntil([&] {
            return shows(app->pid(), {false, headphones, 1, false});
        })) << describe(app->pid()).toStdString();
        ASSERT_TRUE(SoundServer::pactl({QStringLiteral("set-default-sink"), speakers}));
        EXPECT_TRUE(SoundServer::waitUntil([&] {
            return shows(app->pid(), {false, speakers, 1, false});
        })) << describe(app->pid()).toStdString();
    }
}

TEST_F(MixerOnSoundServerTest, AnApplicationSetBackToTheDefaultOutputFollowsItWhateverCameBefore) {
    // Both devices play a new stream at once, as sound cards do.
    const ListeningSinks listening({speakers, headphones});
    startWithPlayer();
    const qint32 pid = app->pid();
    enum class Step { defaultToHeadphones, outputBackToDefault, levelToFull, defaultToSpeakers };
    const auto take = [&](Step step) {
        switch (step) {
        case Step::defaultToHeadphones:
            return SoundServer::pactl({QStringLiteral("set-default-sink"), headphones});
        case Step::defaultToSpeakers:
            return SoundServer::pactl({QStringLiteral("set-default-sink"), speakers});
        case Step::outputBackToDefault:
            feature->setOutputs({}, player);
            return true;
        case Step::levelToFull:
            feature->setPercent(100, player);
            return true;
        }
        return false;
    };
    struct Case {
        const char* order;
        std::vector<Step> steps;
    };
    using enum Step;
    const std::vector<Case> cases = {
        // The server keeps a stream where a move put it, and the headphones were the default
        // when the output went back to it: nothing moved the stream then.
        {"default, output, level, default",
         {defaultToHeadphones, outputBackToDefault, levelToFull, defaultToSpeakers}},
        {"default, level, output, default",
         {defaultToHeadphones, levelToFull, outputBackToDefault, defaultToSpeakers}},
        {"default, output, default, level",
         {defaultToHeadphones, outputBackToDefault, defaultToSpeakers, levelToFull}},
        {"default, default, output, level",
         {defaultToHeadphones, defaultToSpeakers, outputBackToDefault, levelToFull}},
        {"output, default, level, default",
         {outputBackToDefault, defaultToHeadphones, levelToFull, defaultToSpeakers}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        feature->setPercent(40, player);
        feature->setOutputs({headphones}, player);
        ASSERT_TRUE(SoundServer::waitUntil([&] {
            return shows(pid, {false, headphones, 0.16, false});
        })) << describe(pid).toStdString();
        for (const Step step : c.steps) {
            ASSERT_TRUE(take(step));
            // As a user takes them, a moment apart: longer than a level at 100 % holds its tap.
            SoundServer::waitUntil([] { return false; }, 0.8);
        }
        EXPECT_TRUE(SoundServer::waitUntil(
            [&] {
                return shows(pid, {false, speakers, 1, false});
            },
            2.0))
            << describe(pid).toStdString();
        // A level set afterwards plays where the default output is.
        feature->setPercent(50, player);
        EXPECT_TRUE(isNear(amplitude /
                           4)(SoundServer::awaitLevel(speakers, tone, isNear(amplitude / 4), 2.0)));
        EXPECT_TRUE(isNear(0)(SoundServer::awaitLevel(headphones, tone, isNear(0), holdTime)));

        makeNeutral();
        ASSERT_TRUE(SoundServer::pactl({QStringLiteral("set-default-sink"), speakers}));
        // A case that failed leaves the next one the stream where it starts.
        const auto streams = SoundServer::streamsOf(pid);
        ASSERT_EQ(streams.size(), 1u);
        if (streams[0].sink != speakers) {
            ASSERT_TRUE(SoundServer::pactl(
                {QStringLiteral("move-sink-input"), QString::number(streams[0].index), speakers}));
        }
        ASSERT_TRUE(SoundServer::waitUntil([&] {
            return shows(pid, {false, speakers, 1, false});
        })) << describe(pid).toStdString();
    }
}

TEST_F(MixerOnSoundServerTest, AnOutputUnpluggedLeavesTheOtherHearingTheApplicationOnce) {
    const QString dock = QStringLiteral("dock");
    startWithPlayer();
    const double expected = amplitude * 0.25;
    QList<int> lowCut = AppVolumeEqualizer::flat();
    lowCut[0] = -12;
    struct Case {
        const char* after;
        QList<int> bands;
    };
    const std::vector<Case> cases = {
        // The speakers alone take the stream on its own controls, off the tap.
        {"stream controls", AppVolumeEqualizer::flat()},
        // A tap made again for the speakers alone.
        {"a tap", lowCut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        // A device that can go, as a USB or Bluetooth one does when unplugged.
        std::optional<int> module = SoundServer::loadModule(
            QStringLiteral("module-null-sink"),
            QStringLiteral("sink_name=%1 format=float32le rate=48000").arg(dock));
        ASSERT_TRUE(module.has_value());
        // The cases after this one share the server: a case that failed leaves no device of its
        // own.
        const auto unplugged = qScopeGuard([&] {
            if (const std::optional<int> left = SoundServer::moduleOfSink(dock)) {
                SoundServer::unloadModule(*left);
            }
        });
        std::optional<ListeningSinks> listening(std::in_place, QStringList{speakers, dock});
        feature->setBands(c.bands, player);
        feature->setOutputs({dock, speakers}, player);
        feature->setPercent(50, player);
        for (const QString& sink : {speakers, dock}) {
            ASSERT_TRUE(isNear(expected)(SoundServer::awaitLevel(sink, tone, isNear(expected))))
                << sink.toStdString();
        }

        // The device that stays, as the other one goes and as it comes back: never louder
        // than the level, and gone for a moment at most while the tap that plays to both is
        // made again. How long a moment is a figure; the bound is one a busy machine meets.
        for (const char* change : {"unplugged", "plugged back"}) {
            SCOPED_TRACE(change);
            // Until the mixer has followed, however long this thread, which the mixer runs on,
            // takes over the change itself: listened to, a new null sink first plays out the
            // two seconds it rendered ahead at once, and a recording of a fixed two seconds
            // ended before the mixer could even see the device come back.
            SinkRecording recording({speakers}, 60.0);
            SoundServer::waitUntil([] { return false; }, 0.5);
            if (std::string_view(change) == "unplugged") {
                ASSERT_TRUE(SoundServer::unloadModule(*module));
            } else {
                module = SoundServer::loadModule(
                    QStringLiteral("module-null-sink"),
                    QStringLiteral("sink_name=%1 format=float32le rate=48000").arg(dock));
                ASSERT_TRUE(module.has_value());
                listening.emplace(QStringList{speakers, dock});
            }
            // The mixer follows on the main thread, which runs meanwhile.
            SoundServer::waitUntil([] { return false; }, 1.5);
            recording.stop();
            const std::vector<double> levels = recording.levels(speakers, tone);
            ASSERT_GT(levels.size(), 150u);
            const double loudest = *std::max_element(levels.begin(), levels.end());
            const double silence = longestSilence(levels, expected / 2);
            // A figure only: two copies that meet for a few periods show in it, but so does an
            // equaliser that starts on the tone, its first samples a few percent over the level.
            const double loudestSample = recording.loudestSample(speakers);
            std::printf("%s, dock %s: speakers' longest silence %.0f ms, loudest %.5f (sample "
                        "%.5f) against the level %.5f\n",
                        c.after, change, silence, loudest, loudestSample, expected);
            EXPECT_LE(loudest, expected * halfDB);
            EXPECT_LE(silence, 1000);
            EXPECT_TRUE(isNear(expected)(
                SoundServer::awaitLevel(speakers, tone, isNear(expected), holdTime)));
        }
        EXPECT_TRUE(isNear(expected)(SoundServer::awaitLevel(dock, tone, isNear(expected))));
        listening.reset();
        makeNeutral();
        ASSERT_TRUE(SoundServer::waitUntil([&] {
            return shows(app->pid(), {false, speakers, 1, false}) &&
                   system->aggregateDevices().empty();
        })) << describe(app->pid()).toStdString();
    }
}

// Real time, with a date the test moves on: the mixer counts an application's quiet spell
// between the dates of its readings, and the test need not wait it out.
class MovableClock final : public Clock {
public:
    double uptime() const override { return system_.uptime(); }
    Date now() const override { return system_.now().addingSeconds(offset_.load()); }
    void sleep(double seconds) override { system_.sleep(seconds); }
    void moveOn(double seconds) { offset_.store(offset_.load() + seconds); }

private:
    SystemClock system_;
    std::atomic<double> offset_{0};
};

// An application's sound that comes back after a quiet spell, a pause of 35 s or a pause across
// a restart of the mixer is never heard over its level, nor at all under the mixer's mute, from
// its first 20 ms on.
TEST_F(MixerOnSoundServerTest, SoundThatComesBackIsNeverOverTheLevel) {
    const ListeningSinks listening({speakers, headphones});
    const auto clock = std::make_shared<MovableClock>();
    const auto makeMixer = [&] {
        feature = std::make_unique<AppVolumeFeature>(
            QVersionNumber(14, 2), HotKeyCombos::appVolume, preferences,
            mixerHosts(system, scheduler, applications, clock));
    };
    const auto twoReadings = [] { SoundServer::waitUntil([] { return false; }, 4.5); };
    const std::vector<LevelCase> levels = {
        {"50 %",
         [&] { feature->setPercent(50, player); },
         {false, speakers, 0.25, false},
         amplitude * 0.25,
         0},
        {"muted", [&] { feature->toggleMute(player); }, {false, speakers, 1, true}, 0, 0},
        {"50 % on both devices",
         [&] {
             feature->setOutputs({speakers, headphones}, player);
             feature->setPercent(50, player);
         },
         {true, {}, 0.25, false},
         amplitude * 0.25,
         amplitude * 0.25},
    };
    struct Event {
        const char* story;
        // Up to the moment the sound comes back, which `back` makes.
        std::function<void(const LevelCase&)> before;
        QByteArray back;
    };
    const auto quietRow = [&] {
        return SoundServer::waitUntil([&] {
            const auto& rows = feature->rows();
            return std::none_of(rows.begin(), rows.end(),
                                [](const AppAudioRow& row) { return row.id == player; });
        });
    };
    const std::vector<Event> events = {
        {"its stream closed for 35 s, then a new one",
         [&](const LevelCase&) {
             app->send("close");
             ASSERT_TRUE(SoundServer::waitUntil(
                 [&] { return SoundServer::streamsOf(app->pid()).empty(); }));
             clock->moveOn(35);
             // Two readings of the processes, each after the quiet spell.
             twoReadings();
         },
         "open"},
        {"paused for 35 s",
         [&](const LevelCase& level) {
             app->send("cork");
             ASSERT_TRUE(quietRow());
             clock->moveOn(35);
             twoReadings();
             if (level.server.tapped) {
                 // Resting on the streams' own controls, on the device chosen first.
                 EXPECT_TRUE(SoundServer::waitUntil([&] {
                     return shows(app->pid(), {false, speakers, level.server.volume, false});
                 })) << describe(app->pid()).toStdString();
             }
         },
         "uncork"},
        {"paused across a restart of the mixer",
         [&](const LevelCase& level) {
             app->send("cork");
             ASSERT_TRUE(quietRow());
             feature->stop();
             feature.reset();
             makeMixer();
             feature->start(QUuid::createUuid());
             ASSERT_TRUE(SoundServer::waitUntil([&] {
                 return feature->hasTap(player) && shows(app->pid(), level.server);
             })) << describe(app->pid()).toStdString();
         },
         "uncork"},
    };
    for (const LevelCase& level : levels) {
        for (const Event& event : events) {
            SCOPED_TRACE(std::string(level.level) + ", " + event.story);
            defaults.setString(QStringLiteral("vellomira.features.app-volume.levels"),
                               QStringLiteral("{}"));
            makeMixer();
            startWithPlayer();
            level.set();
            ASSERT_TRUE(SoundServer::waitUntil([&] { return shows(app->pid(), level.server); }))
                << describe(app->pid()).toStdString();
            event.before(level);
            if (HasFatalFailure()) {
                return;
            }
            SinkRecording recording({speakers, headphones}, 2.5);
            app->send(event.back);
            // The mixer runs on this thread: it answers the sound that comes back meanwhile.
            SoundServer::waitUntil([] { return false; }, 2.5);
            std::map<QString, std::vector<double>> heardOn;
            for (const QString& sink : {speakers, headphones}) {
                heardOn[sink] = recording.levels(sink, tone);
                ASSERT_GT(heardOn[sink].size(), 100u);
            }
            // From the moment the sound is back on either device, neither device that plays it
            // is left silent for long while the tap takes it back. How long is a figure; the
            // bound is one a busy machine meets.
            std::size_t back = heardOn[speakers].size();
            for (const auto& [sink, expected] : {std::pair(speakers, level.onSpeakers),
                                                 std::pair(headphones, level.onHeadphones)}) {
                const std::vector<double>& heard = heardOn[sink];
                const auto first = std::find_if(heard.begin(), heard.end(),
                                                [&](double l) { return l >= expected / 2; });
                if (expected > 0 && first != heard.end()) {
                    back = std::min(back, std::size_t(first - heard.begin()));
                }
            }
            for (const auto& [sink, expected] : {std::pair(speakers, level.onSpeakers),
                                                 std::pair(headphones, level.onHeadphones)}) {
                if (expected == 0) {
                    continue;
                }
                const double silence = longestSilence(heardOn[sink], expected / 2, back);
                std::printf("%s, %s: longest silence on %s once the sound is back %.0f ms\n",
                            level.level, event.story, qPrintable(sink), silence);
                EXPECT_LE(silence, 1000) << sink.toStdString();
            }
            for (const auto& [sink, expected] : {std::pair(speakers, level.onSpeakers),
                                                 std::pair(headphones, level.onHeadphones)}) {
                const std::vector<double>& heard = heardOn[sink];
                const double loudest = *std::max_element(heard.begin(), heard.end());
                std::printf("%s, %s: loudest 20 ms on %s %.5f against the level %.5f\n",
                            level.level, event.story, qPrintable(sink), loudest, expected);
                if (expected == 0) {
                    EXPECT_LT(loudest, 0.001) << sink.toStdString() << " heard it";
                } else {
                    EXPECT_LT(loudest, expected * std::pow(10, 0.5 / 20))
                        << sink.toStdString() << " heard it over its level";
                    // At its level in the end, however long a busy machine takes to make a tap
                    // again.
                    EXPECT_TRUE(
                        isNear(expected)(SoundServer::awaitLevel(sink, tone, isNear(expected))))
                        << sink.toStdString();
                }
            }
            feature->stop();
            feature.reset();
            app.reset();
            SoundServer::forgetSavedStream(player);
        }
    }
}

// Whether what the server heard on `sink` stays within `expected` (0: silent) from its first
// window on, printed as `story` says.
void expectNeverOver(const std::vector<double>& heard, double expected, const std::string& story) {
    ASSERT_GT(heard.size(), 100u);
    const double loudest = *std::max_element(heard.begin(), heard.end());
    std::printf("%s: loudest 20 ms %.5f against the level %.5f\n", story.c_str(), loudest,
                expected);
    if (expected == 0) {
        EXPECT_LT(loudest, 0.001) << "heard";
    } else {
        EXPECT_LT(loudest, expected * std::pow(10, 0.5 / 20)) << "heard over its level";
    }
}

// Notifiers and scripts play each sound from a process of its own (paplay, a script's pacat),
// ended long before the next one: after a quiet spell past the mixer's and past the panel's
// memory of the sound, with no process of the application left, its next sound is never heard over
// its level, nor at all under the mixer's mute, from its first 20 ms on.
TEST_F(MixerOnSoundServerTest, SoundsEachFromAProcessOfItsOwnAreNeverOverTheLevel) {
    const ListeningSinks listening({speakers});
    const auto clock = std::make_shared<MovableClock>();
    const std::vector<LevelCase> levels = {
        {"50 %",
         [&] { feature->setPercent(50, player); },
         {false, speakers, 0.25, false},
         amplitude * 0.25,
         0},
        {"muted", [&] { feature->toggleMute(player); }, {false, speakers, 1, true}, 0, 0},
    };
    const QStringList sound = {QStringLiteral("--name"),      QStringLiteral("Tono"),
                               QStringLiteral("--id"),        player,
                               QStringLiteral("--amplitude"), QString::number(amplitude)};
    for (const LevelCase& level : levels) {
        SCOPED_TRACE(level.level);
        defaults.setString(QStringLiteral("vellomira.features.app-volume.levels"),
                           QStringLiteral("{}"));
        feature = std::make_unique<AppVolumeFeature>(
            QVersionNumber(14, 2), HotKeyCombos::appVolume, preferences,
            mixerHosts(system, scheduler, applications, clock));
        feature->start(QUuid::createUuid());
        feature->beginObserving();
        auto first = std::make_unique<ToneProcess>(sound);
        ASSERT_NE(first->pid(), 0);
        ASSERT_TRUE(hasRow(player, first->pid()));
        level.set();
        ASSERT_TRUE(SoundServer::waitUntil([&] { return shows(first->pid(), level.server); }))
            << describe(first->pid()).toStdString();
        first.reset();
        ASSERT_TRUE(SoundServer::waitUntil([&] {
            const auto& rows = feature->rows();
            return std::none_of(rows.begin(), rows.end(),
                                [](const AppAudioRow& row) { return row.id == player; });
        }));
        // Past the quiet spell and past the minute the panel lists an application after its
        // sound: two readings of the processes, each after both.
        clock->moveOn(75);
        SoundServer::waitUntil([] { return false; }, 4.5);

        SinkRecording recording({speakers}, 2.5);
        const ToneProcess next(sound);
        ASSERT_NE(next.pid(), 0);
        // The mixer runs on this thread: it answers the sound meanwhile.
        SoundServer::waitUntil([] { return false; }, 2.5);
        expectNeverOver(recording.levels(speakers, tone), level.onSpeakers,
                        std::string("a new process after 75 s quiet, ") + level.level);
        feature->stop();
        feature.reset();
        SoundServer::forgetSavedStream(player);
    }
}

// A level or a mute set while the application plays nothing (a player stopped: its streams
// closed) is in the stream it opens next from its first 20 ms on, whether a level acted on it
// before or not.
TEST_F(MixerOnSoundServerTest, AChangeMadeWhileNothingPlaysIsInTheNextStreamFromItsStart) {
    const ListeningSinks listening({speakers});
    struct Case {
        const char* story;
        std::function<void()> before;
        std::function<void()> change;
        // What the server then saves for the application's next stream.
        std::function<bool(const SoundServer::SavedStream&)> saved;
        double expected;
    };
    const auto volumeNear = [](double wanted) {
        return [wanted](const SoundServer::SavedStream& saved) {
            return !saved.muted && saved.volume && std::abs(*saved.volume - wanted) < 0.01;
        };
    };
    const auto muted = [](const SoundServer::SavedStream& saved) { return saved.muted; };
    const std::vector<Case> cases = {
        {"muted, from 100 %", [] {}, [&] { feature->toggleMute(player); }, muted, 0},
        {"muted, from 50 %", [&] { feature->setPercent(50, player); },
         [&] { feature->toggleMute(player); }, muted, 0},
        {"50 % to 25 %", [&] { feature->setPercent(50, player); },
         [&] { feature->setPercent(25, player); }, volumeNear(0.0625), amplitude * 0.0625},
        {"100 % to 50 %", [] {}, [&] { feature->setPercent(50, player); }, volumeNear(0.25),
         amplitude * 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.story);
        defaults.setString(QStringLiteral("vellomira.features.app-volume.levels"),
                           QStringLiteral("{}"));
        feature = std::make_unique<AppVolumeFeature>(QVersionNumber(14, 2), HotKeyCombos::appVolume,
                                                     preferences,
                                                     mixerHosts(system, scheduler, applications));
        startWithPlayer();
        c.before();
        SoundServer::waitUntil([] { return false; }, 1.0);
        app->send("close");
        ASSERT_TRUE(
            SoundServer::waitUntil([&] { return SoundServer::streamsOf(app->pid()).empty(); }));
        c.change();
        ASSERT_TRUE(SoundServer::waitUntil([&] {
            const auto saved = SoundServer::savedStream(player);
            return saved && c.saved(*saved);
        })) << "the server gives the next stream what it had";

        SinkRecording recording({speakers}, 2.5);
        app->send("open");
        SoundServer::waitUntil([] { return false; }, 2.5);
        expectNeverOver(recording.levels(speakers, tone), c.expected,
                        std::string("a stream opened after a change in silence, ") + c.story);
        if (c.expected > 0) {
            EXPECT_TRUE(
                isNear(c.expected)(SoundServer::awaitLevel(speakers, tone, isNear(c.expected))));
        }
        feature->stop();
        feature.reset();
        app.reset();
        SoundServer::forgetSavedStream(player);
    }
}

TEST(MixerAcrossServerRestartsTest, SaysTheServerIsGoneAndActsAgainWhenItIsBack) {
    PrivateSoundServer server;
    ASSERT_TRUE(server.start());
    ScopedEnvironment environment;
    environment.set("PULSE_SERVER", server.address());
    const auto scheduler = std::make_shared<QtScheduler>();
    const auto audio = std::make_shared<PulseAudioSystem>(*scheduler, SoundServer::connectTimeout);
    ASSERT_TRUE(audio->isAvailable());
    MemoryUserDefaults defaults;
    defaults.setString(QStringLiteral("vellomira.features.app-volume.permissionExplained"),
                       QStringLiteral("true"));
    Preferences preferences{defaults};
    const auto applications = std::make_shared<MemoryApplications>();
    AppVolumeFeature feature(QVersionNumber(14, 2), HotKeyCombos::appVolume, preferences,
                             mixerHosts(audio, scheduler, applications));
    const QStringList toneArguments = {QStringLiteral("--name"),      QStringLiteral("Tono"),
                                       QStringLiteral("--id"),        player,
                                       QStringLiteral("--amplitude"), QString::number(amplitude)};
    auto app = std::make_unique<ToneProcess>(toneArguments);
    ASSERT_NE(app->pid(), 0);
    feature.start(QUuid::createUuid());
    feature.beginObserving();
    const auto hasRow = [&] {
        return SoundServer::waitUntil([&] {
            const auto& rows = feature.rows();
            return std::any_of(rows.begin(), rows.end(),
                               [](const auto& row) { return row.id == player; });
        });
    };
    ASSERT_TRUE(hasRow());
    feature.setPercent(50, player);
    ASSERT_TRUE(
        isNear(amplitude / 4)(SoundServer::awaitLevel(speakers, tone, isNear(amplitude / 4))));
    EXPECT_TRUE(feature.isServerConnected());

    // The server dies, and the application with it.
    server.kill();
    app.reset();
    EXPECT_TRUE(SoundServer::waitUntil([&] { return !feature.isServerConnected(); }));
    EXPECT_TRUE(feature.isRunning());
    EXPECT_TRUE(SoundServer::waitUntil([&] { return feature.rows().empty(); }));

    // It is back, and the application plays again: the stored level acts without a restart.
    ASSERT_TRUE(server.start());
    app = std::make_unique<ToneProcess>(toneArguments);
    ASSERT_NE(app->pid(), 0);
    EXPECT_TRUE(SoundServer::waitUntil([&] { return feature.isServerConnected(); }));
    EXPECT_TRUE(hasRow());
    EXPECT_EQ(feature.level(player).percent(), 50);
    EXPECT_TRUE(
        isNear(amplitude / 4)(SoundServer::awaitLevel(speakers, tone, isNear(amplitude / 4))));
    feature.stop();
}

TEST(MixerWithoutSoundServerTest, IsUnavailableAndSaysWhy) {
    ScopedEnvironment environment;
    environment.set("PULSE_SERVER", "unix:/nonexistent/vellomira/native");
    const auto scheduler = std::make_shared<QtScheduler>();
    const auto audio = std::make_shared<PulseAudioSystem>(*scheduler, 0.5);
    MemoryUserDefaults defaults;
    Preferences preferences{defaults};
    AppVolumeFeature feature(QVersionNumber(14, 2), HotKeyCombos::appVolume, preferences,
                             mixerHosts(audio, scheduler, std::make_shared<MemoryApplications>()));

    EXPECT_FALSE(feature.isAvailable());
    EXPECT_EQ(feature.unavailableReason(), AppVolumeFeature::needsSoundServerReason);
    EXPECT_THROW(feature.start(QUuid::createUuid()), AppVolumeFeature::StartError);
}

} // namespace
} // namespace vellomira::test
