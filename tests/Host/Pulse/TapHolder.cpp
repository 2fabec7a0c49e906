// A program that holds one tap on a sound server, to be killed by a test: what a killed program
// leaves behind is what the guard must put right. The tap has the equaliser on, or, with
// "muted", silences the process on its streams' own controls.
//
//   TapHolder PID GUARD-PROGRAM [muted]
//
// It prints "ready" once the process's streams play through the tap. A line "quit" on its
// standard input makes it quit as the program does: the tap stops, the host goes.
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
#include <unistd.h>

int main(int argc, char** argv) {
    using namespace vellomira;
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        return 2;
    }
    QtScheduler scheduler;
    PulseAudioSystem system(scheduler, 15, QString::fromLocal8Bit(argv[2]));
    AudioSystem::TapRequest request;
    request.pids = {static_cast<qint32>(std::atoi(argv[1]))};
    request.tapName = QStringLiteral("Vellomira");
    request.aggregateName = AppVolumeCleanup::aggregateName();
    request.aggregateUID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    request.outputs = {{QStringLiteral("speakers"), 2}};
    const bool muted = argc > 3 && std::strcmp(argv[3], "muted") == 0;
    request.equalized = !muted;
    request.gain = muted ? 0.0f : 1.0f;
    std::unique_ptr<AudioSystem::Tap> tap;
    try {
        tap = system.openTap(request, [](std::span<const AudioSystem::Buffer> input,
                                         std::span<const AudioSystem::Buffer> output) {
            for (const AudioSystem::Buffer& buffer : output) {
                std::memcpy(buffer.data, input[0].data,
                            std::min(buffer.byteSize, input[0].byteSize));
            }
        });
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
            tap->stop();
            application.quit();
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}
