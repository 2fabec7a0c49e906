// The mixer with hundreds of playing processes, on a real sound server (run it under
// scripts/with-test-services.sh) with its panel open, drawn by the real widgets on Qt's
// offscreen platform, the processes read from /proc as the program reads them:
// - Burst/n: 500 processes start playing at once, each an application of its own (n = 1) or
//   all of one application (n = 0, the baseline: one row), and the panel lists them.
// - Stream/n: for a minute a new process starts playing every 50 ms and plays for 2 s, the
//   same way.
// Counters: "longest_stall_ms", the longest the main thread went without returning to its event
// loop (a 2 ms timer's longest lateness, wall time: on a loaded machine it includes the time the
// thread waited for a processor), "longest_stall_cpu_ms", the most processor time the main thread
// spent between two of the timer's turns (the work itself, whatever the load),
// "main_thread_percent" of one core over the run, "rss_growth_mb" and "pss_growth_mb", this
// process's memory after the run less before it, "rows" listed at the end and "row_widgets" the
// panel holds then.
//
// The processes are children of a stand-in that this program becomes with "--crowd": the server
// takes at most 64 connections and 256 streams a sink, so one connection opens every stream,
// each naming a child process of its own, alternately on the sinks "speakers" and "headphones".
#include "App/AppVolume/VolumePanel.h"
#include "App/AppVolume/VolumePanelController.h"
#include "App/AppVolume/VolumePanelView.h"
#include "Core/Preferences.h"
#include "Host/Linux/GioLauncher.h"
#include "Host/Linux/PulseAudioSystem.h"
#include "Host/Linux/QtScheduler.h"
#include "Host/Linux/SystemClock.h"
#include "Host/Linux/ThreadWorkQueue.h"
#include "Host/Memory/MemoryApplications.h"
#include "Host/Memory/MemoryHotKeys.h"
#include "Host/Memory/MemoryKeyboardLayout.h"
#include "Host/Memory/MemoryPasteboard.h"
#include "Host/Memory/MemoryScreens.h"
#include "Host/Memory/MemorySessionEvents.h"
#include "Host/Memory/MemoryUserDefaults.h"
#include "Platform/AppVolume/AppVolumeFeature.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <deque>
#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace vellomira;

// The stand-in: reads "add NAME" (a child process starts playing under that name), "drop" (the
// oldest stops and ends) and "quit" on standard input, one a line; says "ready N" each time a
// stream plays.
namespace Crowd {

struct Member {
    pid_t pid;
    pa_stream* stream;
};

pa_context* context = nullptr;
std::deque<Member> members;
std::string pending;
int ready = 0;
int added = 0;

void streamState(pa_stream* stream, void*) {
    if (pa_stream_get_state(stream) == PA_STREAM_READY) {
        std::printf("ready %d\n", ++ready);
        std::fflush(stdout);
    }
}

void add(const std::string& name) {
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (;;) {
            pause();
        }
    }
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, name.c_str());
    pa_proplist_setf(properties, PA_PROP_APPLICATION_PROCESS_ID, "%d", int(pid));
    pa_proplist_sets(properties, PA_PROP_APPLICATION_PROCESS_BINARY, name.c_str());
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
    pa_stream* stream = pa_stream_new_with_proplist(context, "crowd", &spec, nullptr, properties);
    pa_proplist_free(properties);
    pa_stream_set_state_callback(stream, &streamState, nullptr);
    // Connected and never fed: an uncorked stream plays (silence) as far as the server's list
    // of streams says, at no cost to the server.
    pa_stream_connect_playback(stream, (added++ % 2) != 0 ? "headphones" : "speakers", nullptr,
                               PA_STREAM_NOFLAGS, nullptr, nullptr);
    members.push_back({pid, stream});
}

void drop() {
    if (members.empty()) {
        return;
    }
    const Member member = members.front();
    members.pop_front();
    pa_stream_disconnect(member.stream);
    pa_stream_unref(member.stream);
    kill(member.pid, SIGKILL);
    waitpid(member.pid, nullptr, 0);
}

void input(pa_mainloop_api* api, pa_io_event*, int fd, pa_io_event_flags_t, void*) {
    char buffer[4096];
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count <= 0) {
        api->quit(api, 0);
        return;
    }
    pending.append(buffer, std::size_t(count));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        const std::string command = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (command.rfind("add ", 0) == 0) {
            add(command.substr(4));
        } else if (command == "drop") {
            drop();
        } else if (command == "quit") {
            api->quit(api, 0);
        }
    }
}

