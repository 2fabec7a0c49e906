#include "Features/AppVolume/AppVolumeCleanup.h"
#include "Features/AppVolume/AppVolumeEqualizer.h"
#include "Features/AppVolume/AppVolumeLevel.h"
#include "Host/AudioSystemError.h"
#include "Host/Linux/LinuxProcessTable.h"
#include "Host/Linux/PulseGuard.h"
#include "Host/Linux/PulseUndoFile.h"
#include "Host/Pulse/SoundServerTest.h"
#include "Platform/AppVolume/AggregateCleanup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <pulse/volume.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vellomira::test {
namespace {

using Direction = AudioSystem::Direction;

const QString speakers = QStringLiteral("speakers");
const QString headphones = QStringLiteral("headphones");
constexpr double tone = 1000;
constexpr double secondTone = 1500;
constexpr double amplitude = 0.25;
// Below this a device counts as silent: 16 bits of noise stay under it, a leak of the tone does
// not.
constexpr double silence = 0.001;

double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

bool near(double level, double expected) {
    return expected == 0 ? level < silence : std::abs(decibels(level / expected)) <= 0.5;
}

auto isNear(double expected) {
    return [expected](double level) { return near(level, expected); };
}

// A stand-in application plays a 1 kHz tone at amplitude 0.25 on its device ("speakers" unless
// a case says otherwise) and the cases tap it the way the mixer does: through ProcessTap,
// whose render function is the mixer's real-time block (an equaliser that leaves the tone
// alone makes every tap here a render tap).
class PulseTapTest : public SoundServerTest {
protected:
    void SetUp() override {
        SoundServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        taps = std::make_unique<MixerTaps>(system, scheduler);
        startPlayer(speakers);
    }

    // On `device`, or, like most applications, on whatever the default output is. Named
    // `name`, else with a name of its own: the server remembers the device of every application
    // name it saw moved, and the players of other cases must not inherit it.
    void startPlayer(const std::optional<QString>& device, QString name = {}) {
        static int started = 0;
        if (name.isEmpty()) {
            name = QStringLiteral("Reproductor %1-%2").arg(getpid()).arg(++started);
        }
        playerName = name;
        QStringList arguments = {QStringLiteral("--name"),      name,
                                 QStringLiteral("--frequency"), QString::number(tone),
                                 QStringLiteral("--amplitude"), QString::number(amplitude)};
        if (device) {
            arguments << QStringLiteral("--device") << *device;
        }
        player = std::make_unique<ToneProcess>(arguments);
        ASSERT_NE(player->pid(), 0);
        ASSERT_TRUE(SoundServer::waitUntil([&] {
            const auto list = system->processes();
            return std::any_of(list.begin(), list.end(),
                               [&](const auto& p) { return p.pid == player->pid(); });
        }));
        ASSERT_TRUE(
            near(SoundServer::awaitLevel(device.value_or(speakers), tone, isNear(amplitude)),
                 amplitude));
    }

    std::shared_ptr<AppTapHandle> open(float gain, const QStringList& outputs) {
        auto tap = taps->openRendering({player->pid()}, gain, outputs);
        EXPECT_TRUE(tap) << "no tap";
        return tap;
    }

    void stop(AppTapHandle& tap) { taps->stop(tap); }

    // A program of ours (TapHolder) that holds a tap on the player, with a guard beside it;
    // whether it came up.
    bool startHolder(QProcess& holder, const QStringList& extra = {}) {
        return SoundServer::startReady(
            holder, QStringLiteral(VELLOMIRA_TAP_HOLDER),
            QStringList{QString::number(player->pid()), QStringLiteral(VELLOMIRA_SOUND_GUARD)} +
                extra,
            20);
    }

    // The name of the sink of the one tap open; empty unless there is exactly one.
    QString tapSink() const {
        const auto aggregates = system->aggregateDevices();
        if (aggregates.size() != 1) {
            return {};
        }
        for (const AudioSystem::Device& device : system->devices(Direction::output)) {
            if (device.id == aggregates[0].id) {
                return device.uid;
            }
        }
        return {};
    }

