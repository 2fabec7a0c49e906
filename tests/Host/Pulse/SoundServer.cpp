#include "Host/Pulse/SoundServer.h"

#include "Host/Linux/LinuxProcessTable.h"
#include "Host/Linux/ThreadWorkQueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <map>
#include <numbers>
#include <pulse/context.h>
#include <pulse/ext-stream-restore.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/simple.h>
#include <pulse/volume.h>

namespace vellomira::test {

bool SoundServer::isRequired() {
    return qEnvironmentVariable("VELLOMIRA_SOUND_SERVER") == QLatin1String("required");
}

bool SoundServer::waitUntil(const std::function<bool()>& done, double seconds) {
    QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000));
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

namespace {

// SoundServer::record(), which also counts up `taken` once the server has taken the recording
// (or refused it) and tells in `endedAt` when the last of it was read (steady clock, seconds).
std::vector<float> recordSinkMonitor(const QString& sink, double seconds,
                                     const std::atomic<bool>* stop, std::atomic<int>* taken,
                                     double* endedAt) {
    using SoundServer::rate;
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(rate), 2};
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(0.01 * rate) * 2 * sizeof(float);
    const QByteArray source = (sink + QStringLiteral(".monitor")).toUtf8();
    int error = 0;
    pa_simple* stream =
        pa_simple_new(nullptr, "Vellomira tests", PA_STREAM_RECORD, source.constData(), "monitor",
                      &spec, nullptr, &attributes, &error);
    if (taken != nullptr) {
        ++*taken;
    }
    if (stream == nullptr) {
        return {};
    }
    const auto frames = static_cast<std::size_t>(seconds * rate);
    // Read a block at a time, so that a stop is seen within one.
    const auto block = static_cast<std::size_t>(0.01 * rate);
    std::vector<float> stereo(block * 2);
    std::vector<float> left;
    left.reserve(stop != nullptr ? block : frames);
    while (left.size() < frames && (stop == nullptr || !stop->load())) {
        const std::size_t count = std::min(block, frames - left.size());
        if (pa_simple_read(stream, stereo.data(), count * 2 * sizeof(float), &error) != 0) {
            pa_simple_free(stream);
            return {};
        }
        for (std::size_t i = 0; i < count; ++i) {
            left.push_back(stereo[2 * i]);
        }
    }
    if (endedAt != nullptr) {
        *endedAt =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
    }
    pa_simple_free(stream);
    return left;
}

} // namespace

std::vector<float> SoundServer::record(const QString& sink, double seconds,
                                       const std::atomic<bool>* stop) {
    return recordSinkMonitor(sink, seconds, stop, nullptr, nullptr);
}

SinkRecording::SinkRecording(const QStringList& sinks, double seconds)
    : sinks_(sinks), samples_(std::size_t(sinks.size())), endedAt_(std::size_t(sinks.size())) {
    for (qsizetype i = 0; i < sinks.size(); ++i) {
        threads_.emplace_back([this, i, seconds, sink = sinks[i]] {
            samples_[std::size_t(i)] =
                recordSinkMonitor(sink, seconds, &stop_, &taken_, &endedAt_[std::size_t(i)]);
        });
    }
    // On a busy machine the server takes a recording a second or more after it is asked for:
    // what the test does meanwhile would go unheard.
    QDeadlineTimer deadline(120000);
    while (!deadline.hasExpired() && taken_ < sinks.size()) {
        QThread::msleep(5);
    }
}

SinkRecording::~SinkRecording() {
    finish();
}

void SinkRecording::stop() {
    stop_ = true;
    finish();
}

