// The program's start on the in-memory host, with the clipboard history on over ten thousand
// entries: from nothing to the status menu ready (a login-item launch), and to the main window
// drawn. The process start itself (loading Qt, connecting to the display) is measured on the
// real program by scripts/bench.sh's figures, not here.
#include "App/AppDelegate.h"
#include "App/BuiltInFeatures.h"
#include "App/MainWindow.h"
#include "Features/ClipboardHistory/HistoryCoding.h"
#include "Host/Memory/MemorySessionEvents.h"
#include "Host/Memory/MemorySystemEnvironment.h"
#include "Host/Memory/MemoryUserDefaults.h"
#include "Platform/ClipboardHistory/MemoryClipboardHost.h"

#include <QApplication>
#include <QFile>
#include <benchmark/benchmark.h>

namespace {

using namespace vellomira;
using test::MemoryClipboardHost;

QByteArray historyDocument(int entries, Date now) {
    QList<ClipboardItem> items;
    for (int i = 0; i < entries; ++i) {
        ClipboardItem::Fields fields;
        fields.id = QUuid::createUuid();
        fields.kind = ItemKind::text;
        fields.text = QStringLiteral("Entrada número %1 del historial").arg(i);
        fields.copiedAt = now.addingSeconds(-i);
        fields.fingerprint = QString::number(i).rightJustified(64, QLatin1Char('0'));
        fields.pasteboardTypes = {{QStringLiteral("public.utf8-plain-text")}};
        fields.byteCount = 40;
        items.append(ClipboardItem::make(std::move(fields)));
    }
    return HistoryIndex::make(items, {}).encoded();
}

struct Program {
    MemoryClipboardHost host;
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::unique_ptr<AppDelegate> delegate;

    explicit Program(int entries) {
        defaults->setBool(QStringLiteral("vellomira.onboarding.completed"), true);
        defaults->setBool(QStringLiteral("vellomira.features.clipboard-history.enabled"), true);
        // The default limit keeps a thousand entries: the launch would trim the history first.
        defaults->setString(QStringLiteral("vellomira.features.clipboard-history.limit"),
                            QStringLiteral("count:10000"));
        host.files->putFile(MemoryClipboardHost::root + QStringLiteral("/index.json"),
                            historyDocument(entries, host.clock->now()));
    }

    void launch() {
        AppDelegate::Services services;
        services.defaults = defaults;
        services.features = BuiltInFeatures::builder(host.hosts());
        services.environment = std::make_shared<MemorySystemEnvironment>();
        services.scheduler = host.scheduler;
        services.clock = host.clock;
        services.sessionEvents = std::make_shared<MemorySessionEvents>();
        services.bundle = BundleInfo::current();
        delegate = std::make_unique<AppDelegate>(std::move(services));
        delegate->applicationDidFinishLaunching(true);
    }
};

void BM_LaunchToStatusMenuReady(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Program program(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        program.launch();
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
        program.launch();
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
        const QByteArray document = historyDocument(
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
