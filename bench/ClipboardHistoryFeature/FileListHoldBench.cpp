// How long the main thread is held while a file manager's copy of many files is taken into the
// history and chosen back, previewed, dragged, shown in the file manager and its menu opened, as
// the program runs it: real timers and threads, the history on the
// real file system, and a pasteboard whose reads run on a thread of their own, as the desktop
// clipboard's do. The longest turn of the event loop is the figure; what the copy leaves on
// disk is told beside it.
#include "Common/MainThreadHold.h"
#include "Core/Preferences.h"
#include "Features/ClipboardHistory/HistoryCoding.h"
#include "Host/Linux/MemoryAllocatorTuning.h"
#include "Host/Linux/PasteboardTypes.h"
#include "Host/Linux/PosixFileSystem.h"
#include "Host/Linux/QtScheduler.h"
#include "Host/Linux/SystemClock.h"
#include "Host/Linux/ThreadWorkQueue.h"
#include "Host/Memory/MemoryPasteboard.h"
#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"
#include "Platform/ClipboardHistory/MemoryClipboardHost.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace vellomira {
namespace {

// The in-memory pasteboard, read on a thread of its own, each read's end told on the main
// thread.
class ThreadedPasteboard final : public Pasteboard {
public:
    explicit ThreadedPasteboard(std::shared_ptr<MemoryPasteboard> copies)
        : copies_(std::move(copies)) {}

