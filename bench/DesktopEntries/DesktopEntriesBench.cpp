// The index of desktop entries over an applications folder of 2,000 and 20,000 entries, as the
// program makes and uses it (read on a queue of its own, back through the Qt scheduler): lookups
// on the main thread while the index is read at start and brought up to date after a change in
// the folder. Two figures each: the time until the index answers with what the folder holds,
// and the longest the main thread was held from its event loop meanwhile.
#include "Host/Linux/DesktopEntries.h"
#include "Host/Linux/QtScheduler.h"
#include "Host/Linux/ThreadWorkQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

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

DesktopEntries index(const Folder& folder) {
    return DesktopEntries(
        DesktopEntries::Places::of({folder.data.path()}), *mainScheduler,
        std::make_unique<ThreadWorkQueue>(QStringLiteral("app.vellomira.desktop-entries")));
}

// Serves the event loop, asking the index as a busy program would, until `done` holds; the
// longest turn of the loop is the longest the main thread was held.
template <typename Done>
double serveUntil(Done done) {
    QElapsedTimer turn;
    qint64 longest = 0;
    for (bool finished = false; !finished;) {
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        finished = done();
        longest = std::max(longest, turn.nsecsElapsed());
    }
    return double(longest) / 1e6;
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

// From one entry renamed in the folder to the index's answer with its new name.
void BM_DesktopEntriesChange(benchmark::State& state) {
    const int count = int(state.range(0));
    Folder folder(count);
    DesktopEntries entries = index(folder);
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
        report(state, "one entry changed", clock, hold);
    }
}
BENCHMARK(BM_DesktopEntriesChange)
    ->Arg(2000)
    ->Arg(20000)
    ->Iterations(5)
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
