// The program's start on the in-memory host, with the clipboard history on over ten thousand
// entries: from nothing to the status menu ready (a login-item launch), and to the main window
// drawn. The process start itself (loading Qt, connecting to the display) is measured on the
// real program by scripts/bench.sh's figures, not here.
#include "App/MainWindow.h"
#include "App/ProgramFixture.h"

#include <QApplication>
#include <QFile>
#include <benchmark/benchmark.h>

namespace {

using namespace vellomira;

// The program as its entry builds it on the in-memory hosts, history panel included, with the
// clipboard history on over `entries` saved entries, all kept.
struct Program : test::ProgramFixture {
    explicit Program(int entries) {
        defaults->setBool(QStringLiteral("vellomira.onboarding.completed"), true);
        defaults->setBool(QStringLiteral("vellomira.features.clipboard-history.enabled"), true);
        // The default limit keeps a thousand entries: the launch would trim the history first.
        defaults->setString(QStringLiteral("vellomira.features.clipboard-history.limit"),
                            QStringLiteral("count:10000"));
        saveHistory(entries);
    }
};

void BM_LaunchToStatusMenuReady(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Program program(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        program.launch(true);
        benchmark::DoNotOptimize(program.delegate->statusMenu());
        state.PauseTiming();
        program.delegate.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LaunchToStatusMenuReady)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LaunchToWindowShown(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Program program(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        program.launch(true);
        program.delegate->openWindow();
        program.delegate->window()->repaint();
        QApplication::processEvents();
        state.PauseTiming();
        program.delegate.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LaunchToWindowShown)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // "--write-history FILE COUNT": writes a history index of COUNT entries for the figures of
    // the real program, and nothing else.
    if (argc == 4 && qstrcmp(argv[1], "--write-history") == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        const QByteArray document = test::historyDocument(
            QByteArray(argv[3]).toInt(), Date::fromQDateTime(QDateTime::currentDateTimeUtc()));
        return file.open(QIODevice::WriteOnly) && file.write(document) == document.size() ? 0 : 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
