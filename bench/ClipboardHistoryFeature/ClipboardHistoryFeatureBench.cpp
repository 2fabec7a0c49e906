// Main-thread costs of the clipboard feature on the in-memory host: a capture, a poll that
// finds nothing, a start over a full history, and handing a save of that history to its queue;
// on the real file system, a start over a full history and a file manager's copy of 5,000
// files from the copy until it is safely on disk.
#include "Core/Preferences.h"
#include "Features/ClipboardHistory/HistoryCoding.h"
#include "Host/Linux/PosixFileSystem.h"
#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"
#include "Platform/ClipboardHistory/MemoryClipboardHost.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace vellomira;
using test::MemoryClipboardHost;

const QString plainText = QStringLiteral("public.utf8-plain-text");

QList<ClipboardItem> history(int count, Date now) {
    QList<ClipboardItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        ClipboardItem::Fields fields;
        fields.id = QUuid::createUuid();
        fields.kind = ItemKind::text;
        fields.text = QStringLiteral("Entrada número %1 del historial, con algo de texto").arg(i);
        fields.sourceBundleID = QStringLiteral("org.gnome.TextEditor");
        fields.sourceName = QStringLiteral("Editor de texto");
        fields.copiedAt = now.addingSeconds(-i);
        fields.fingerprint = QString::number(i).rightJustified(64, QLatin1Char('0'));
        fields.pasteboardTypes = {{plainText}};
        fields.byteCount = 50;
        items.append(ClipboardItem::make(std::move(fields)));
    }
    return items;
}

struct Bench {
    MemoryClipboardHost host;
    MemoryUserDefaults defaults;
    Preferences preferences{defaults};
    std::unique_ptr<ClipboardHistoryFeature> feature;

    explicit Bench(int entries) {
        defaults.setString(QStringLiteral("vellomira.features.clipboard-history.limit"),
                           QStringLiteral("count:10000"));
        const QList<ClipboardItem> items = history(entries, host.clock->now());
        host.files->putFile(MemoryClipboardHost::root + QStringLiteral("/index.json"),
                            HistoryIndex::make(items, {}).encoded());
        for (const ClipboardItem& item : items) {
            host.files->putFile(MemoryClipboardHost::root + QStringLiteral("/items/") +
                                    QString::fromLatin1(HistoryCoding::uuidText(item.id)) +
                                    QStringLiteral("/0.bin"),
                                "x");
        }
        feature = std::make_unique<ClipboardHistoryFeature>(preferences, host.environment(),
                                                            [](const QUuid&) {});
    }
};

void BM_CaptureOneKilobyteText(benchmark::State& state) {
    Bench bench(static_cast<int>(state.range(0)));
    bench.feature->start(QUuid::createUuid());
    const QByteArray base(1024, 'a');
    qint64 n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QByteArray text = base;
        text.replace(0, 16, QByteArray::number(++n).rightJustified(16, '0'));
        bench.host.pasteboard->copy({{{plainText, text}}});
        state.ResumeTiming();
        bench.feature->pollPasteboardNow();
        state.PauseTiming();
        // The index save and the deletions it allows run off the main thread.
        bench.host.settle();
        state.ResumeTiming();
    }
    state.counters["entries"] = static_cast<double>(bench.feature->store().items().size());
}
BENCHMARK(BM_CaptureOneKilobyteText)->Arg(0)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PollWithoutChange(benchmark::State& state) {
    Bench bench(0);
    bench.feature->start(QUuid::createUuid());
    for (auto _ : state) {
        bench.feature->pollPasteboardNow();
    }
}
BENCHMARK(BM_PollWithoutChange)->Unit(benchmark::kNanosecond);

