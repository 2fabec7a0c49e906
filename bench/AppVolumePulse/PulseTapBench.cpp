// A tapped application on a real sound server (run it under scripts/with-test-services.sh,
// which starts PulseAudio with the null sinks "speakers" and "headphones"):
// - AddedLatency/0 and /1: how much later a click of the application reaches its device once
//   its level is set: /0 at 50 % (the stream's own volume), /1 with the equaliser on (a tap).
//   The application plays a 2 ms click every 250 ms; the click's place within that period is
//   measured on the device's monitor before and after, and the difference is the delay the
//   level adds. Manual time: the time column is that delay.
// - TapCPU/n: this process's CPU time per second of audio with n applications tapped, each with
//   the equaliser on ("cpu_percent": percent of one core), and the server's ("server_cpu_percent"
//   with the taps, "server_added_percent" more than it spends on the same applications
//   untapped). VolumeCPU/n: the same with n applications at 50 %, which the server's own
//   stream volumes give. IdleTapCPU/n: TapCPU with the applications paused once tapped. The
//   baseline RelayCPU is the cheapest relay the server's own tools make: parec recording a
//   monitor piped into pacat, with the same fragment and buffer sizes and nothing done to the
//   sound.
// - DropOuts/0 and /1: with every core kept busy by a spinning thread, an application's steady
//   tone recorded on the device's monitor for 20 s, untapped (/0) and through an equaliser tap
//   (/1): "degraded_percent" of 50 ms windows whose tone level strays more than 1 dB from its
//   median, and "gaps" of 2 ms or more of silence in the tone.
// - VolumeChange: from storing a new gain target to the device's monitor delivering the new
//   level; an upper bound, since it includes the monitor's own recording delay. Manual time.
#include "Host/Linux/PulseAudioSystem.h"
#include "Host/Linux/PulseTapStreams.h"
#include "Host/Linux/QtScheduler.h"
#include "Host/Pulse/SoundServer.h"
#include "Platform/AppVolume/ProcessTap.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <pulse/simple.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace vellomira {
namespace {

namespace SoundServer = test::SoundServer;
using test::ToneProcess;

const QString speakers = QStringLiteral("speakers");
constexpr double clickPeriod = 0.25;
constexpr double tone = 1000;

// The sound server as the mixer reaches it, and taps made the mixer's way.
struct Server {
    std::shared_ptr<QtScheduler> scheduler = std::make_shared<QtScheduler>();
    std::shared_ptr<PulseAudioSystem> system =
        std::make_shared<PulseAudioSystem>(*scheduler, SoundServer::connectTimeout);
    test::MixerTaps taps{system, scheduler};

    // False, with the benchmark skipped, when no server answers.
    bool isAvailable(benchmark::State& state) const {
        if (!system->isAvailable()) {
            state.SkipWithError("no sound server; run under scripts/with-test-services.sh");
        }
        return system->isAvailable();
    }
};

bool isListed(AudioSystem& system, qint32 pid) {
    const auto list = system.processes();
    return std::any_of(list.begin(), list.end(), [&](const auto& p) { return p.pid == pid; });
}

// Records the device's monitor without a break, in blocks of 5 ms, each with the time it
// arrived. One unbroken recording keeps one sample clock for all the cases measure, and its
// short blocks hold the device's latency the same whether or not a tap plays to it.
class MonitorRecorder {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t blockFrames = 240;

    MonitorRecorder() : thread_([this] { run(); }) {}
    ~MonitorRecorder() {
        running_ = false;
        thread_.join();
    }

    std::size_t frames() const {
        std::lock_guard lock(mutex_);
        return samples_.size();
    }