    std::unique_ptr<MixerTaps> taps;
    std::unique_ptr<ToneProcess> player;
    QString playerName;
};

TEST_F(PulseTapTest, TheDeviceHearsTheLevelsGainAndNotTheApplicationsOwnSound) {
    struct Case {
        int percent;
        int boost;
        bool muted;
    };
    // Each expected level is far from what the application's own sound added to it would give,
    // so the device hears the tap alone.
    const std::vector<Case> cases = {
        {100, 1, false}, {50, 1, false}, {25, 1, false},
        {100, 2, false}, {75, 2, false}, {100, 1, true},
    };
    const auto tap = open(1.0f, {speakers});
    ASSERT_TRUE(tap);
    for (const Case& c : cases) {
        AppVolumeLevel level = AppVolumeLevel::normal();
        level.setPercent(c.percent);
        level.setBoost(c.boost);
        if (c.muted) {
            level.toggleMute();
        }
        tap->setGain(level.gain());
        const double expected = amplitude * level.gain();
        const double heard = SoundServer::awaitLevel(speakers, tone, isNear(expected));
        EXPECT_TRUE(near(heard, expected))
            << c.percent << "% ×" << c.boost << (c.muted ? " muted" : "") << ": heard " << heard
            << ", expected " << expected;
        EXPECT_LT(SoundServer::toneLevel(SoundServer::record(headphones, 0.1), tone), silence);
    }
    EXPECT_TRUE(tap->heardAudio());
    EXPECT_FALSE(tap->isCaptureRefused());
    stop(*tap);
}

TEST_F(PulseTapTest, TheTapIsHeardAsSoonAsItOpens) {
    // A fresh sink renders two seconds ahead unless held back; the application must not fall
    // silent for that long when its tap opens. It is heard within a few tenths of a second on
    // an idle machine; the rest, short of the two seconds, is for a busy one.
    const auto tap = open(1.0f, {speakers});
    ASSERT_TRUE(tap);
    EXPECT_TRUE(near(SoundServer::awaitLevel(speakers, tone, isNear(amplitude), 1.5), amplitude));
    stop(*tap);
}

TEST_F(PulseTapTest, AnEqualiserBandChangesItsCentreFrequencyAsTheModelSays) {
    const std::vector<QList<int>> cases = {
        {0, 0, 0, 0, 0, 6, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, -9, 0, 0, 0, 0},
        {0, 0, 0, 0, 12, 0, -12, 0, 0, 0},
    };
    const auto tap = open(1.0f, {speakers});
    ASSERT_TRUE(tap);
    const double flat = SoundServer::awaitLevel(speakers, tone, isNear(amplitude));
    ASSERT_TRUE(near(flat, amplitude));
    for (const QList<int>& bands : cases) {
        double model = 0;
        for (std::size_t i = 0; i < AppVolumeEqualizer::bandCount; ++i) {
            model += AppVolumeEqualizer::peak(bands[qsizetype(i)],
                                              AppVolumeEqualizer::frequencies[i], SoundServer::rate)
                         .gainDB(tone, SoundServer::rate);
        }
        tap->setBands(bands);
        const double heard = SoundServer::awaitLevel(speakers, tone, [&](double level) {
            return std::abs(decibels(level / flat) - model) <= 0.5;
        });
        EXPECT_NEAR(decibels(heard / flat), model, 0.5) << QStringList([&] {
                                                               QStringList texts;
                                                               for (int gain : bands) {
                                                                   texts << QString::number(gain);
                                                               }
                                                               return texts;
                                                           }())
                                                               .join(QLatin1Char(' '))
                                                               .toStdString();
    }
    tap->stop();
}

TEST_F(PulseTapTest, RoutesToOneDeviceOrToBoth) {
    auto tap = open(1.0f, {headphones});
    ASSERT_TRUE(tap);
    EXPECT_TRUE(near(SoundServer::awaitLevel(headphones, tone, isNear(amplitude)), amplitude));
    EXPECT_TRUE(near(SoundServer::awaitLevel(speakers, tone, isNear(0)), 0));
    stop(*tap);

    tap = open(0.5f, {speakers, headphones});
    ASSERT_TRUE(tap);
    EXPECT_TRUE(
        near(SoundServer::awaitLevel(speakers, tone, isNear(amplitude / 2)), amplitude / 2));
    EXPECT_TRUE(
        near(SoundServer::awaitLevel(headphones, tone, isNear(amplitude / 2)), amplitude / 2));
    stop(*tap);
}

TEST_F(PulseTapTest, StoppingBringsTheSoundBackToTheDeviceItCameFrom) {
    player.reset();
    startPlayer(headphones);
    const std::size_t sinks = system->devices(Direction::output).size();

    const auto tap = open(1.0f, {speakers});
    ASSERT_TRUE(tap);
    ASSERT_TRUE(near(SoundServer::awaitLevel(speakers, tone, isNear(amplitude)), amplitude));
    ASSERT_TRUE(near(SoundServer::awaitLevel(headphones, tone, isNear(0)), 0));
    const auto aggregates = system->aggregateDevices();
    ASSERT_EQ(aggregates.size(), 1u);
    EXPECT_EQ(aggregates[0].name, AppVolumeCleanup::aggregateName());

    stop(*tap);
    stop(*tap);
    EXPECT_TRUE(near(SoundServer::awaitLevel(headphones, tone, isNear(amplitude)), amplitude));
    EXPECT_TRUE(near(SoundServer::awaitLevel(speakers, tone, isNear(0)), 0));
    EXPECT_TRUE(SoundServer::waitUntil([&] { return system->aggregateDevices().empty(); }));
    EXPECT_TRUE(
        SoundServer::waitUntil([&] { return system->devices(Direction::output).size() == sinks; }));
}

TEST_F(PulseTapTest, StreamsWhoseTapSinkAnotherProgramRemovedGoHomeAtTheLevel) {
    struct Case {
        const char* level;
        float gain;
        // What the stream then carries on its own volume (1): the gain, never more.
        double home;
        bool muted;
        // A gain set while the stream waits for a new tap, and what the stream then carries.
        float next;
        double nextHome;
    };
    const std::vector<Case> cases = {
        {"50 %", 0.25f, 0.25, false, 0.5f, 0.5},
        {"boost x2: no louder than its own volume", 2.0f, 1, false, 0.25f, 0.25},
        {"muted", 0.0f, 1, true, 0.25f, 0.25},
    };
    const auto plays = [&](double volume, bool muted) {
        const auto streams = SoundServer::streamsOf(player->pid());
        return !streams.empty() && std::all_of(streams.begin(), streams.end(), [&](const auto& s) {
            return s.sink == speakers && std::abs(s.volume - volume) < 0.01 && s.muted == muted;
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const auto tap = open(c.gain, {headphones});
        ASSERT_TRUE(tap);
        ASSERT_TRUE(near(SoundServer::awaitLevel(headphones, tone, isNear(amplitude * c.gain)),
                         amplitude * c.gain));
        const QString sink = tapSink();
        const auto module = SoundServer::moduleOfSink(sink);
        ASSERT_TRUE(module.has_value()) << sink.toStdString();

        // Another client unloads it, as `pactl unload-module` does: nothing makes a new tap here.
        ASSERT_TRUE(SoundServer::unloadModule(*module));
        EXPECT_TRUE(SoundServer::waitUntil([&] { return plays(c.home, c.muted); }));
        const double heard = c.muted ? 0 : amplitude * c.home;
        EXPECT_TRUE(near(SoundServer::awaitLevel(speakers, tone, isNear(heard)), heard));

        tap->setGain(c.next);
        EXPECT_TRUE(SoundServer::waitUntil([&] { return plays(c.nextHome, false); }));

        // Stopped, the stream has its own volume back.
        stop(*tap);
        EXPECT_TRUE(SoundServer::waitUntil([&] { return plays(1, false); }));
        EXPECT_TRUE(near(SoundServer::awaitLevel(speakers, tone, isNear(amplitude)), amplitude));
    }
}

TEST_F(PulseTapTest, StreamsTheApplicationOpensWhileTappedAreTakenToo) {
    const auto tap = open(1.0f, {headphones});
    ASSERT_TRUE(tap);
    ASSERT_TRUE(near(SoundServer::awaitLevel(speakers, tone, isNear(0)), 0));

    player->send("open");
    EXPECT_TRUE(
        near(SoundServer::awaitLevel(headphones, secondTone, isNear(amplitude)), amplitude));
    EXPECT_TRUE(near(SoundServer::awaitLevel(speakers, secondTone, isNear(0)), 0));
    EXPECT_LT(SoundServer::toneLevel(SoundServer::record(speakers, 0.2), secondTone), silence);
    stop(*tap);
}

TEST_F(PulseTapTest, APausedApplicationsTapRestsAndPlaysAgainWhenItResumes) {
    const auto tap = open(1.0f, {speakers});
    ASSERT_TRUE(tap);
    ASSERT_TRUE(near(SoundServer::awaitLevel(speakers, tone, isNear(amplitude)), amplitude));
    const QString sink = tapSink();
    ASSERT_FALSE(sink.isEmpty());

    // Paused, the application gives the tap nothing to do: its sink stops, and with it the
    // tap's recording and playback, which leaves the device idle.
    for (int round = 0; round < 2; ++round) {
        player->send("cork");
        EXPECT_TRUE(SoundServer::waitUntil([&] {
            return SoundServer::sinkState(sink) == QLatin1String("SUSPENDED") &&
                   SoundServer::sinkState(speakers) == QLatin1String("IDLE");
        })) << "round "
            << round << ": " << SoundServer::sinkState(speakers).toStdString();
        player->send("uncork");
        EXPECT_TRUE(near(SoundServer::awaitLevel(speakers, tone, isNear(amplitude)), amplitude))
            << "round " << round;
        EXPECT_NE(SoundServer::sinkState(sink), QLatin1String("SUSPENDED"));
        EXPECT_EQ(SoundServer::sinkState(speakers), QLatin1String("RUNNING"));
    }
    stop(*tap);
}

TEST_F(PulseTapTest, ATapsSinkNeverBecomesTheDefaultOutput) {
    const auto tap = open(1.0f, {headphones});
    ASSERT_TRUE(tap);
    const QString sink = tapSink();
    ASSERT_FALSE(sink.isEmpty());

    // Another program, or the server falling back when the default goes, picks the tap's sink:
    // applications would then play into a tap by default.
    ASSERT_TRUE(SoundServer::pactl({QStringLiteral("set-default-sink"), sink}));
    EXPECT_TRUE(SoundServer::waitUntil([&] {
        const QString server = SoundServer::serverDefaultSink();
        return !server.isEmpty() && server != sink;
    }));
    EXPECT_NE(system->defaultDevice(Direction::output), sink);
    EXPECT_TRUE(system->defaultDevice(Direction::output).has_value());
    stop(*tap);
}

TEST_F(PulseTapTest, AStreamMovedOffItsTapStaysUnderItsLevelWhereItWasPut) {
    std::vector<AudioSystem::Event> moves;
    const auto observation =
        system->observe({AudioSystem::Change::processMoved},
                        [&](const AudioSystem::Event& event) { moves.push_back(event); });
    // Both devices play a new stream at once, as sound cards do.
    const ListeningSinks listening({speakers, headphones});
    const auto tap = open(0.25f, {speakers, headphones});
    ASSERT_TRUE(tap);
    const double level = amplitude * 0.25;
    ASSERT_TRUE(near(SoundServer::awaitLevel(speakers, tone, isNear(level)), level));
    ASSERT_TRUE(near(SoundServer::awaitLevel(headphones, tone, isNear(level)), level));
    // The stream carries the level itself, on the tap's sink.
    auto streams = SoundServer::streamsOf(player->pid());
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].sink, tapSink());
    EXPECT_NEAR(streams[0].volume, 0.25, 0.01);

    // Another program moves it to the headphones: it is heard there at its level, never louder,
    // it stays there, and the move is told.
    SinkRecording recording({speakers, headphones}, 2.0);
    ASSERT_TRUE(SoundServer::pactl(
        {QStringLiteral("move-sink-input"), QString::number(streams[0].index), headphones}));
    ASSERT_TRUE(SoundServer::waitUntil([&] { return !moves.empty(); }));
    EXPECT_EQ(moves[0], (AudioSystem::Event{AudioSystem::Change::processMoved, Direction::output,
                                            headphones, player->pid()}));
    for (const QString& sink : {speakers, headphones}) {
        const std::vector<double> heard = recording.levels(sink, tone);
        EXPECT_GT(heard.size(), 100u) << sink.toStdString();
        EXPECT_TRUE(SinkRecording::staysWithin(heard, level))
            << sink.toStdString() << " heard "
            << (heard.empty() ? 0 : *std::max_element(heard.begin(), heard.end()))
            << " at its loudest";
    }
    EXPECT_TRUE(near(SoundServer::awaitLevel(headphones, tone, isNear(level)), level));
    EXPECT_TRUE(near(SoundServer::awaitLevel(speakers, tone, isNear(0)), 0));
    const auto onHeadphones = [&](double volume, bool muted) {
        const auto now = SoundServer::streamsOf(player->pid());
        return now.size() == 1 && now[0].sink == headphones &&
               std::abs(now[0].volume - volume) < 0.01 && now[0].muted == muted;
    };
    EXPECT_FALSE(SoundServer::waitUntil([&] { return !onHeadphones(0.25, false); }, 1.0));

    // The tap's gain goes on acting on it, as far as the stream carries it.
    tap->setGain(0.0625f);
    EXPECT_TRUE(SoundServer::waitUntil([&] { return onHeadphones(0.0625, false); }));
    EXPECT_TRUE(
        near(SoundServer::awaitLevel(headphones, tone, isNear(amplitude / 16)), amplitude / 16));
    // A mute keeps the stream's own volume under it.
    tap->setGain(0);
    EXPECT_TRUE(SoundServer::waitUntil([&] { return onHeadphones(1, true); }));
    EXPECT_TRUE(near(SoundServer::awaitLevel(headphones, tone, isNear(0)), 0));
    EXPECT_EQ(moves.size(), 1u);

    // Let go, it keeps the device it was put on, at its own volume.
    stop(*tap);
    EXPECT_TRUE(SoundServer::waitUntil([&] { return onHeadphones(1, false); }));
    EXPECT_TRUE(near(SoundServer::awaitLevel(headphones, tone, isNear(amplitude)), amplitude));
}

TEST_F(PulseTapTest, MovesTheServerMakesOffADeviceThatWentAreNotTold) {
    std::vector<AudioSystem::Event> moves;
    const auto observation =
        system->observe({AudioSystem::Change::processMoved},
                        [&](const AudioSystem::Event& event) { moves.push_back(event); });
    const QString spare = QStringLiteral("spare");
    struct Case {
        const char* removed;
        bool render;
    };
    const std::vector<Case> cases = {
        {"the tap's own sink", true},
        {"the one device of a tap on the streams' own controls", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        const auto module = SoundServer::loadModule(
            QStringLiteral("module-null-sink"),
            QStringLiteral("sink_name=%1 format=float32le rate=48000").arg(spare));
        ASSERT_TRUE(module.has_value());
        ASSERT_TRUE(
            SoundServer::waitUntil([&] { return system->devices(Direction::output).size() == 3; }));
        const auto tap =
            c.render ? open(0.5f, {spare}) : taps->open({player->pid()}, 0.5f, {spare});
        ASSERT_TRUE(tap);
        const QString sink = c.render ? tapSink() : spare;
        ASSERT_FALSE(sink.isEmpty());
        const auto on = [&](const QString& where) {
            const auto streams = SoundServer::streamsOf(player->pid());
            return streams.size() == 1 && streams[0].sink == where;
        };
        ASSERT_TRUE(SoundServer::waitUntil([&] { return on(sink); }));

        const auto removed = c.render ? SoundServer::moduleOfSink(sink) : module;
        ASSERT_TRUE(removed.has_value());
        ASSERT_TRUE(SoundServer::unloadModule(*removed));
        EXPECT_TRUE(SoundServer::waitUntil([&] { return !on(sink); }));
        EXPECT_FALSE(SoundServer::waitUntil([&] { return !moves.empty(); }, 1.0));
        stop(*tap);
        if (c.render) {
            SoundServer::unloadModule(*module);
        }
        ASSERT_TRUE(
            SoundServer::waitUntil([&] { return system->devices(Direction::output).size() == 2; }));
    }
}

TEST_F(PulseTapTest, LeftoversOfAnEarlierRunAreFoundAndTheirStreamsGoBackToADevice) {
    // What a run that crashed with a tap open leaves: a sink of ours with an application on it.
    const auto module = SoundServer::loadModule(
        QStringLiteral("module-null-sink"),
        QStringLiteral("sink_name=vellomira-tap-old sink_properties='device.description=\"%1\" "
                       "vellomira.aggregate=old'")
            .arg(AppVolumeCleanup::aggregateName()));
    ASSERT_TRUE(module.has_value());
    player.reset();
    startPlayer(QStringLiteral("vellomira-tap-old"));

    ASSERT_TRUE(SoundServer::waitUntil([&] { return !system->aggregateDevices().empty(); }));
    const auto aggregates = system->aggregateDevices();
    ASSERT_EQ(aggregates.size(), 1u);
    EXPECT_EQ(aggregates[0].name, AppVolumeCleanup::aggregateName());

    system->destroyAggregateDevice(aggregates[0].id);
    EXPECT_TRUE(SoundServer::waitUntil([&] { return system->aggregateDevices().empty(); }));
    EXPECT_TRUE(near(SoundServer::awaitLevel(speakers, tone, isNear(amplitude)), amplitude));
}

TEST_F(PulseTapTest, AFailedTapLeavesNothingOnTheServer) {
    const auto before = system->devices(Direction::output);
    AudioSystem::TapRequest request;
    request.pids = {player->pid()};
    request.aggregateName = AppVolumeCleanup::aggregateName();
    request.aggregateUID = QStringLiteral("failing");
    request.sampleRate = SoundServer::rate;

    const std::vector<std::pair<std::vector<qint32>, std::vector<AudioSystem::TapOutput>>> cases = {
        {{player->pid()}, {}},
        {{player->pid()}, {{QStringLiteral("nowhere"), 2}}},
        {{player->pid()}, {{speakers, 0}}},
        {{}, {{speakers, 2}}},
    };
    for (const auto& [pids, outputs] : cases) {
        request.pids = pids;
        request.outputs = outputs;
        try {
            system->openTap(request, [](auto, auto) {});
            ADD_FAILURE() << "a tap opened";
        } catch (const AudioSystemError& error) {
            EXPECT_EQ(error.kind(), AudioSystemError::Kind::failed);
        }
    }
    EXPECT_EQ(system->devices(Direction::output), before);
    // A process that plays nothing now is no failure: the tap waits for its next streams on
    // their own controls, and leaves nothing either.
    request.pids = {999999};
    request.outputs = {{speakers, 2}};
    request.followsDefault = true;
    auto waiting = system->openTap(request, [](auto, auto) {});
    EXPECT_EQ(waiting->path(), AudioSystem::TapPath::streamControls);
    waiting->stop();
    EXPECT_EQ(system->devices(Direction::output), before);
    EXPECT_TRUE(near(SoundServer::awaitLevel(speakers, tone, isNear(amplitude)), amplitude));
}

// The guard a program of ours started; 0 when it has none.
TEST_F(PulseTapTest, AKilledProgramsTapLeavesTheApplicationOnARealDeviceWithinASecond) {
    struct Case {
        const char* tap;
        QStringList arguments;
        SoundServer::StreamState held;
        // What the device hears of the application while the program holds the tap.
        double heard;
        // The application is closed before the program dies: only what the server saved for
        // its next start is left to put right.
        bool closed;
    };
    // An equaliser tap moves the application onto a sink of the program's; a mute on the
    // streams' own controls silences it where it plays.
    const std::vector<Case> cases = {
        {"equaliser", {}, {-1, QStringLiteral("vellomira-tap-"), 1, false}, amplitude, false},
        {"muted", {QStringLiteral("muted")}, {-1, speakers, 1, true}, 0, false},
        {"equaliser, closed",
         {},
         {-1, QStringLiteral("vellomira-tap-"), 1, false},
         amplitude,
         true},
        {"muted, closed", {QStringLiteral("muted")}, {-1, speakers, 1, true}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tap);
        player.reset();
        startPlayer(std::nullopt);
        QProcess holder;
        ASSERT_TRUE(startHolder(holder, c.arguments));
        const auto held = SoundServer::streamsOf(player->pid());
        ASSERT_EQ(held.size(), 1u);
        EXPECT_TRUE(held[0].sink.startsWith(c.held.sink)) << held[0].sink.toStdString();
        EXPECT_EQ(held[0].muted, c.held.muted);
        EXPECT_TRUE(near(SoundServer::awaitLevel(speakers, tone, isNear(c.heard)), c.heard));
        // Its own guard: other programs of ours on the machine have guards of their own.
        const qint32 guard = SoundServer::guardOf(holder.processId());
        ASSERT_NE(guard, 0);
        if (c.closed) {
            player.reset();
        }

        holder.kill();
        ASSERT_TRUE(holder.waitForFinished(120000));
        if (c.closed) {
            // Once the guard is done, the application starts again on its device, as loud as
            // before the program touched it.
            EXPECT_TRUE(SoundServer::waitUntil([&] { return !SoundServer::runs(guard); }));
            startPlayer(std::nullopt, playerName);
        }
        // Nothing of the program runs any more; the application is heard on its device again.
        // The guard puts it back as soon as it reads that the program ended, with no wait of
        // its own: within a second on an idle machine, and five are given for a busy one. An
        // application left stranded is never heard there again.
        EXPECT_TRUE(
            near(SoundServer::awaitLevel(speakers, tone, isNear(amplitude), 5.0), amplitude));
        EXPECT_TRUE(SoundServer::waitUntil([&] { return system->aggregateDevices().empty(); }));
        EXPECT_TRUE(SoundServer::waitUntil([&] { return !SoundServer::runs(guard); }));
        const auto after = SoundServer::streamsOf(player->pid());
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].sink, speakers);
        EXPECT_FALSE(after[0].muted);
        EXPECT_NEAR(after[0].volume, 1, 0.01);
    }
}