    qint64 changeCount() const override { return copies_->changeCount(); }
    void read(std::function<void()> task, std::function<void()> done) override {
        reader_->async(
            [task = std::move(task), done = std::move(done), context = &context_]() mutable {
                task();
                QMetaObject::invokeMethod(context, std::move(done), Qt::QueuedConnection);
            });
    }
    QStringList types(qint64 changeCount) const override { return copies_->types(changeCount); }
    std::vector<QStringList> itemTypes(qint64 changeCount, qint64 limit) const override {
        return copies_->itemTypes(changeCount, limit);
    }
    Read data(qint64 changeCount, int item, const QString& type, qint64 limit) const override {
        return copies_->data(changeCount, item, type, limit);
    }
    void clearContents() override { copies_->clearContents(); }
    // As the desktop clipboard does, the formats it would be given are made in the
    // preparation, which is what costs.
    std::shared_ptr<const Prepared> prepare(std::vector<Item> items) const override {
        benchmark::DoNotOptimize(PasteboardTypes::formats(items));
        return copies_->prepare(std::move(items));
    }
    bool writePrepared(const std::shared_ptr<const Prepared>& prepared) override {
        return copies_->writePrepared(prepared);
    }

private:
    std::shared_ptr<MemoryPasteboard> copies_;
    QObject context_;
    // Last: its thread ends before what its reads use.
    std::unique_ptr<ThreadWorkQueue> reader_ =
        std::make_unique<ThreadWorkQueue>(QStringLiteral("bench.pasteboard-reader"));
};

using bench::serveUntil;

// The most memory the process has held so far, in megabytes.
double peakResidentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

// From the copy to its entry in the history (the time reported), then the entry chosen back
// onto the pasteboard.
void BM_CopiedFilesTakenAndChosen(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<Pasteboard::Item> copied;
    copied.reserve(static_cast<size_t>(count));
    qint64 listBytes = 0;
    for (int i = 0; i < count; ++i) {
        copied.push_back(
            {{QStringLiteral("public.file-url"),
              "file:///home/ana/Documentos/informe-" + QByteArray::number(i) + ".pdf"}});
        listBytes += copied.back().front().data.size() + 2;
    }
    copied.front().push_back({QStringLiteral("public.utf8-plain-text"), "informe-0.pdf"});

    for (auto _ : state) {
        QTemporaryDir directory;
        test::MemoryClipboardHost host;
        MemoryUserDefaults defaults;
        Preferences preferences{defaults};
        ClipboardHistoryHosts hosts = host.hosts();
        hosts.files = std::make_shared<PosixFileSystem>();
        hosts.directories =
            std::make_shared<MemoryAppDirectories>(directory.path(), directory.path());
        hosts.scheduler = std::make_shared<QtScheduler>();
        hosts.clock = std::make_shared<SystemClock>();
        hosts.workQueues = std::make_shared<ThreadWorkQueueFactory>();
        hosts.pasteboard = std::make_shared<ThreadedPasteboard>(host.pasteboard);
        const ClipboardHistoryEnvironment environment = ClipboardHistoryEnvironment::live(hosts);
        ClipboardHistoryFeature feature(preferences, environment, [](const QUuid&) {});
        feature.start(QUuid::createUuid());

        host.pasteboard->copy(copied);
        QElapsedTimer clock;
        clock.start();
        const double taking = serveUntil(
            [&] { return !feature.store().items().isEmpty() && !feature.isCapturing(); });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        const QUuid id = feature.store().items().first().id;
        const QString index = environment.rootDirectory + QStringLiteral("/index.json");
        serveUntil([&] {
            const std::optional<QByteArray> saved = hosts.files->read(index);
            return saved && saved->contains(HistoryCoding::uuidText(id));
        });
        qint64 files = 0;
        qint64 bytes = 0;
        for (QDirIterator it(environment.rootDirectory, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();) {
            it.next();
            ++files;
            bytes += it.fileInfo().size();
        }

        std::optional<ChooseOutcome> outcome;
        QElapsedTimer call;
        call.start();
        feature.choose({id}, false, false, std::nullopt,
                       [&](ChooseOutcome answer) { outcome = answer; });
        const double calling = double(call.nsecsElapsed()) / 1e6;
        const double choosing = std::max(calling, serveUntil([&] { return outcome.has_value(); }));
        if (outcome != ChooseOutcome::copied || host.pasteboard->contents().size() != 2) {
            state.SkipWithError("the copy was not chosen back whole");
        }

        // What the panel asks of the entry on the main thread as it previews it (the window
        // shows its first file), opens its menu (the applications of "Abrir con") and starts
        // its drag (its formats named from the first file); then, as it is shown in the file
        // manager, until its files are handed over.
        const auto held = [](const auto& asking) {
            QElapsedTimer timer;
            timer.start();
            asking();
            return double(timer.nsecsElapsed()) / 1e6;
        };
        // The preview: its first file at once, then every file, read on the choosing queue,
        // waited for a minute at most. Each step is its own statement: the arguments of one
        // call are evaluated in no set order, and the wait must follow the asking.
        std::optional<PreviewFiles> previewed;
        QElapsedTimer previewWait;
        previewWait.start();
        const double previewingFirst = held([&] {
            const PreviewFiles first =
                feature.previewURLs(id, [&](PreviewFiles all) { previewed = std::move(all); });
            benchmark::DoNotOptimize(first.at(0));
            // A list read whole at once comes no later.
            if (first.size() == count) {
                previewed = first;
            }
        });
        const double previewingAll =
            serveUntil([&] { return previewed.has_value() || previewWait.hasExpired(60'000); });
        const double previewArrival = double(previewWait.nsecsElapsed()) / 1e6;
        if (!previewed) {
            state.SkipWithError("the preview's files did not come within a minute");
        } else if (previewed->size() != count) {
            const std::string error = "the preview holds " + std::to_string(previewed->size()) +
                                      " files of " + std::to_string(count);
            state.SkipWithError(error.c_str());
        }
        const double menu = held([&] { benchmark::DoNotOptimize(feature.applications(id)); });
        const double dragging =
            held([&] { benchmark::DoNotOptimize(feature.pasteboardItems({id}, true)); });
        // Shown in the file manager: the call, then its first files handed over on the choosing
        // queue, waited for a minute at most.
        const bool ofFiles =
            ClipboardHistoryFeature::fileKinds().contains(feature.store().items().first().kind);
        QElapsedTimer revealWait;
        revealWait.start();
        const double revealCall = held([&] { feature.revealInFinder(id); });
        const double revealing = std::max(revealCall, serveUntil([&] {
                                              return !ofFiles ||
                                                     !host.launcher->revealed().isEmpty() ||
                                                     revealWait.hasExpired(60'000);
                                          }));
        const QList<QUrl> shown = host.launcher->revealed().value(0);
        const auto copiedFile = [&copied](qsizetype i) {
            return QUrl::fromEncoded(copied[size_t(i)].front().data);
        };
        if (!ofFiles || shown.isEmpty() || shown.size() > count || shown.first() != copiedFile(0) ||
            shown.last() != copiedFile(shown.size() - 1)) {
            state.SkipWithError("the files shown are not the entry's first files");
        }
        feature.stop();

        std::printf("figure: clipboard history, %d copied files, taking them: main thread's "
                    "longest hold: %.3f ms\n",
                    count, taking);
        std::printf("figure: clipboard history, %d copied files, choosing them: main thread's "
                    "longest hold: %.3f ms\n",
                    count, choosing);
        std::printf("figure: clipboard history, %d copied files, previewing them, their first "
                    "file: main thread's longest hold: %.3f ms\n",
                    count, previewingFirst);
        std::printf("figure: clipboard history, %d copied files, previewing them, until every "
                    "file comes: main thread's longest hold: %.3f ms\n",
                    count, previewingAll);
        std::printf("figure: clipboard history, %d copied files, previewing them, time until "
                    "every file is there: %.3f ms\n",
                    count, previewArrival);
        std::printf("figure: clipboard history, %d copied files, their menu: main thread's "
                    "longest hold: %.3f ms\n",
                    count, menu);
        std::printf("figure: clipboard history, %d copied files, dragging them: main thread's "
                    "longest hold: %.3f ms\n",
                    count, dragging);
        std::printf("figure: clipboard history, %d copied files, showing them in the file "
                    "manager: main thread's longest hold: %.3f ms\n",
                    count, revealing);
        std::printf("figure: clipboard history, %d copied files, showing them in the file "
                    "manager: files handed over: %lld files\n",
                    count, static_cast<long long>(shown.size()));
        // With the copy itself, item by item, as the in-memory pasteboard holds it.
        std::printf("figure: clipboard history, %d copied files, taking and choosing them: peak "
                    "resident memory: %.0f MB\n",
                    count, peakResidentMegabytes());
        std::printf("figure: clipboard history, %d copied files, on disk: files: %lld files\n",
                    count, static_cast<long long>(files));
        std::printf("figure: clipboard history, %d copied files, on disk: bytes per byte of "
                    "their list: %.2f\n",
                    count, double(bytes) / double(listBytes));
    }
}
BENCHMARK(BM_CopiedFilesTakenAndChosen)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What preparing the copy's write back costs the choosing queue on the desktop: the formats the
// desktop clipboard is given, made from the list of files in one piece.
void BM_CopiedFilesAsDesktopFormats(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    QByteArray list;
    for (int i = 0; i < count; ++i) {
        list += (i > 0 ? "\n" : "") +
                ("file:///home/ana/Documentos/informe-" + QByteArray::number(i) + ".pdf");
    }
    const std::vector<Pasteboard::Item> items = {
        {{QStringLiteral("app.vellomira.file-url-list"), list},
         {QStringLiteral("org.nspasteboard.source"), "app.vellomira"}}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(PasteboardTypes::formats(items));
    }
}
BENCHMARK(BM_CopiedFilesAsDesktopFormats)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vellomira

int main(int argc, char** argv) {
    // As the program does when it starts.
    vellomira::tuneMemoryAllocator();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