void BM_StartWithTenThousandEntries(benchmark::State& state) {
    Bench bench(10000);
    for (auto _ : state) {
        bench.feature->start(QUuid::createUuid());
        state.PauseTiming();
        bench.feature->stop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartWithTenThousandEntries)->Unit(benchmark::kMillisecond);

// The same on the real file system: an index of ten thousand entries and their folders.
void BM_StartWithTenThousandEntriesOnDisk(benchmark::State& state) {
    QTemporaryDir directory;
    Bench bench(0);
    auto files = std::make_shared<PosixFileSystem>();
    ClipboardHistoryHosts hosts = bench.host.hosts();
    hosts.files = files;
    hosts.directories = std::make_shared<MemoryAppDirectories>(directory.path(), directory.path());
    const ClipboardHistoryEnvironment environment = ClipboardHistoryEnvironment::live(hosts);
    const QList<ClipboardItem> items = history(10000, bench.host.clock->now());
    files->makePrivateDirectory(environment.rootDirectory);
    files->writeAtomically(environment.rootDirectory + QStringLiteral("/index.json"),
                           HistoryIndex::make(items, {}).encoded());
    for (const ClipboardItem& item : items) {
        const QString folder = environment.rootDirectory + QStringLiteral("/items/") +
                               QString::fromLatin1(HistoryCoding::uuidText(item.id));
        files->makePrivateDirectory(folder);
    }
    ClipboardHistoryFeature feature(bench.preferences, environment, [](const QUuid&) {});
    for (auto _ : state) {
        feature.start(QUuid::createUuid());
        state.PauseTiming();
        feature.stop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartWithTenThousandEntriesOnDisk)->Unit(benchmark::kMillisecond);

// A file manager's copy of 5,000 files, one item per file, on the real file system: from the
// copy to the entry in the history ("capture", the main thread's part) and to its payloads
// synced and the index naming them written (the time reported).
void BM_CaptureFiveThousandFilesOnDisk(benchmark::State& state) {
    std::vector<Pasteboard::Item> copied;
    for (int i = 0; i < 5000; ++i) {
        copied.push_back(
            {{QStringLiteral("public.file-url"),
              "file:///home/ana/Documentos/informe-" + QByteArray::number(i) + ".pdf"}});
    }
    double captureSeconds = 0;
    for (auto _ : state) {
        QTemporaryDir directory;
        Bench bench(0);
        ClipboardHistoryHosts hosts = bench.host.hosts();
        hosts.files = std::make_shared<PosixFileSystem>();
        hosts.directories =
            std::make_shared<MemoryAppDirectories>(directory.path(), directory.path());
        const ClipboardHistoryEnvironment environment = ClipboardHistoryEnvironment::live(hosts);
        ClipboardHistoryFeature feature(bench.preferences, environment, [](const QUuid&) {});
        feature.start(QUuid::createUuid());
        bench.host.advance(1.0);
        bench.host.pasteboard->copy(copied);

        const QString indexPath = environment.rootDirectory + QStringLiteral("/index.json");
        const qint64 emptyIndexBytes = QFileInfo(indexPath).size();

        QElapsedTimer clock;
        clock.start();
        bench.host.scheduler->advance(0.5);
        const qint64 captured = clock.nsecsElapsed();
        // The save waits a second after the change, and its payloads are written before the
        // index that names them: time moves on until the index has grown, within a minute.
        for (int step = 0; step < 600 && QFileInfo(indexPath).size() <= emptyIndexBytes; ++step) {
            bench.host.advance(0.1);
        }
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        captureSeconds += static_cast<double>(captured) / 1e9;
        const std::optional<QByteArray> index = hosts.files->read(indexPath);
        if (!index || HistoryIndex::decoded(*index).items.size() != 1) {
            state.SkipWithError("the copy was not captured and saved");
        }
    }
    state.counters["capture_ms"] =
        benchmark::Counter(captureSeconds * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CaptureFiveThousandFilesOnDisk)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What the main thread spends when the save timer of a ten-thousand-entry history fires: the
// encoding and the write happen on the queue.
void BM_SaveTimerWithTenThousandEntries(benchmark::State& state) {
    Bench bench(10000);
    bench.feature->start(QUuid::createUuid());
    bench.host.advance(1.0);
    const QUuid id = bench.feature->store().items().first().id;
    bool favourite = false;
    for (auto _ : state) {
        favourite = !favourite;
        bench.feature->setFavorite(favourite, {id});
        bench.host.scheduler->advance(1.0);
        state.PauseTiming();
        bench.host.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaveTimerWithTenThousandEntries)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