TEST_F(PulseTapTest, AStartClearsOnlyTheTapsOfProgramsThatAreGone) {
    player.reset();
    startPlayer(std::nullopt);
    QProcess holder;
    ASSERT_TRUE(startHolder(holder));
    const auto tapped = SoundServer::streamsOf(player->pid());
    ASSERT_EQ(tapped.size(), 1u);
    const QString sink = tapped[0].sink;
    ASSERT_TRUE(sink.startsWith(QLatin1String("vellomira-tap-"))) << sink.toStdString();
    const auto onSink = [&] {
        const auto streams = SoundServer::streamsOf(player->pid());
        return streams.size() == 1 && streams[0].sink == sink;
    };

    // A second program starts beside the running one, and clears what earlier runs left as
    // the mixer does at its start: the running program's tap is no leftover.
    {
        PulseAudioSystem second(*scheduler, SoundServer::connectTimeout);
        ASSERT_TRUE(second.isAvailable());
        AggregateCleanup::destroyLeftovers(second);
        EXPECT_FALSE(SoundServer::waitUntil([&] { return !onSink(); }, 1.0));
    }
    EXPECT_TRUE(onSink());
    EXPECT_TRUE(near(SoundServer::awaitLevel(speakers, tone, isNear(amplitude)), amplitude));

    // The program and its guard are killed together (`pkill -9 vellomira` matches both): the
    // application is left on the tap's sink, which nobody hears.
    ASSERT_TRUE(SoundServer::killWithGuard(holder));
    EXPECT_TRUE(onSink());
    EXPECT_TRUE(near(SoundServer::awaitLevel(speakers, tone, isNear(0)), 0));

    // The next start clears it, and the application plays on a real device again.
    PulseAudioSystem later(*scheduler, SoundServer::connectTimeout);
    ASSERT_TRUE(later.isAvailable());
    AggregateCleanup::destroyLeftovers(later);
    EXPECT_TRUE(SoundServer::waitUntil([&] { return later.aggregateDevices().empty(); }));
    EXPECT_TRUE(near(SoundServer::awaitLevel(speakers, tone, isNear(amplitude)), amplitude));
    const auto after = SoundServer::streamsOf(player->pid());
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].sink, speakers);
}