void SinkRecording::finish() {
    for (std::thread& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    if (std::exchange(aligned_, true) || samples_.empty()) {
        return;
    }
    // Each recording starts once the server has taken its stream, on a busy machine over half a
    // second apart: reckoned back from when each read its last, what each heard before the last
    // one started is dropped, so that the same sample of every recording is the same moment.
    std::vector<double> startedAt(samples_.size());
    for (std::size_t i = 0; i < samples_.size(); ++i) {
        startedAt[i] = endedAt_[i] - double(samples_[i].size()) / SoundServer::rate;
    }
    const double last = *std::max_element(startedAt.begin(), startedAt.end());
    for (std::size_t i = 0; i < samples_.size(); ++i) {
        const auto early =
            std::min(samples_[i].size(),
                     std::size_t(std::lround((last - startedAt[i]) * SoundServer::rate)));
        samples_[i].erase(samples_[i].begin(), samples_[i].begin() + std::ptrdiff_t(early));
    }
}

std::vector<double> SinkRecording::levels(const QString& sink, double frequency) {
    finish();
    const qsizetype index = sinks_.indexOf(sink);
    if (index < 0) {
        return {};
    }
    const std::vector<float>& samples = samples_[std::size_t(index)];
    const auto size = static_cast<std::size_t>(
        std::round(std::max(1.0, std::round(0.02 * frequency)) * SoundServer::rate / frequency));
    std::vector<double> result;
    for (std::size_t start = 0; start + size <= samples.size(); start += size / 2) {
        result.push_back(SoundServer::toneLevel(
            std::vector<float>(samples.begin() + std::ptrdiff_t(start),
                               samples.begin() + std::ptrdiff_t(start + size)),
            frequency));
    }
    return result;
}

double SinkRecording::loudestSample(const QString& sink) {
    finish();
    const qsizetype index = sinks_.indexOf(sink);
    if (index < 0) {
        return 0;
    }
    double loudest = 0;
    for (const float sample : samples_[std::size_t(index)]) {
        loudest = std::max(loudest, double(std::fabs(sample)));
    }
    return loudest;
}

bool SinkRecording::staysWithin(const std::vector<double>& levels, double level) {
    const double margin = std::pow(10, 0.5 / 20);
    // Half overlapping windows of 20 ms: 40 ms touch five of them.
    const auto over =
        std::count_if(levels.begin(), levels.end(), [&](double l) { return l > level * margin; });
    const bool twice =
        std::any_of(levels.begin(), levels.end(), [&](double l) { return l > 2 * level * margin; });
    return !levels.empty() && over <= 5 && !twice;
}

ListeningSinks::ListeningSinks(const QStringList& sinks) {
    constexpr std::size_t blockFrames = 240;
    for (const QString& sink : sinks) {
        blocks_.push_back(std::make_unique<std::atomic<int>>(0));
        std::atomic<int>& blocks = *blocks_.back();
        threads_.emplace_back([this, &blocks,
                               source = (sink + QStringLiteral(".monitor")).toUtf8()] {
            const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(SoundServer::rate),
                                      1};
            pa_buffer_attr attributes{};
            attributes.maxlength = static_cast<uint32_t>(-1);
            attributes.fragsize = blockFrames * sizeof(float);
            pa_simple* stream =
                pa_simple_new(nullptr, "Vellomira tests", PA_STREAM_RECORD, source.constData(),
                              "listening", &spec, nullptr, &attributes, nullptr);
            std::vector<float> block(blockFrames);
            while (stream != nullptr && running_ &&
                   pa_simple_read(stream, block.data(), block.size() * sizeof(float), nullptr) ==
                       0) {
                ++blocks;
            }
            if (stream != nullptr) {
                pa_simple_free(stream);
            }
        });
    }
    // Blocks keep coming once a sink renders at the short latency: a tenth of a second of them.
    QDeadlineTimer deadline(120000);
    while (!deadline.hasExpired() &&
           std::any_of(blocks_.begin(), blocks_.end(), [](const auto& b) { return *b < 20; })) {
        QThread::msleep(5);
    }
}

ListeningSinks::~ListeningSinks() {
    running_ = false;
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

double SoundServer::toneLevel(const std::vector<float>& samples, double frequency) {
    if (samples.empty()) {
        return 0;
    }
    // One bin of a DFT over whole periods of the tone, so no other frequency leaks into it.
    const double period = rate / frequency;
    const auto count =
        static_cast<std::size_t>(std::floor(double(samples.size()) / period) * period);
    double re = 0;
    double im = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double phase = 2 * std::numbers::pi * frequency * double(i) / rate;
        re += samples[i] * std::cos(phase);
        im += samples[i] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / double(count);
}

double SoundServer::awaitLevel(const QString& sink, double frequency,
                               const std::function<bool(double)>& wanted, double seconds) {
    QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000));
    double level = 0;
    do {
        QCoreApplication::processEvents();
        level = toneLevel(record(sink, 0.1), frequency);
        if (wanted(level)) {
            return level;
        }
    } while (!deadline.hasExpired());
    return level;
}