int run() {
    pa_mainloop* loop = pa_mainloop_new();
    pa_mainloop_api* api = pa_mainloop_get_api(loop);
    context = pa_context_new(api, "crowd");
    pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr);
    while (pa_context_get_state(context) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
            return 1;
        }
        pa_mainloop_iterate(loop, 1, nullptr);
    }
    api->io_new(api, STDIN_FILENO, PA_IO_EVENT_INPUT, &input, nullptr);
    int result = 0;
    pa_mainloop_run(loop, &result);
    while (!members.empty()) {
        drop();
    }
    return 0;
}

} // namespace Crowd

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Rss and Pss of this process, in MB.
std::pair<double, double> memory() {
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    double rss = 0;
    double pss = 0;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 2 && fields[0] == "Rss:") {
                rss = fields[1].toDouble() / 1024;
            } else if (fields.size() >= 2 && fields[0] == "Pss:") {
                pss = fields[1].toDouble() / 1024;
            }
        }
    }
    return {rss, pss};
}

// The main thread's longest stretch away from its event loop: a timer every 2 ms, whose
// lateness is that stretch.
class StallProbe {
public:
    static constexpr int interval = 2;

    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(interval);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double wall = double(clock_.nsecsElapsed()) * 1e-6;
            const double cpu = threadSeconds() * 1e3;
            longest_ = std::max(longest_, wall - lastWall_ - interval);
            longestCPU_ = std::max(longestCPU_, cpu - lastCPU_);
            lastWall_ = wall;
            lastCPU_ = cpu;
        });
    }
    void start() {
        longest_ = 0;
        longestCPU_ = 0;
        clock_.start();
        lastWall_ = 0;
        lastCPU_ = threadSeconds() * 1e3;
        startCPU_ = lastCPU_;
        timer_.start();
    }
    void stop() { timer_.stop(); }
    double longest() const { return longest_; }
    double longestCPU() const { return longestCPU_; }
    // Of one core, since start().
    double percent() const {
        return 100 * (threadSeconds() * 1e3 - startCPU_) / double(clock_.elapsed());
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double lastWall_ = 0;
    double lastCPU_ = 0;
    double startCPU_ = 0;
    double longest_ = 0;
    double longestCPU_ = 0;
};

// The mixer as the program builds it over the real sound server, with the panel open.
struct Mixer {
    std::shared_ptr<QtScheduler> scheduler = std::make_shared<QtScheduler>();
    std::shared_ptr<PulseAudioSystem> audio = std::make_shared<PulseAudioSystem>(*scheduler, 15.0);
    MemoryUserDefaults defaults;
    Preferences preferences{defaults};
    std::unique_ptr<AppVolumeFeature> feature;
    std::unique_ptr<VolumePanelController> controller;
    VolumePanel* window = nullptr;

    Mixer() {
        defaults.setString(QStringLiteral("vellomira.features.app-volume.permissionExplained"),
                           QStringLiteral("true"));
        if (!audio->isAvailable()) {
            return;
        }
        AppVolumeHosts hosts;
        hosts.audio = audio;
        hosts.applications = std::make_shared<MemoryApplications>();
        hosts.hotKeys = std::make_shared<MemoryHotKeys>();
        hosts.keyboardLayout = std::make_shared<MemoryKeyboardLayout>();
        hosts.session = std::make_shared<MemorySessionEvents>();
        hosts.launcher = std::make_shared<GioLauncher>();
        hosts.clock = std::make_shared<SystemClock>();
        hosts.scheduler = scheduler;
        hosts.workQueues = std::make_shared<ThreadWorkQueueFactory>();
        hosts.ownProcessID = qint32(getpid());
        feature = std::make_unique<AppVolumeFeature>(QVersionNumber(14, 2), HotKeyCombos::appVolume,
                                                     preferences, hosts);
        feature->start(QUuid::createUuid());
        auto screens = std::make_shared<MemoryScreens>();
        screens->setScreens({{DesktopRect{0, 0, 1920, 1080}, DesktopRect{0, 0, 1920, 1050}}});
        VolumePanelHosts panelHosts;
        panelHosts.scheduler = scheduler;
        panelHosts.screens = screens;
        panelHosts.pasteboard = std::make_shared<MemoryPasteboard>();
        panelHosts.reduceMotion = [] { return true; };
        controller = std::make_unique<VolumePanelController>(
            *feature, panelHosts, [this](VolumePanelController& made) {
                auto panel = std::make_unique<VolumePanel>(made, nullptr, PanelIcons{});
                window = panel.get();
                return panel;
            });
        controller->show();
        run(1.0);
    }
    ~Mixer() {
        controller.reset();
        if (feature) {
            feature->stop();
        }
    }