// The one stream of `pid`; none unless it has exactly one.
std::optional<SoundServer::StreamState> streamOf(qint32 pid) {
    const auto streams = SoundServer::streamsOf(pid);
    return streams.size() == 1 ? std::optional(streams[0]) : std::nullopt;
}

bool hasVolume(qint32 pid, double volume, bool muted) {
    const auto stream = streamOf(pid);
    return stream && std::abs(stream->volume - volume) < 0.01 && stream->muted == muted;
}

std::string describeStream(qint32 pid) {
    const auto stream = streamOf(pid);
    return !stream ? std::string("no one stream")
                   : QStringLiteral("%1 on %2%3")
                         .arg(stream->volume)
                         .arg(stream->sink)
                         .arg(stream->muted ? QStringLiteral(", muted") : QString())
                         .toStdString();
}

// `pkill -9 vellomira` ends the program and its guard together. Nothing is there to undo what
// the program did, so the next start takes it over from the guard's list kept in the program's
// folder: the streams stay as they are until its taps take them, each level then acts once on
// the application's own volume, and what no tap takes, a mute of the mixer's among them, is let
// go.
TEST_F(PulseTapTest, AStartTakesOverWhatAProgramKilledWithItsGuardLeft) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString kept = folder.filePath(QStringLiteral("sound-undo"));
    const QString silentID = QStringLiteral("org.example.Silencio");
    SoundServer::forgetSavedStream(silentID);
    const auto forget = qScopeGuard([&] { SoundServer::forgetSavedStream(silentID); });
    ToneProcess silent({QStringLiteral("--name"), QStringLiteral("Silencio"),
                        QStringLiteral("--id"), silentID, QStringLiteral("--frequency"),
                        QString::number(secondTone), QStringLiteral("--amplitude"),
                        QString::number(amplitude), QStringLiteral("--device"), speakers});
    ASSERT_NE(silent.pid(), 0);
    // The application's own volume, as its user left it; the program's level is half of it.
    constexpr double own = 0.5;
    constexpr float gain = 0.5f;
    const auto played = streamOf(player->pid());
    ASSERT_TRUE(played);
    ASSERT_TRUE(SoundServer::pactl({QStringLiteral("set-sink-input-volume"),
                                    QString::number(played->index), QString::number(own)}));
    ASSERT_TRUE(SoundServer::waitUntil([&] { return hasVolume(player->pid(), own, false); }));

    QProcess holder;
    ASSERT_TRUE(startHolder(holder, {QStringLiteral("gain=%1").arg(gain),
                                     QStringLiteral("also=%1:0").arg(silent.pid()),
                                     QStringLiteral("kept=") + kept}));
    ASSERT_TRUE(SoundServer::waitUntil([&] { return hasVolume(silent.pid(), 1, true); }))
        << describeStream(silent.pid());
    const double leveled = streamOf(player->pid()).value_or(SoundServer::StreamState{}).volume;
    EXPECT_LT(leveled, own - 0.05);
    // The kept list is the running program's.
    const auto keptList = PulseUndoFile::read(kept);
    ASSERT_TRUE(keptList);
    const auto parsed = PulseUndoFile::parse(*keptList);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->owner, PulseAudioSystem::ownerOf(qint32(holder.processId())));

    ASSERT_TRUE(SoundServer::killWithGuard(holder));
    // Nothing undid it: the streams keep what the program made of them.
    EXPECT_TRUE(hasVolume(player->pid(), leveled, false)) << describeStream(player->pid());
    EXPECT_TRUE(hasVolume(silent.pid(), 1, true)) << describeStream(silent.pid());
    std::printf("volumes: own %.4f, leveled %.4f, after the kill %s\n", own, leveled,
                describeStream(player->pid()).c_str());

    // The next start holds them as they are, and keeps its own list in the file.
    auto later = std::make_shared<PulseAudioSystem>(*scheduler, SoundServer::connectTimeout,
                                                    QStringLiteral(VELLOMIRA_SOUND_GUARD), kept);
    ASSERT_TRUE(later->isAvailable());
    EXPECT_FALSE(SoundServer::waitUntil(
        [&] {
            return !hasVolume(player->pid(), leveled, false) || !hasVolume(silent.pid(), 1, true);
        },
        1.0))
        << describeStream(player->pid()) << ", " << describeStream(silent.pid());
    const auto taken = PulseUndoFile::read(kept);
    ASSERT_TRUE(taken);
    const auto takenList = PulseUndoFile::parse(*taken);
    ASSERT_TRUE(takenList);
    EXPECT_EQ(takenList->owner, PulseAudioSystem::ownerOf(qint32(getpid())));

    // Its level acts once, on the own volume; the mute no level of its holds is let go.
    MixerTaps laterTaps(later, scheduler);
    auto level = laterTaps.open({player->pid()}, gain, {speakers});
    ASSERT_TRUE(level);
    EXPECT_FALSE(
        SoundServer::waitUntil([&] { return !hasVolume(player->pid(), leveled, false); }, 1.0))
        << describeStream(player->pid());
    later->releaseEarlierRun();
    EXPECT_TRUE(SoundServer::waitUntil([&] { return hasVolume(silent.pid(), 1, false); }))
        << describeStream(silent.pid());
    const auto saved = SoundServer::savedStream(silentID);
    EXPECT_TRUE(!saved || !saved->muted);
    EXPECT_TRUE(hasVolume(player->pid(), leveled, false)) << describeStream(player->pid());
    std::printf("volumes: after the next start's level %s\n",
                describeStream(player->pid()).c_str());
    laterTaps.stop(*level);
    EXPECT_TRUE(SoundServer::waitUntil([&] { return hasVolume(player->pid(), own, false); }))
        << describeStream(player->pid());
    EXPECT_FALSE(QFileInfo::exists(kept));
}