bool SoundServer::pactl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QString SoundServer::serverDefaultSink() {
    QProcess process;
    process.start(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")});
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput().trimmed());
}

QString SoundServer::sinkState(const QString& sink) {
    QProcess process;
    process.start(QStringLiteral("pactl"),
                  {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
    process.waitForFinished(10000);
    // One sink a line: index, name, driver, sample spec, state.
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() >= 5 && QString::fromUtf8(fields[1]) == sink) {
            return QString::fromUtf8(fields[4].trimmed());
        }
    }
    return {};
}

namespace {

// On a connection of its own: sends what `ask` asks of the server, then runs until `done`.
void askServer(const std::function<pa_operation*(pa_context*)>& ask,
               const std::function<bool()>& done) {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Vellomira tests");
    pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    const auto run = [&](const std::function<bool()>& until) {
        QDeadlineTimer deadline(120000);
        while (!until() && !deadline.hasExpired() &&
               PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
            pa_mainloop_iterate(loop, 0, nullptr);
            QThread::msleep(1);
        }
    };
    run([&] { return pa_context_get_state(context) == PA_CONTEXT_READY; });
    if (pa_context_get_state(context) == PA_CONTEXT_READY) {
        pa_operation* operation = ask(context);
        if (operation != nullptr) {
            run(done);
            pa_operation_unref(operation);
        }
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
}

QByteArray savedStreamKey(const QString& id) {
    return "sink-input-by-application-id:" + id.toUtf8();
}

} // namespace

// Asked through the library, not pactl: the tests ask it many times a second while they wait, and
// a process started from a program under the address sanitizer each time cost more processor
// time than the rest of the tests that wait so.
std::vector<SoundServer::StreamState> SoundServer::streamsOf(qint32 pid) {
    struct Reading {
        qint32 pid;
        std::map<uint32_t, QString> sinkNames;
        // Each stream with the index of its sink, named once both lists are read.
        std::vector<std::pair<StreamState, uint32_t>> streams;
        bool done = false;
    } reading{pid, {}, {}, false};
    askServer(
        [&](pa_context* context) {
            return pa_context_get_sink_info_list(
                context,
                [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
                    auto* r = static_cast<Reading*>(userdata);
                    if (eol != 0) {
                        r->done = true;
                    } else if (info != nullptr) {
                        r->sinkNames[info->index] = QString::fromUtf8(info->name);
                    }
                },
                &reading);
        },
        [&] { return reading.done; });
    reading.done = false;
    askServer(
        [&](pa_context* context) {
            return pa_context_get_sink_input_info_list(
                context,
                [](pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
                    auto* r = static_cast<Reading*>(userdata);
                    if (eol != 0) {
                        r->done = true;
                        return;
                    }
                    const char* process =
                        info != nullptr ? pa_proplist_gets(info->proplist, "application.process.id")
                                        : nullptr;
                    if (process == nullptr || QByteArray(process).toInt() != r->pid) {
                        return;
                    }
                    StreamState state;
                    state.index = static_cast<int>(info->index);
                    state.muted = info->mute != 0;
                    state.volume = pa_sw_volume_to_linear(pa_cvolume_max(&info->volume));
                    r->streams.emplace_back(state, info->sink);
                },
                &reading);
        },
        [&] { return reading.done; });
    std::vector<StreamState> result;
    for (auto& [state, sink] : reading.streams) {
        const auto name = reading.sinkNames.find(sink);
        state.sink = name != reading.sinkNames.end() ? name->second : QString();
        result.push_back(state);
    }
    return result;
}

std::optional<SoundServer::SavedStream> SoundServer::savedStream(const QString& id) {
    struct Reading {
        QByteArray key;
        std::optional<SavedStream> found;
        bool done = false;
    } reading{savedStreamKey(id), std::nullopt, false};
    askServer(
        [&](pa_context* context) {
            return pa_ext_stream_restore_read(
                context,
                [](pa_context*, const pa_ext_stream_restore_info* info, int eol, void* userdata) {
                    auto* r = static_cast<Reading*>(userdata);
                    if (eol != 0) {
                        r->done = true;
                    } else if (info != nullptr && r->key == info->name) {
                        SavedStream saved;
                        if (info->device != nullptr && *info->device != '\0') {
                            saved.device = QString::fromUtf8(info->device);
                        }
                        if (info->volume.channels > 0) {
                            saved.volume = pa_sw_volume_to_linear(pa_cvolume_max(&info->volume));
                        }
                        saved.muted = info->mute != 0;
                        r->found = saved;
                    }
                },
                &reading);
        },
        [&] { return reading.done; });
    return reading.found;
}

void SoundServer::forgetSavedStream(const QString& id) {
    const QByteArray key = savedStreamKey(id);
    const char* names[] = {key.constData(), nullptr};
    bool done = false;
    askServer(
        [&](pa_context* context) {
            return pa_ext_stream_restore_delete(
                context, names,
                [](pa_context*, int, void* userdata) { *static_cast<bool*>(userdata) = true; },
                &done);
        },
        [&] { return done; });
}

std::optional<int> SoundServer::loadModule(const QString& name, const QString& arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), name, arguments});
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        return std::nullopt;
    }
    bool ok = false;
    const int index = process.readAllStandardOutput().trimmed().toInt(&ok);
    return ok ? std::optional(index) : std::nullopt;
}