    bool isAvailable(benchmark::State& state) const {
        if (!audio->isAvailable()) {
            state.SkipWithError("no sound server; run under scripts/with-test-services.sh");
        }
        return audio->isAvailable();
    }

    // Runs the event loop, waiting as the program's does, until `done` holds or `seconds` pass;
    // whether it held.
    static bool runUntil(const std::function<bool()>& done, double seconds) {
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QTimer check;
        check.setInterval(10);
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (done() || double(clock.elapsed()) > seconds * 1000) {
                loop.quit();
            }
        });
        check.start();
        if (!done()) {
            loop.exec();
        }
        return done();
    }
    static void run(double seconds) {
        runUntil([] { return false; }, seconds);
    }
};

// The stand-in, a child of this program.
struct CrowdProcess {
    QProcess process;

    CrowdProcess() {
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--crowd")});
        process.waitForStarted();
    }
    ~CrowdProcess() {
        process.write("quit\n");
        process.waitForFinished(10000);
    }
    void send(const QByteArray& command) { process.write(command + '\n'); }
};

QByteArray nameOf(bool distinct, const char* prefix, int i) {
    return distinct ? QByteArray(prefix) + QByteArray::number(i) : QByteArray(prefix);
}

void report(benchmark::State& state, Mixer& mixer, const StallProbe& probe,
            std::pair<double, double> before) {
    const auto after = memory();
    state.counters["longest_stall_ms"] = probe.longest();
    state.counters["longest_stall_cpu_ms"] = probe.longestCPU();
    state.counters["main_thread_percent"] = probe.percent();
    state.counters["rss_growth_mb"] = after.first - before.first;
    state.counters["pss_growth_mb"] = after.second - before.second;
    state.counters["rows"] = double(mixer.feature->listRows().size());
    state.counters["row_widgets"] = double(mixer.window->view()->rowWidgets().size());
}

// One run: the mixer with its panel open and the stand-in, what `drive` does with them measured
// from its start to its end; `drive` says whether it could do it all.
void measure(benchmark::State& state,
             const std::function<bool(Mixer& mixer, CrowdProcess& crowd)>& drive) {
    for (auto _ : state) {
        Mixer mixer;
        if (!mixer.isAvailable(state)) {
            return;
        }
        CrowdProcess crowd;
        const auto before = memory();
        StallProbe probe;
        probe.start();
        if (!drive(mixer, crowd)) {
            state.SkipWithError("the processes were never all listed");
            return;
        }
        probe.stop();
        report(state, mixer, probe, before);
    }
}

void BM_Burst(benchmark::State& state) {
    const bool distinct = state.range(0) != 0;
    measure(state, [distinct](Mixer& mixer, CrowdProcess& crowd) {
        for (int i = 0; i < 500; ++i) {
            crowd.send("add " + nameOf(distinct, "app", i));
        }
        const std::size_t rows = distinct ? 500 : 1;
        const std::size_t pids = distinct ? 1 : 500;
        const bool listed = Mixer::runUntil(
            [&] {
                const auto& playing = mixer.feature->rows();
                return playing.size() >= rows && playing.front().pids.size() >= pids;
            },
            120);
        // What follows the listing: the readings as the server's picture settles, the panel's
        // refreshes.
        Mixer::run(3.0);
        return listed;
    });
}
BENCHMARK(BM_Burst)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_Stream(benchmark::State& state) {
    const bool distinct = state.range(0) != 0;
    measure(state, [distinct](Mixer&, CrowdProcess& crowd) {
        // One start every 50 ms for a minute, each process ending 2 s after its start.
        int started = 0;
        QTimer starts;
        starts.setTimerType(Qt::PreciseTimer);
        starts.setInterval(50);
        QObject::connect(&starts, &QTimer::timeout, [&] {
            crowd.send("add " + nameOf(distinct, "stream", started++));
            if (started > 40) {
                crowd.send("drop");
            }
        });
        starts.start();
        Mixer::run(60.0);
        return true;
    });
}
BENCHMARK(BM_Stream)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

// The offscreen platform says at every opening of the panel what it cannot do (window masks,
// raising); the figures are easier to read without it.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg &&
        message.startsWith(QStringLiteral("This plugin does not support"))) {
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

int main(int argc, char** argv) {
    if (argc == 2 && qstrcmp(argv[1], "--crowd") == 0) {
        return Crowd::run();
    }
    qInstallMessageHandler(&quietMessages);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