// A guard that outlived its program undid everything itself: the kept list goes with it, and a
// later start never puts it back over what the user set since.
TEST_F(PulseTapTest, AGuardThatUndidRemovesTheKeptList) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString kept = folder.filePath(QStringLiteral("sound-undo"));
    QProcess holder;
    ASSERT_TRUE(startHolder(holder, {QStringLiteral("gain=0.5"), QStringLiteral("kept=") + kept}));
    ASSERT_TRUE(QFileInfo::exists(kept));
    const qint32 guard = SoundServer::guardOf(holder.processId());
    ASSERT_NE(guard, 0);
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(120000));
    ASSERT_TRUE(SoundServer::waitUntil([&] { return !SoundServer::runs(guard); }));
    EXPECT_TRUE(hasVolume(player->pid(), 1, false)) << describeStream(player->pid());
    EXPECT_FALSE(QFileInfo::exists(kept));

    // The user sets a volume of their own; a start finds nothing to put back over it.
    const auto played = streamOf(player->pid());
    ASSERT_TRUE(played);
    ASSERT_TRUE(SoundServer::pactl({QStringLiteral("set-sink-input-volume"),
                                    QString::number(played->index), QStringLiteral("0.7")}));
    ASSERT_TRUE(SoundServer::waitUntil([&] { return hasVolume(player->pid(), 0.7, false); }));
    PulseAudioSystem later(*scheduler, SoundServer::connectTimeout,
                           QStringLiteral(VELLOMIRA_SOUND_GUARD), kept);
    ASSERT_TRUE(later.isAvailable());
    EXPECT_FALSE(SoundServer::waitUntil([&] { return !hasVolume(player->pid(), 0.7, false); }, 1));
}