bool SoundServer::unloadModule(int index) {
    return pactl({QStringLiteral("unload-module"), QString::number(index)});
}

std::optional<int> SoundServer::moduleOfSink(const QString& sink) {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")});
    if (!pactl.waitForFinished(60000)) {
        return std::nullopt;
    }
    for (const QByteArray& line : pactl.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() >= 3 && fields[2].contains("sink_name=" + sink.toUtf8() + ' ')) {
            return fields[0].toInt();
        }
    }
    return std::nullopt;
}

qint32 SoundServer::guardOf(qint64 program) {
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const auto info = LinuxProcessTable::info(entry.toInt());
        if (info && info->parentPID == program && info->name == QLatin1String("vellomira-sound")) {
            return entry.toInt();
        }
    }
    return 0;
}

bool SoundServer::startReady(QProcess& program, const QString& path, const QStringList& arguments,
                             double seconds) {
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(path, arguments);
    return waitUntil(
        [&] {
            program.waitForReadyRead(10);
            return program.canReadLine() && program.readLine().startsWith("ready");
        },
        seconds);
}

bool SoundServer::killWithGuard(QProcess& program) {
    const qint32 guard = guardOf(program.processId());
    if (guard == 0 || ::kill(guard, SIGKILL) != 0) {
        return false;
    }
    program.kill();
    return program.waitForFinished(120000) && waitUntil([&] { return !runs(guard); });
}

bool SoundServer::runs(qint32 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = stat.readAll();
    return !line.mid(line.lastIndexOf(')') + 1).trimmed().startsWith('Z');
}

PrivateSoundServer::PrivateSoundServer() {
    QDir(directory_.path()).mkpath(QStringLiteral("runtime"));
    QDir(directory_.path()).mkpath(QStringLiteral("state"));
    server_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
}

PrivateSoundServer::~PrivateSoundServer() {
    kill();
}

QByteArray PrivateSoundServer::address() const {
    return "unix:" + directory_.filePath(QStringLiteral("runtime/native")).toLocal8Bit();
}

