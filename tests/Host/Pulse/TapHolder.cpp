// A program that holds one tap on a sound server, to be killed by a test: what a killed program
// leaves behind is what the guard must put right. The tap has the equaliser on, or, with
// "muted", silences the process on its streams' own controls, or with "gain=G" sets it to G
// there. "also=PID:G" holds one more tap on the streams' controls of another process, at G;
// "kept=FILE" is where the guard's list is kept for the next start.
//
//   TapHolder PID GUARD-PROGRAM [muted | gain=G] [also=PID:G] [kept=FILE]
//
// It prints "ready" once the processes' streams play through the taps. A line "quit" on its
// standard input makes it quit as the program does: the taps stop, the host goes.
#include "Features/AppVolume/AppVolumeCleanup.h"
#include "Host/AudioSystemError.h"
#include "Host/Linux/PulseAudioSystem.h"
#include "Host/Linux/QtScheduler.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
    using namespace vellomira;
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        return 2;
    }
    std::optional<float> gain;
    std::optional<std::pair<qint32, float>> also;
    QString kept;
    for (int i = 3; i < argc; ++i) {
        const QString option = QString::fromLocal8Bit(argv[i]);
        if (option == QLatin1String("muted")) {
            gain = 0;
        } else if (option.startsWith(QLatin1String("gain="))) {
            gain = option.mid(5).toFloat();
        } else if (option.startsWith(QLatin1String("also="))) {
            const QStringList parts = option.mid(5).split(QLatin1Char(':'));
            also = {parts.value(0).toInt(), parts.value(1).toFloat()};
        } else if (option.startsWith(QLatin1String("kept="))) {
            kept = option.mid(5);
        }
    }
    QtScheduler scheduler;
    PulseAudioSystem system(scheduler, 15, QString::fromLocal8Bit(argv[2]), kept);
    const auto open = [&](qint32 pid, std::optional<float> level) {
        AudioSystem::TapRequest request;
        request.pids = {pid};
        request.tapName = QStringLiteral("Vellomira");
        request.aggregateName = AppVolumeCleanup::aggregateName();
        request.aggregateUID = QUuid::createUuid().toString(QUuid::WithoutBraces);
        request.outputs = {{QStringLiteral("speakers"), 2}};
        request.equalized = !level;
        request.gain = level.value_or(1.0f);
        return system.openTap(request, [](std::span<const AudioSystem::Buffer> input,
                                          std::span<const AudioSystem::Buffer> output) {
            for (const AudioSystem::Buffer& buffer : output) {
                std::memcpy(buffer.data, input[0].data,
                            std::min(buffer.byteSize, input[0].byteSize));
            }
        });
    };
    std::vector<std::unique_ptr<AudioSystem::Tap>> taps;
    try {
        taps.push_back(open(static_cast<qint32>(std::atoi(argv[1])), gain));
        if (also) {
            taps.push_back(open(also->first, also->second));
        }
    } catch (const AudioSystemError& error) {
        std::fprintf(stderr, "no tap: %s\n", error.what());
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t count = read(STDIN_FILENO, line, sizeof line - 1);
        if (count <= 0 || std::strncmp(line, "quit", 4) == 0) {
            input.setEnabled(false);
            for (const auto& tap : taps) {
                tap->stop();
            }
            application.quit();
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}