// The server's instance as the program's kept lists name it; 0 when pactl does not tell.
quint32 serverCookie() {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    pactl.waitForFinished(30000);
    for (const QByteArray& line : pactl.readAllStandardOutput().split('\n')) {
        if (line.startsWith("Cookie: ")) {
            const QList<QByteArray> halves = line.mid(8).trimmed().split(':');
            if (halves.size() == 2) {
                return (halves[0].toUInt(nullptr, 16) << 16) | halves[1].toUInt(nullptr, 16);
            }
        }
    }
    return 0;
}

// What a start takes over of a kept list: only a whole list of its own, and of it only the lines
// that still show what the program that died left, on the application it left it on. A line
// that names another application's stream or name, or what someone changed since, reaches
// nothing; nothing else in the folder is lost, and the list of a program that still runs is
// left to it.
TEST_F(PulseTapTest, AStartTakesOverOnlyTheLinesThatStillMatchTheirApplication) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString kept = folder.filePath(QStringLiteral("sound-undo"));
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
    const QString history = folder.filePath(QStringLiteral("history"));
    const quint32 cookie = serverCookie();
    ASSERT_NE(cookie, 0u);
    // The application the lines were written for, and another one.
    const QString ownID = QStringLiteral("org.example.Propia");
    const QString otherID = QStringLiteral("org.example.Ajena");
    const auto forget = qScopeGuard([&] {
        SoundServer::forgetSavedStream(ownID);
        SoundServer::forgetSavedStream(otherID);
    });
    const auto play = [&](const QString& id) {
        return std::make_unique<ToneProcess>(
            QStringList{QStringLiteral("--name"), id, QStringLiteral("--id"), id,
                        QStringLiteral("--amplitude"), QString::number(amplitude)});
    };
    const auto own = play(ownID);
    const auto other = play(otherID);
    ASSERT_NE(own->pid(), 0);
    ASSERT_NE(other->pid(), 0);
    const auto ownStream = streamOf(own->pid());
    const auto otherStream = streamOf(other->pid());
    ASSERT_TRUE(ownStream && otherStream);
    const QByteArray ownKey = "sink-input-by-application-id:" + ownID.toUtf8();
    const QByteArray otherKey = "sink-input-by-application-id:" + otherID.toUtf8();

    // The lines of a list, in the program's own words; volumes as linear factors, on both
    // channels.
    const auto volumes = [](double volume) {
        const QByteArray value = QByteArray::number(pa_sw_volume_from_linear(volume));
        return " 2 " + value + ' ' + value;
    };
    const auto stream = [&](qint32 pid, const QByteArray& key, double ownVolume, double gain,
                            double shown, bool shownMute = false) {
        const QByteArray index = QByteArray::number(ownStream->index);
        return "stream " + index + " 0 -" + volumes(ownVolume) + "\nheld " + index + ' ' +
               QByteArray::number(pid) + ' ' + key.toHex() + ' ' +
               QByteArray::number(int(shownMute)) + ' ' + QByteArray::number(gain) +
               volumes(shown) + '\n';
    };
    const auto entry = [&](const QByteArray& key, double saved, double scaled, double gain) {
        const QByteArray before = QByteArray::number(pa_sw_volume_from_linear(saved));
        const QByteArray after = QByteArray::number(pa_sw_volume_from_linear(scaled));
        return "entry " + key.toHex() + " 0 - 2 1 " + before + " 2 " + before + "\nscaled " +
               key.toHex() + ' ' + QByteArray::number(gain) + " 0 2 " + after + ' ' + before + ' ' +
               after + ' ' + before + '\n';
    };
    const auto list = [&](const QByteArray& owner, quint32 server, const QByteArray& lines) {
        return PulseUndoFile::content(owner, "server " + QByteArray::number(server) + '\n' + lines);
    };
    // A program that died long ago.
    const QByteArray gone = "999999999 1";
    // What the program left on its application's stream, which played at its own 0.25 under a
    // level of 0.5 before it died: a start takes it over and lets it go back to 0.25.
    const QByteArray asLeft = stream(own->pid(), ownKey, 0.25, 0.5, 0.125);
    struct Case {
        const char* what;
        std::function<bool()> make;
        // The application muted, by the program or by its user.
        bool muted;
        // The application's stream and what the server saves for its next start, once the start
        // let go of what it took over. The other application's stay as they were.
        double volume;
        bool mutedAfter;
        double saved;
        // The kept file stays where it is.
        bool stays;
    };
    // The list is written in the kept file's place.
    const auto writes = [&](const QByteArray& content) {
        return [&kept, content] { return PulseUndoFile::write(kept, content); };
    };
    // Untouched, the application plays at 0.125 and the other one at 0.75.
    const std::vector<Case> cases = {
        {"its stream as the program left it", writes(list(gone, cookie, asLeft)), false, 0.25,
         false, 0.25, false},
        {"its stream, set elsewhere since: its own volume follows from what was set",
         writes(list(gone, cookie, stream(own->pid(), ownKey, 0.9, 0.5, 0.5))), false, 0.25, false,
         0.25, false},
        {"another application's stream under the index",
         writes(list(gone, cookie, stream(other->pid(), otherKey, 0.25, 0.5, 0.125))), false, 0.125,
         false, 0.125, false},
        {"its application's name on another process",
         writes(list(gone, cookie, stream(other->pid(), ownKey, 0.25, 0.5, 0.125))), false, 0.125,
         false, 0.125, false},
        {"muted by the program",
         writes(list(gone, cookie, stream(own->pid(), ownKey, 0.125, 0, 0.125, true))), true, 0.125,
         false, 0.125, false},
        {"muted by its user since",
         writes(list(gone, cookie, stream(own->pid(), ownKey, 0.125, 0.5, 0.125))), true, 0.125,
         true, 0.125, false},
        {"what the program had saved for its next start, still saved",
         writes(list(gone, cookie, entry(ownKey, 0.25, 0.125, 0.5))), false, 0.25, false, 0.25,
         false},
        {"what the program had saved, saved anew since",
         writes(list(gone, cookie, entry(ownKey, 0.25, 0.5, 0.5))), false, 0.125, false, 0.125,
         false},
        {"another application's saved volume",
         writes(list(gone, cookie, entry(otherKey, 0.25, 0.5, 0.5))), false, 0.125, false, 0.125,
         false},
        {"of a server that restarted since", writes(list(gone, cookie + 1, asLeft)), false, 0.125,
         false, 0.125, false},
        {"cut short", writes(list(gone, cookie, asLeft).chopped(4)), false, 0.125, false, 0.125,
         false},
        {"a link to a list",
         [&] {
             return PulseUndoFile::write(elsewhere, list(gone, cookie, asLeft)) &&
                    QFile::link(elsewhere, kept);
         },
         false, 0.125, false, 0.125, false},
        {"another user's",
         [&] {
             return geteuid() == 0 && PulseUndoFile::write(kept, list(gone, cookie, asLeft)) &&
                    chown(QFile::encodeName(kept).constData(), 65534, 65534) == 0;
         },
         false, 0.125, false, 0.125, false},
        {"a pipe", [&] { return mkfifo(QFile::encodeName(kept).constData(), 0600) == 0; }, false,
         0.125, false, 0.125, false},
        {"of a program that still runs",
         writes(list(PulseAudioSystem::ownerOf(qint32(getpid())), cookie, asLeft)), false, 0.125,
         false, 0.125, true},
    };
    const auto isSaved = [](const QString& id, double volume, bool muted) {
        const auto saved = SoundServer::savedStream(id);
        return saved && saved->volume && saved->muted == muted &&
               std::abs(20 * std::log10(*saved->volume / volume)) < 0.1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PulseUndoFile::remove(kept);
        PulseUndoFile::remove(elsewhere);
        ASSERT_TRUE(PulseUndoFile::write(history, "kept apart"));
        for (const auto& [index, volume] :
             {std::pair(ownStream->index, 0.125), std::pair(otherStream->index, 0.75)}) {
            // With a point: pactl takes a whole number for the server's raw scale.
            ASSERT_TRUE(
                SoundServer::pactl({QStringLiteral("set-sink-input-volume"), QString::number(index),
                                    QString::number(volume, 'f', 3)}));
            ASSERT_TRUE(
                SoundServer::pactl({QStringLiteral("set-sink-input-mute"), QString::number(index),
                                    QString::number(int(c.muted && index == ownStream->index))}));
        }
        ASSERT_TRUE(SoundServer::waitUntil([&] {
            return hasVolume(own->pid(), 0.125, c.muted) && hasVolume(other->pid(), 0.75, false) &&
                   isSaved(ownID, 0.125, c.muted) && isSaved(otherID, 0.75, false);
        }));
        if (!c.make()) {
            // Only the superuser can give a file to another user.
            EXPECT_STREQ(c.what, "another user's");
            continue;
        }
        const QByteArray linked = PulseUndoFile::read(elsewhere).value_or(QByteArray());
        {
            PulseAudioSystem later(*scheduler, SoundServer::connectTimeout,
                                   QStringLiteral(VELLOMIRA_SOUND_GUARD), kept);
            ASSERT_TRUE(later.isAvailable());
            // Taken over, the application stays as it is until the start lets go.
            EXPECT_TRUE(hasVolume(own->pid(), 0.125, c.muted)) << describeStream(own->pid());
            later.releaseEarlierRun();
        }
        const auto settled = [&] {
            return hasVolume(own->pid(), c.volume, c.mutedAfter) &&
                   isSaved(ownID, c.saved, c.mutedAfter) && isSaved(otherID, 0.75, false);
        };
        EXPECT_TRUE(SoundServer::waitUntil(settled)) << describeStream(own->pid());
        // And nothing more comes of it.
        EXPECT_FALSE(SoundServer::waitUntil([&] { return !settled(); }, 0.5))
            << describeStream(own->pid());
        EXPECT_TRUE(hasVolume(other->pid(), 0.75, false)) << describeStream(other->pid());
        EXPECT_EQ(QFileInfo(kept).exists() || QFileInfo(kept).isSymLink(), c.stays);
        EXPECT_EQ(PulseUndoFile::read(history), QByteArray("kept apart"));
        EXPECT_EQ(PulseUndoFile::read(elsewhere).value_or(QByteArray()), linked);
    }
}