bool PrivateSoundServer::start() {
    // One asked to end saves its entries first.
    if (server_.state() != QProcess::NotRunning && !server_.waitForFinished(120000)) {
        return false;
    }
    const QString socket = directory_.filePath(QStringLiteral("runtime/native"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"),
                       directory_.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"),
                       directory_.filePath(QStringLiteral("state")));
    // Off the session bus: a server takes the name org.PulseAudio1 there and refuses to start
    // while another test's private server holds it. Without the display either, which would
    // have a bus started for it.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DISPLAY"));
    server_.setProcessEnvironment(environment);
    server_.start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                   QStringLiteral("--use-pid-file=no"), QStringLiteral("--exit-idle-time=-1"),
                   QStringLiteral("--disallow-exit"), QStringLiteral("--realtime=no"),
                   QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error"),
                   QStringLiteral("-L"),
                   QStringLiteral("module-native-protocol-unix auth-anonymous=1 "
                                  "auth-cookie-enabled=0 socket=") +
                       socket,
                   QStringLiteral("-L"),
                   QStringLiteral("module-null-sink sink_name=speakers format=float32le "
                                  "rate=48000"),
                   QStringLiteral("-L"),
                   QStringLiteral("module-null-sink sink_name=headphones format=float32le "
                                  "rate=48000"),
                   QStringLiteral("-L"), QStringLiteral("module-stream-restore")});
    if (!server_.waitForStarted(120000)) {
        return false;
    }
    QDeadlineTimer deadline(120000);
    while (!deadline.hasExpired() && server_.state() == QProcess::Running) {
        QProcess probe;
        QProcessEnvironment probeEnvironment = QProcessEnvironment::systemEnvironment();
        probeEnvironment.insert(QStringLiteral("PULSE_SERVER"), QString::fromLocal8Bit(address()));
        probe.setProcessEnvironment(probeEnvironment);
        probe.start(QStringLiteral("pactl"),
                    {QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
        if (probe.waitForFinished(5000) && probe.exitCode() == 0) {
            return true;
        }
        server_.waitForFinished(100);
    }
    return false;
}

void PrivateSoundServer::terminate() {
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
    }
}

void PrivateSoundServer::kill() {
    if (server_.state() != QProcess::NotRunning) {
        server_.kill();
        server_.waitForFinished(10000);
    }
}

ToneProcess::ToneProcess(const QStringList& arguments) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(VELLOMIRA_TONE_APP), arguments);
    QDeadlineTimer deadline(120000);
    while (!ready_ && !deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
        process_.waitForReadyRead(100);
        ready_ = process_.readAll().contains("ready");
    }
}

ToneProcess::~ToneProcess() {
    if (process_.state() == QProcess::NotRunning) {
        return;
    }
    send("quit");
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

qint32 ToneProcess::pid() const {
    return ready_ ? static_cast<qint32>(process_.processId()) : 0;
}

void ToneProcess::send(const QByteArray& command) {
    process_.write(command + '\n');
    process_.waitForBytesWritten(1000);
}

MixerTaps::MixerTaps(std::shared_ptr<AudioSystem> audio, std::shared_ptr<Scheduler> scheduler) {
    services_.audio = std::move(audio);
    services_.setup = std::make_shared<ThreadWorkQueue>(ProcessTap::setupQueueLabel);
    services_.teardown = std::make_shared<ThreadWorkQueue>(ProcessTap::teardownQueueLabel);
    services_.scheduler = std::move(scheduler);
}

std::shared_ptr<AppTapHandle> MixerTaps::open(std::vector<qint32> pids, float gain,
                                              const QStringList& outputUIDs) {
    std::optional<AppTapResult> result;
    ProcessTap::create(std::move(pids), gain, outputUIDs, services_,
                       [&result](AppTapResult made) { result = std::move(made); });
    if (!SoundServer::waitUntil([&] { return result.has_value(); })) {
        return nullptr;
    }
    const auto* tap = std::get_if<std::shared_ptr<AppTapHandle>>(&*result);
    return tap != nullptr ? *tap : nullptr;
}

std::shared_ptr<AppTapHandle> MixerTaps::openRendering(std::vector<qint32> pids, float gain,
                                                       const QStringList& outputUIDs) {
    auto tap = open(std::move(pids), gain, outputUIDs);
    auto* process = dynamic_cast<ProcessTap*>(tap.get());
    if (process == nullptr) {
        return nullptr;
    }
    process->setBands({1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    if (!SoundServer::waitUntil([&] { return process->path() == AudioSystem::TapPath::render; },
                                20)) {
        stop(*tap);
        return nullptr;
    }
    return tap;
}

void MixerTaps::stop(AppTapHandle& tap) {
    tap.stop();
    services_.teardown->sync([] {});
}

} // namespace vellomira::test
