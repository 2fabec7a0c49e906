// The index of desktop entries over an applications folder of 2,000 and 20,000 entries, as the
// program makes and uses it (read on a queue of its own, back through the Qt scheduler): lookups
// on the main thread while the index is read at start and brought up to date after a change in
// the folder, watched or, with the user's watches used up, read again every ten seconds. Two
// figures each: the time until the index answers with what the folder holds, and the longest the
// main thread was held from its event loop meanwhile (watched); and, unwatched, the processor
// time of the read again that follows a change and finds nothing more, and of a look at a folder
// that did not change since.
#include "Common/MainThreadHold.h"
#include "Host/Linux/DesktopEntries.h"
#include "Host/Linux/QtScheduler.h"
#include "Host/Linux/ThreadWorkQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdio>
#include <ctime>

namespace vellomira {
namespace {

QByteArray entryText(int number, const QByteArray& name) {
    const QByteArray n = QByteArray::number(number);
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nName[de]=Anwendung " + n +
           "\nComment=Una aplicación de prueba\nExec=sh -c \"echo " + n + "\" %U\nIcon=bench-app-" +
           n + "\nCategories=Utility;Development;\nStartupWMClass=BenchApp" + n +
           "\nMimeType=text/plain;\nKeywords=uno;dos;tres;\n";
}

// Written as package managers write them: a new file renamed over the old one.
void writeEntry(const QString& folder, int number, const QByteArray& name) {
    const QString path = folder + QStringLiteral("/bench-app-%1.desktop").arg(number);
    QFile file(path + QStringLiteral(".new"));
    if (!file.open(QIODevice::WriteOnly)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    file.write(entryText(number, name));
    file.close();
    ::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
             QFile::encodeName(path).constData());
}

struct Folder {
    QTemporaryDir data;
    QString applications;

    explicit Folder(int count) : applications(data.path() + QStringLiteral("/applications")) {
        QDir().mkpath(applications);
        for (int i = 0; i < count; ++i) {
            writeEntry(applications, i, "Aplicación " + QByteArray::number(i));
        }
    }
};

// The program's, made in main() beside the application.
QtScheduler* mainScheduler = nullptr;

// Watched as the system lets it, or with every watch refused, as when another program used up
// the user's.
DesktopEntries index(const Folder& folder, bool watched = true) {
    DesktopEntries::AddWatch refused = [](int, const char*, std::uint32_t) {
        errno = ENOSPC;
        return -1;
    };
    return DesktopEntries(
        DesktopEntries::Places::of({folder.data.path()}), *mainScheduler,
        std::make_unique<ThreadWorkQueue>(QStringLiteral("app.vellomira.desktop-entries")),
        watched ? DesktopEntries::AddWatch() : std::move(refused));
}

using bench::serveUntil;

double processorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The time is the benchmark's; the hold is a figure of its own, with a goal of its own.
void report(benchmark::State& state, const char* what, const QElapsedTimer& clock,
            double longestHold) {
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    std::printf("figure: desktop entries, %lld entries, %s: main thread's longest hold: %.3f ms\n",
                static_cast<long long>(state.range(0)), what, longestHold);
}

// From the index's making to its first answer about the folder's last entry.
void BM_DesktopEntriesRead(benchmark::State& state) {
    const int count = int(state.range(0));
    Folder folder(count);
    const QString last = QStringLiteral("bench-app-%1").arg(count - 1);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        DesktopEntries entries = index(folder);
        const double hold = serveUntil([&] { return entries.forName(last).has_value(); });
        report(state, "read", clock, hold);
    }
}
BENCHMARK(BM_DesktopEntriesRead)
    ->Arg(2000)
    ->Arg(20000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// From one entry renamed in the folder to the index's answer with its new name; unwatched, that
// waits for the next read again, up to ten seconds.
void changeRounds(benchmark::State& state, bool watched) {
    const int count = int(state.range(0));
    Folder folder(count);
    DesktopEntries entries = index(folder, watched);
    serveUntil([&] { return entries.forName(QStringLiteral("bench-app-0")).has_value(); });
    int round = 0;
    for (auto _ : state) {
        const QByteArray name = "Renombrada " + QByteArray::number(++round);
        QElapsedTimer clock;
        clock.start();
        writeEntry(folder.applications, count / 2, name);
        const QString id = QStringLiteral("bench-app-%1").arg(count / 2);
        const double hold = serveUntil([&] {
            const auto entry = entries.forName(id);
            return entry && entry->name == QString::fromUtf8(name);
        });
        if (watched) {
            report(state, "one entry changed", clock, hold);
        } else {
            // Its hold is not told: the main thread does for it what it does for a watched
            // change, and a loop of ten seconds on a busy machine is held longer than that by
            // the machine alone.
            state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        }
    }
    if (watched) {
        return;
    }
    // Periods with nothing changed, the event loop asleep between its timers: the process's
    // time is the reads'. The last round ended just after a read again: the next one comes in
    // ten seconds, and lists the folder once more after the change; the two after it find it as
    // it was and list nothing. Each span ends halfway between two reads.
    const auto readsOver = [](int milliseconds, int reads) {
        const double before = processorSeconds();
        QTimer::singleShot(milliseconds, QCoreApplication::instance(), &QCoreApplication::quit);
        QCoreApplication::exec();
        return (processorSeconds() - before) / reads * 1e3;
    };
    std::printf("figure: desktop entries, %d entries, unwatched: processor time of a read again "
                "that finds nothing: %.3f ms\n",
                count, readsOver(15000, 1));
    std::printf("figure: desktop entries, %d entries, unwatched: processor time of a look at a "
                "folder that did not change: %.3f ms\n",
                count, readsOver(20000, 2));
}

void BM_DesktopEntriesChange(benchmark::State& state) {
    changeRounds(state, true);
}
BENCHMARK(BM_DesktopEntriesChange)
    ->Arg(2000)
    ->Arg(20000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same with every watch refused, and then what a read again costs when it finds nothing.
void BM_DesktopEntriesUnwatchedChange(benchmark::State& state) {
    changeRounds(state, false);
}
// Fewer rounds: each waits up to a period.
BENCHMARK(BM_DesktopEntriesUnwatchedChange)
    ->Arg(2000)
    ->Arg(20000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vellomira

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    vellomira::QtScheduler scheduler;
    vellomira::mainScheduler = &scheduler;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