// A guard killed on its own is reaped and replaced at once; the new one knows the whole list and
// puts the application back when the program then dies.
TEST_F(PulseTapTest, AGuardKilledAloneIsReplaced) {
    player.reset();
    startPlayer(std::nullopt);
    QProcess holder;
    ASSERT_TRUE(startHolder(holder));
    const auto tapped = streamOf(player->pid());
    ASSERT_TRUE(tapped);
    ASSERT_TRUE(tapped->sink.startsWith(QLatin1String("vellomira-tap-")));
    const qint32 first = SoundServer::guardOf(holder.processId());
    ASSERT_NE(first, 0);
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    // Within about a second on an idle machine; the margin is for a busy one.
    qint32 second = 0;
    EXPECT_TRUE(SoundServer::waitUntil(
        [&] {
            second = SoundServer::guardOf(holder.processId());
            return second != 0 && second != first;
        },
        10));
    // Reaped, not left a zombie.
    EXPECT_TRUE(SoundServer::waitUntil(
        [&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(first)); }, 10));
    ASSERT_NE(second, 0);

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(120000));
    EXPECT_TRUE(near(SoundServer::awaitLevel(speakers, tone, isNear(amplitude), 5.0), amplitude));
    EXPECT_TRUE(SoundServer::waitUntil([&] { return !SoundServer::runs(second); }));
    EXPECT_TRUE(SoundServer::waitUntil([&] { return system->aggregateDevices().empty(); }));
    const auto after = streamOf(player->pid());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->sink, speakers);
}