    // Waits until `seconds` more have been recorded and returns them with the index of their
    // first frame.
    std::pair<std::size_t, std::vector<float>> next(double seconds) {
        const std::size_t from = frames();
        const auto count = static_cast<std::size_t>(seconds * SoundServer::rate);
        while (frames() < from + count && running_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::lock_guard lock(mutex_);
        return {from, std::vector<float>(samples_.begin() + std::ptrdiff_t(from),
                                         samples_.begin() + std::ptrdiff_t(from + count))};
    }

    // The arrival of the first block after `since` whose tone level satisfies `wanted`.
    std::optional<Clock::time_point> firstBlock(Clock::time_point since, double seconds,
                                                const std::function<bool(double)>& wanted) {
        const auto deadline = since + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            {
                std::lock_guard lock(mutex_);
                for (std::size_t i = 0; i < arrivals_.size(); ++i) {
                    if (arrivals_[i] <= since) {
                        continue;
                    }
                    const std::vector<float> block(
                        samples_.begin() + std::ptrdiff_t(i * blockFrames),
                        samples_.begin() + std::ptrdiff_t((i + 1) * blockFrames));
                    if (wanted(SoundServer::toneLevel(block, tone))) {
                        return arrivals_[i];
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }

private:
    void run() {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(SoundServer::rate), 1};
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<uint32_t>(-1);
        attributes.fragsize = blockFrames * sizeof(float);
        pa_simple* stream =
            pa_simple_new(nullptr, "Vellomira bench", PA_STREAM_RECORD, "speakers.monitor",
                          "monitor", &spec, nullptr, &attributes, nullptr);
        if (stream == nullptr) {
            running_ = false;
            return;
        }
        std::vector<float> block(blockFrames);
        while (running_) {
            if (pa_simple_read(stream, block.data(), block.size() * sizeof(float), nullptr) < 0) {
                break;
            }
            const auto now = Clock::now();
            std::lock_guard lock(mutex_);
            samples_.insert(samples_.end(), block.begin(), block.end());
            arrivals_.push_back(now);
        }
        running_ = false;
        pa_simple_free(stream);
    }

    std::atomic<bool> running_{true};
    mutable std::mutex mutex_;
    std::vector<float> samples_;
    std::vector<Clock::time_point> arrivals_;
    std::thread thread_;
};

// Where in the click period the clicks of a recording start, in seconds; none when it holds no
// click.
std::optional<double> clickPhase(const std::pair<std::size_t, std::vector<float>>& recording) {
    const auto& [first, samples] = recording;
    const auto period = static_cast<std::size_t>(clickPeriod * SoundServer::rate);
    std::vector<double> phases;
    std::size_t quiet = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 0.05f) {
            if (quiet > 200) {
                phases.push_back(double((first + i) % period));
            }
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    if (phases.empty()) {
        return std::nullopt;
    }
    // Phases near the end of the period belong with those near its start.
    const double reference = phases.front();
    for (double& phase : phases) {
        if (phase - reference > double(period) / 2) {
            phase -= double(period);
        } else if (reference - phase > double(period) / 2) {
            phase += double(period);
        }
    }
    std::sort(phases.begin(), phases.end());
    return phases[phases.size() / 2] / SoundServer::rate;
}

// Gains of the equaliser that leave a click and a 1 kHz tone almost as they are: the level
// needs a tap, and what the tap plays is still measured the same way.
const QList<int> mildEqualizer = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

// Waits until the tap plays the way its level needs.
bool settled(const std::shared_ptr<AppTapHandle>& tap, AudioSystem::TapPath path) {
    const auto* process = dynamic_cast<const ProcessTap*>(tap.get());
    return process != nullptr &&
           SoundServer::waitUntil([&] { return process->path() == path; }, 10);
}

void AddedLatency(benchmark::State& state) {
    Server server;
    if (!server.isAvailable(state)) {
        return;
    }
    const bool equalized = state.range(0) != 0;
    auto& [scheduler, system, taps] = server;
    ToneProcess clicks({QStringLiteral("--name"), QStringLiteral("Clics"),
                        QStringLiteral("--amplitude"), QStringLiteral("0.5"),
                        QStringLiteral("--click-period"), QString::number(clickPeriod)});
    SoundServer::waitUntil([&] { return isListed(*system, clicks.pid()); });
    MonitorRecorder monitor;
    for (auto _ : state) {
        const auto direct = clickPhase(monitor.next(1.0));
        const auto tap = taps.open({clicks.pid()}, 1.0f, {speakers});
        if (!tap) {
            state.SkipWithError("no tap");
            return;
        }
        tap->setGain(equalized ? 1.0f : 0.5f);
        if (equalized) {
            tap->setBands(mildEqualizer);
        }
        if (!settled(tap, equalized ? AudioSystem::TapPath::render
                                    : AudioSystem::TapPath::streamControls)) {
            state.SkipWithError("the level never took its path");
            return;
        }
        // Past the moment the streams moved.
        monitor.next(0.5);
        const auto tapped = clickPhase(monitor.next(1.0));
        taps.stop(*tap);
        monitor.next(0.5);
        if (!direct || !tapped) {
            state.SkipWithError("no click heard");
            return;
        }
        double added = *tapped - *direct;
        added -= clickPeriod * std::floor(added / clickPeriod + 0.25);
        state.SetIterationTime(added);
    }
}
BENCHMARK(AddedLatency)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Processor seconds this process has spent, user and system, to the microsecond.
double ownSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Processor seconds a process has spent, user and system; 0 when it cannot be read.
double processSeconds(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray stat = file.readAll();
    // The name in parentheses may hold spaces; the fields after it start at the state (field 3),
    // so utime and stime (fields 14 and 15) are the 12th and 13th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) /
           double(sysconf(_SC_CLK_TCK));
}

// The sound server's process, from the credentials of a connection to its socket; 0 when the
// server is not reached through a local socket named by PULSE_SERVER (as the test command sets).
qint64 serverPID() {
    const QByteArray server = qgetenv("PULSE_SERVER");
    if (!server.startsWith("unix:")) {
        return 0;
    }
    const QByteArray path = server.mid(5);
    sockaddr_un address{};
    if (path.size() >= qsizetype(sizeof address.sun_path)) {
        return 0;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const bool known =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0;
    close(fd);
    return known ? credentials.pid : 0;
}

// Percent of one core the processes spent together over `seconds` of wall time from now.
double cpuPercent(const std::vector<qint64>& pids, double seconds) {
    const auto total = [&] {
        double sum = 0;
        for (const qint64 pid : pids) {
            sum += processSeconds(pid);
        }
        return sum;
    };
    const auto wallStart = std::chrono::steady_clock::now();
    const double start = total();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double spent = total() - start;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
    return 100 * spent / wall.count();
}

constexpr double measureSeconds = 5;

// Players of a quiet tone, each a stand-in application of its own name.
std::vector<std::unique_ptr<ToneProcess>> startPlayers(std::size_t count, AudioSystem& system,
                                                       const QString& device = {}) {
    std::vector<std::unique_ptr<ToneProcess>> players;
    for (std::size_t i = 0; i < count; ++i) {
        QStringList arguments = {QStringLiteral("--name"), QStringLiteral("Tono %1").arg(i),
                                 QStringLiteral("--amplitude"), QStringLiteral("0.05")};
        if (!device.isEmpty()) {
            arguments << QStringLiteral("--device") << device;
        }
        players.push_back(std::make_unique<ToneProcess>(arguments));
        SoundServer::waitUntil([&] { return isListed(system, players.back()->pid()); });
    }
    return players;
}

// What n taps with the equaliser on (or at 50 % without it) cost this process and the server.
// With `corked`, the applications pause once tapped: what idle taps cost.
void measureTaps(benchmark::State& state, bool corked, bool equalized = true) {
    Server server;
    if (!server.isAvailable(state)) {
        return;
    }
    auto& [scheduler, system, taps] = server;
    const auto count = static_cast<std::size_t>(state.range(0));
    const qint64 soundServer = serverPID();
    const auto players = startPlayers(count, *system);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double untapped = cpuPercent({soundServer}, measureSeconds);

    std::vector<std::shared_ptr<AppTapHandle>> running;
    for (const auto& player : players) {
        running.push_back(taps.open({player->pid()}, 0.8f, {speakers}));
        if (!running.back()) {
            state.SkipWithError("no tap");
            return;
        }
        if (equalized) {
            running.back()->setBands({6, 4, 2, 0, -2, -4, 0, 2, 4, 6});
        } else {
            running.back()->setGain(0.25f);
        }
        if (!settled(running.back(), equalized ? AudioSystem::TapPath::render
                                               : AudioSystem::TapPath::streamControls)) {
            state.SkipWithError("the level never took its path");
            return;
        }
        if (corked) {
            player->send("cork");
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double own = 0;
    double tapped = 0;
    for (auto _ : state) {
        const auto wallStart = std::chrono::steady_clock::now();
        const double ownStart = ownSeconds();
        tapped = cpuPercent({soundServer}, measureSeconds);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
        own = 100 * (ownSeconds() - ownStart) / wall.count();
    }
    state.counters["cpu_percent"] = own;
    if (soundServer != 0) {
        state.counters["server_cpu_percent"] = tapped;
        state.counters["server_added_percent"] = tapped - untapped;
    }
    for (const auto& tap : running) {
        taps.stop(*tap);
    }
}

void TapCPU(benchmark::State& state) {
    measureTaps(state, false);
}
BENCHMARK(TapCPU)->Arg(0)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

void VolumeCPU(benchmark::State& state) {
    measureTaps(state, false, false);
}
BENCHMARK(VolumeCPU)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

void IdleTapCPU(benchmark::State& state) {
    measureTaps(state, true);
}
BENCHMARK(IdleTapCPU)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

void RelayCPU(benchmark::State& state) {
    Server server;
    if (!server.isAvailable(state)) {
        return;
    }
    const qint64 soundServer = serverPID();
    const auto players = startPlayers(1, *server.system, QStringLiteral("headphones"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double untapped = cpuPercent({soundServer}, measureSeconds);

    const auto milliseconds = [](double seconds) {
        return QString::number(std::lround(seconds * 1000));
    };
    const QStringList format = {QStringLiteral("--format=float32le"),
                                QStringLiteral("--rate=48000"), QStringLiteral("--channels=2")};
    QProcess record;
    QProcess play;
    record.setStandardOutputProcess(&play);
    record.start(QStringLiteral("parec"),
                 QStringList{QStringLiteral("-d"), QStringLiteral("headphones.monitor"),
                             QStringLiteral("--latency-msec=") +
                                 milliseconds(PulseTapStreams::recordFragment)} +
                     format);
    play.start(QStringLiteral("pacat"),
               QStringList{QStringLiteral("-d"), speakers,
                           QStringLiteral("--latency-msec=") +
                               milliseconds(PulseTapStreams::targetLatency)} +
                   format);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double relay = 0;
    double relayed = 0;
    for (auto _ : state) {
        const auto wallStart = std::chrono::steady_clock::now();
        const double start = processSeconds(record.processId()) + processSeconds(play.processId());
        relayed = cpuPercent({soundServer}, measureSeconds);
        const double spent =
            processSeconds(record.processId()) + processSeconds(play.processId()) - start;
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
        relay = 100 * spent / wall.count();
    }
    state.counters["cpu_percent"] = relay;
    if (soundServer != 0) {
        state.counters["server_cpu_percent"] = relayed;
        state.counters["server_added_percent"] = relayed - untapped;
    }
    record.kill();
    play.kill();
    record.waitForFinished();
    play.waitForFinished();
}
BENCHMARK(RelayCPU)->Iterations(1)->Unit(benchmark::kSecond);

void VolumeChange(benchmark::State& state) {
    Server server;
    if (!server.isAvailable(state)) {
        return;
    }
    auto& [scheduler, system, taps] = server;
    ToneProcess player({QStringLiteral("--name"), QStringLiteral("Tono"),
                        QStringLiteral("--amplitude"), QStringLiteral("0.5")});
    SoundServer::waitUntil([&] { return isListed(*system, player.pid()); });
    const auto tap = taps.open({player.pid()}, 1.0f, {speakers});
    if (!tap) {
        state.SkipWithError("no tap");
        return;
    }
    MonitorRecorder monitor;
    float gain = 1.0f;
    for (auto _ : state) {
        const float previous = gain;
        gain = gain == 1.0f ? 0.25f : 1.0f;
        // Settled at the old level first.
        monitor.firstBlock(std::chrono::steady_clock::now(), 2.0,
                           [&](double level) { return std::abs(level - 0.5 * previous) < 0.01; });
        const auto start = std::chrono::steady_clock::now();
        tap->setGain(gain);
        const auto reached = monitor.firstBlock(
            start, 2.0, [&](double level) { return std::abs(level - 0.5 * gain) < 0.025 * gain; });
        if (!reached) {
            state.SkipWithError("the new level never arrived");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(*reached - start).count());
    }
    taps.stop(*tap);
}
BENCHMARK(VolumeChange)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// Keeps every core busy until it is destroyed.
class BackgroundLoad {
public:
    BackgroundLoad() {
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
            threads_.emplace_back([this] {
                volatile double sink = 0;
                while (running_.load(std::memory_order_relaxed)) {
                    for (int j = 0; j < 10000; ++j) {
                        sink = sink + std::sqrt(double(j));
                    }
                }
            });
        }
    }
    ~BackgroundLoad() {
        running_ = false;
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

private:
    std::atomic<bool> running_{true};
    std::vector<std::thread> threads_;
};

void DropOuts(benchmark::State& state) {
    Server server;
    if (!server.isAvailable(state)) {
        return;
    }
    const bool tapped = state.range(0) != 0;
    auto& [scheduler, system, taps] = server;
    // With a media player's buffer: an application that could not keep its own stream fed
    // beside the load would drop out whether tapped or not.
    ToneProcess player({QStringLiteral("--name"), QStringLiteral("Tono continuo"),
                        QStringLiteral("--amplitude"), QStringLiteral("0.25"),
                        QStringLiteral("--buffer"), QStringLiteral("0.2")});
    SoundServer::waitUntil([&] { return isListed(*system, player.pid()); });
    // A null sink that had nothing to play renders up to two seconds ahead at once, where a
    // sound card would rewind for a new stream: the tap starts once the device plays at the
    // short latency the recording asks for, or its first second would wait in the queue.
    MonitorRecorder monitor;
    monitor.next(2.5);
    std::shared_ptr<AppTapHandle> tap;
    if (tapped) {
        tap = taps.open({player.pid()}, 1.0f, {speakers});
        if (!tap) {
            state.SkipWithError("no tap");
            return;
        }
        tap->setBands(mildEqualizer);
        if (!settled(tap, AudioSystem::TapPath::render)) {
            state.SkipWithError("no equaliser tap");
            return;
        }
    }
    monitor.next(1.0);
    constexpr double seconds = 20;
    constexpr std::size_t window = std::size_t(0.05 * SoundServer::rate);
    constexpr std::size_t gapFrames = std::size_t(0.002 * SoundServer::rate);
    double degraded = 0;
    double gaps = 0;
    for (auto _ : state) {
        std::vector<float> samples;
        {
            BackgroundLoad load;
            samples = monitor.next(seconds).second;
        }
        std::vector<double> levels;
        for (std::size_t at = 0; at + window <= samples.size(); at += window) {
            levels.push_back(SoundServer::toneLevel(
                std::vector<float>(samples.begin() + std::ptrdiff_t(at),
                                   samples.begin() + std::ptrdiff_t(at + window)),
                tone));
        }
        std::vector<double> sorted = levels;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
        const auto strays = std::count_if(levels.begin(), levels.end(), [&](double level) {
            return median <= 0 || std::abs(20 * std::log10(std::max(level, 1e-9) / median)) > 1;
        });
        degraded = levels.empty() ? 100 : 100.0 * double(strays) / double(levels.size());
        std::size_t quiet = 0;
        gaps = 0;
        for (const float sample : samples) {
            quiet = std::abs(sample) < 1e-4f ? quiet + 1 : 0;
            if (quiet == gapFrames) {
                ++gaps;
            }
        }
    }
    state.counters["degraded_percent"] = degraded;
    state.counters["gaps"] = gaps;
    if (tap) {
        taps.stop(*tap);
    }
}
BENCHMARK(DropOuts)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace vellomira

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
