// The mixer as the program runs it, in a process of its own for a test to kill together with
// its guard (`pkill -9 vellomira` matches both): the real feature on the sound server's host,
// with the guard beside it and the guard's list kept in KEPT, and LEVELS (the mixer's stored
// levels, in the form the program keeps them) acting on the stand-in applications from its
// start. It prints "ready" once every application APP-ID has its tap. A SIGTERM ends it the way
// it ends the program: the mixer stops, then the host goes.
//
//   MixerHolder GUARD-PROGRAM KEPT LEVELS APP-ID...
#include "Host/Linux/PulseAudioSystem.h"
#include "Host/Linux/QtScheduler.h"
#include "Host/Pulse/MixerRun.h"
#include "Host/Pulse/SoundServer.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int quitPipe[2] = {-1, -1};

void onTerm(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(quitPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv) {
    using namespace vellomira;
    using namespace vellomira::test;
    QCoreApplication application(argc, argv);
    if (argc < 5) {
        return 2;
    }
    const auto scheduler = std::make_shared<QtScheduler>();
    const auto audio = std::make_shared<PulseAudioSystem>(*scheduler, SoundServer::connectTimeout,
                                                          QString::fromLocal8Bit(argv[1]),
                                                          QString::fromLocal8Bit(argv[2]));
    if (!audio->isAvailable()) {
        std::fprintf(stderr, "no sound server\n");
        return 1;
    }
    QStringList ids;
    for (int i = 4; i < argc; ++i) {
        ids << QString::fromLocal8Bit(argv[i]);
    }
    auto mixer = std::make_unique<MixerRun>(audio, scheduler, QString::fromLocal8Bit(argv[3]));
    mixer->feature->start(QUuid::createUuid());

    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, [&] {
        if (std::all_of(ids.begin(), ids.end(),
                        [&](const QString& id) { return mixer->feature->hasTap(id); })) {
            ready.stop();
            std::printf("ready\n");
            std::fflush(stdout);
        }
    });
    ready.start(20);
    if (::pipe(quitPipe) != 0) {
        return 1;
    }
    QSocketNotifier quit(quitPipe[0], QSocketNotifier::Read);
    QObject::connect(&quit, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    struct sigaction action = {};
    action.sa_handler = onTerm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    const int status = application.exec();
    mixer.reset();
    return status;
}