TEST_F(PulseTapTest, AProgramQuitsWithinSecondsWhileItsGuardIsStopped) {
    player.reset();
    startPlayer(std::nullopt);
    QProcess holder;
    ASSERT_TRUE(startHolder(holder));
    const qint32 guard = SoundServer::guardOf(holder.processId());
    ASSERT_NE(guard, 0);
    ASSERT_EQ(::kill(guard, SIGSTOP), 0);
    // Whatever the case finds, no guard is left stopped.
    const auto resume = qScopeGuard([&] { ::kill(guard, SIGCONT); });

    QElapsedTimer quitting;
    quitting.start();
    holder.write("quit\n");
    ASSERT_TRUE(holder.waitForFinished(120000));
    // The guard is waited for a second or two at most; the margin is for a busy machine.
    EXPECT_LT(quitting.elapsed(), 10000);
    EXPECT_EQ(holder.exitStatus(), QProcess::NormalExit);

    // The program put the application back itself; the guard, once it runs again, goes
    // without undoing anything more.
    EXPECT_TRUE(near(SoundServer::awaitLevel(speakers, tone, isNear(amplitude)), amplitude));
    ::kill(guard, SIGCONT);
    EXPECT_TRUE(SoundServer::waitUntil([&] { return !SoundServer::runs(guard); }));
    const auto after = SoundServer::streamsOf(player->pid());
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].sink, speakers);
    EXPECT_NEAR(after[0].volume, 1, 0.01);
}

// What the guard is told goes through a socket that holds a few hundred kilobytes: lists that
// pass that while the guard does not read must hold up neither the sound server's thread that
// sends them nor the program's end.
TEST(PulseGuardTest, AGuardThatDoesNotReadHoldsUpNothing) {
    auto guard = std::make_unique<PulseGuard>(QStringLiteral(VELLOMIRA_SOUND_GUARD));
    guard->update("module 4000000000\n");
    const pid_t pid = guard->process();
    ASSERT_NE(pid, 0);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);

    // Streams that do not exist: the guard, stopped, acts on none of them.
    std::atomic<bool> sent{false};
    std::thread sound([&] {
        for (int list = 0; list < 20; ++list) {
            QByteArray lines;
            for (int stream = 0; stream < 5000; ++stream) {
                lines += "stream " + QByteArray::number(4000000 + list * 5000 + stream) +
                         " 0 - 2 65536 65536\n";
            }
            guard->update(lines);
        }
        sent = true;
    });
    const bool done = SoundServer::waitUntil([&] { return sent.load(); }, 60);
    if (!done) {
        // Held up: the guard ends, and with it the wait.
        ::kill(pid, SIGKILL);
    }
    sound.join();
    EXPECT_TRUE(done);

    QElapsedTimer quitting;
    quitting.start();
    guard.reset();
    EXPECT_LT(quitting.elapsed(), 10000);
    // Not told that nothing is left, it would act on a list long past once it runs again: it
    // was ended instead, and reaped.
    EXPECT_FALSE(SoundServer::runs(pid));
}

} // namespace
} // namespace vellomira::test
