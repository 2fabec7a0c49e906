#include "Features/AppVolume/AppVolumeCleanup.h"
#include "Features/AppVolume/AppVolumeEqualizer.h"
#include "Features/AppVolume/AppVolumeLevel.h"
#include "Host/AudioSystemError.h"
#include "Host/Linux/LinuxProcessTable.h"
#include "Host/Linux/PulseGuard.h"
#include "Host/Pulse/SoundServerTest.h"
#include "Platform/AppVolume/AggregateCleanup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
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
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder.start(
            QStringLiteral(VELLOMIRA_TAP_HOLDER),
            QStringList{QString::number(player->pid()), QStringLiteral(VELLOMIRA_SOUND_GUARD)} +
                extra);
        return SoundServer::waitUntil(
            [&] {
                holder.waitForReadyRead(10);
                return holder.canReadLine() && holder.readLine().startsWith("ready");
            },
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
    // tap's recording and playback.
    for (int round = 0; round < 2; ++round) {
        player->send("cork");
        EXPECT_TRUE(SoundServer::waitUntil([&] {
            return SoundServer::sinkState(sink) == QLatin1String("SUSPENDED");
        })) << "round "
            << round;
        player->send("uncork");
        EXPECT_TRUE(near(SoundServer::awaitLevel(speakers, tone, isNear(amplitude)), amplitude))
            << "round " << round;
        EXPECT_NE(SoundServer::sinkState(sink), QLatin1String("SUSPENDED"));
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
        {{999999}, {{speakers, 2}}},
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
    EXPECT_TRUE(near(SoundServer::awaitLevel(speakers, tone, isNear(amplitude)), amplitude));
}

// The guard a program of ours started; 0 when it has none.
qint32 guardOf(qint64 program) {
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const auto info = LinuxProcessTable::info(entry.toInt());
        if (info && info->parentPID == program && info->name == QLatin1String("vellomira-sound")) {
            return entry.toInt();
        }
    }
    return 0;
}

// The process exists and has not ended (a process that ended and was not reaped yet has not
// gone, but does nothing any more).
bool runs(qint32 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = stat.readAll();
    return !line.mid(line.lastIndexOf(')') + 1).trimmed().startsWith('Z');
}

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
        const qint32 guard = guardOf(holder.processId());
        ASSERT_NE(guard, 0);
        if (c.closed) {
            player.reset();
        }

        holder.kill();
        ASSERT_TRUE(holder.waitForFinished(120000));
        if (c.closed) {
            // Once the guard is done, the application starts again on its device, as loud as
            // before the program touched it.
            EXPECT_TRUE(SoundServer::waitUntil([&] { return !runs(guard); }));
            startPlayer(std::nullopt, playerName);
        }
        // Nothing of the program runs any more; the application is heard on its device again.
        // The guard puts it back as soon as it reads that the program ended, with no wait of
        // its own: within a second on an idle machine, and five are given for a busy one. An
        // application left stranded is never heard there again.
        EXPECT_TRUE(
            near(SoundServer::awaitLevel(speakers, tone, isNear(amplitude), 5.0), amplitude));
        EXPECT_TRUE(SoundServer::waitUntil([&] { return system->aggregateDevices().empty(); }));
        EXPECT_TRUE(SoundServer::waitUntil([&] { return !runs(guard); }));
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
    const qint32 guard = guardOf(holder.processId());
    ASSERT_NE(guard, 0);
    ASSERT_EQ(::kill(guard, SIGKILL), 0);
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(120000));
    ASSERT_TRUE(SoundServer::waitUntil([&] { return !runs(guard); }));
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

TEST_F(PulseTapTest, AProgramQuitsWithinSecondsWhileItsGuardIsStopped) {
    player.reset();
    startPlayer(std::nullopt);
    QProcess holder;
    ASSERT_TRUE(startHolder(holder));
    const qint32 guard = guardOf(holder.processId());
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
    EXPECT_TRUE(SoundServer::waitUntil([&] { return !runs(guard); }));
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
    EXPECT_FALSE(runs(pid));
}

} // namespace
} // namespace vellomira::test
