// The history panel's costs on Qt's offscreen platform, drawn by the real widgets:
//   hot key to first frame   the clipboard utility over the in-memory host with 10,000 entries;
//                            its hot key shows the panel, whose grid is then painted
//   typed letter             one more letter in the search field, filtered and painted, over
//                            10,000 and 100,000 entries
//   scrolling                one full viewport of tiles painted after a page of scrolling
//   memory                   resident memory the open panel adds over 10,000 pictures
// Pictures decode on threads of their own and come back through Qt's event loop, as in the
// program.
#include "App/ClipboardHistory/FakeClipboardPanelFeature.h"
#include "App/ClipboardHistory/HistoryGridView.h"
#include "App/ClipboardHistory/HistoryPanel.h"
#include "App/ClipboardHistory/HistoryPanelView.h"
#include "App/ClipboardHistory/HistoryPanelWindow.h"
#include "App/ClipboardHistory/PanelControllerFixture.h"
#include "Core/Preferences.h"
#include "Features/ClipboardHistory/HistoryCoding.h"
#include "Host/Linux/QtScheduler.h"
#include "Host/Linux/SystemClock.h"
#include "Host/Linux/ThreadWorkQueue.h"
#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"
#include "Platform/ClipboardHistory/MemoryClipboardHost.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QThread>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

namespace {

using namespace vellomira;
using test::MemoryClipboardHost;

const QString plainText = QStringLiteral("public.utf8-plain-text");
const QString pngType = QStringLiteral("public.png");

// Sixteen pictures of the size the feature keeps as thumbnails, made once and shared.
QByteArray thumbnail(int seed) {
    static const QList<QByteArray> made = [] {
        QList<QByteArray> pictures;
        for (int i = 0; i < 16; ++i) {
            QImage image(240, 160, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 22, 160, 220));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            pictures.append(bytes);
        }
        return pictures;
    }();
    return made[seed % made.size()];
}

// Texts and pictures, newest first, a minute apart.
QList<ClipboardItem> history(int count, Date now, bool pictures) {
    QList<ClipboardItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        ClipboardItem::Fields fields;
        fields.id = QUuid::createUuid();
        const bool picture = pictures || i % 4 == 3;
        fields.kind = picture ? ItemKind::image : ItemKind::text;
        fields.detail = picture ? ItemDetail::pixels(1920, 1080) : ItemDetail::lines(3);
        fields.text = picture ? QString()
                              : QStringLiteral("Entrada número %1 del historial, con algo de "
                                               "texto\nque ocupa varias líneas\ny una más")
                                    .arg(i);
        fields.sourceBundleID = QStringLiteral("org.gnome.TextEditor");
        fields.sourceName = QStringLiteral("Editor de texto");
        fields.copiedAt = now.addingSeconds(-60.0 * i);
        fields.fingerprint = QString::number(i).rightJustified(64, QLatin1Char('0'));
        fields.pasteboardTypes = {{picture ? pngType : plainText}};
        fields.byteCount = 50;
        items.append(ClipboardItem::make(std::move(fields)));
    }
    return items;
}

HistoryPanelHosts realHosts(const test::MemoryPanelHosts& memory) {
    HistoryPanelHosts hosts = memory.hosts();
    hosts.scheduler = std::make_shared<QtScheduler>();
    hosts.clock = std::make_shared<SystemClock>();
    hosts.workQueues = std::make_shared<ThreadWorkQueueFactory>();
    return hosts;
}

// Lets pictures decode on their threads and come back.
void settlePictures() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// The clipboard utility over the in-memory host with a history on "disk", and the panel over
// it, as the program wires them.
struct UtilityBench {
    MemoryClipboardHost host;
    MemoryUserDefaults defaults;
    Preferences preferences{defaults};
    std::unique_ptr<ClipboardHistoryFeature> feature;
    test::MemoryPanelHosts panelHost;
    std::unique_ptr<HistoryPanel> panel;

    UtilityBench(int entries, bool pictures) {
        defaults.setString(QStringLiteral("vellomira.features.clipboard-history.limit"),
                           QStringLiteral("count:10000"));
        const QList<ClipboardItem> items = history(entries, host.clock->now(), pictures);
        host.files->putFile(MemoryClipboardHost::root + QStringLiteral("/index.json"),
                            HistoryIndex::make(items, {}).encoded());
        for (int i = 0; i < items.size(); ++i) {
            const QString id = QString::fromLatin1(HistoryCoding::uuidText(items[i].id));
            host.files->putFile(MemoryClipboardHost::root + QStringLiteral("/items/") + id +
                                    QStringLiteral("/0.bin"),
                                "x");
            if (items[i].kind == ItemKind::image) {
                host.files->putFile(MemoryClipboardHost::root + QStringLiteral("/thumbs/") + id +
                                        QStringLiteral(".png"),
                                    thumbnail(i));
            }
        }
        feature = std::make_unique<ClipboardHistoryFeature>(preferences, host.environment(),
                                                            [](const QUuid&) {});
        feature->start(QUuid::createUuid());
        host.settle();
        panel = std::make_unique<HistoryPanel>(*feature, realHosts(panelHost), PanelIcons{});
        feature->onHotKey = [this] { panel->controller().toggle(); };
    }

    HistoryGridView* grid() { return panel->window()->view()->grid(); }
    void pressHotKey() {
        host.hotKeys->press(9, 6);
        host.settle();
    }
};

void BM_HotKeyToFirstFrame(benchmark::State& state) {
    UtilityBench bench(int(state.range(0)), false);
    bench.pressHotKey();
    QApplication::processEvents();
    bench.pressHotKey();
    for (auto _ : state) {
        state.PauseTiming();
        // Something was copied while the panel was closed: opening refreshes.
        bench.host.pasteboard->copy(
            {{{plainText, QByteArray::number(qint64(state.iterations()))}}});
        bench.host.advance(0.5);
        state.ResumeTiming();
        bench.pressHotKey();
        benchmark::DoNotOptimize(bench.grid()->viewport()->grab());
        state.PauseTiming();
        bench.pressHotKey();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HotKeyToFirstFrame)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FirstOpeningMakesTheWindow(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<UtilityBench>(int(state.range(0)), false);
        state.ResumeTiming();
        bench->pressHotKey();
        benchmark::DoNotOptimize(bench->grid()->viewport()->grab());
        state.PauseTiming();
        bench.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstOpeningMakesTheWindow)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The panel over the fake utility, for histories the real one would not keep.
struct LargeBench {
    test::FakeClipboardPanelFeature feature;
    test::MemoryPanelHosts panelHost;
    std::unique_ptr<HistoryPanel> panel;

    explicit LargeBench(int entries) {
        feature.setStore(HistoryStore(
            HistoryIndex::make(history(entries, Date::fromUnixSeconds(1.7e9), false), {})));
        panel = std::make_unique<HistoryPanel>(feature, realHosts(panelHost), PanelIcons{});
        panel->controller().show();
        QApplication::processEvents();
    }
    HistoryGridView* grid() { return panel->window()->view()->grid(); }
};

void BM_TypedLetterFiltersAndPaints(benchmark::State& state) {
    LargeBench bench(int(state.range(0)));
    HistoryPanelModel& model = bench.panel->controller().model();
    // The index is built at the first letter and serves every later one.
    model.setQuery(QStringLiteral("e"));
    const QStringList typed{QStringLiteral("en"), QStringLiteral("ent"), QStringLiteral("entr"),
                            QStringLiteral("entra"), QStringLiteral("entrad")};
    qsizetype next = 0;
    for (auto _ : state) {
        model.setQuery(typed[next % typed.size()]);
        benchmark::DoNotOptimize(bench.grid()->viewport()->grab());
        ++next;
    }
}
BENCHMARK(BM_TypedLetterFiltersAndPaints)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ScrolledViewportPaints(benchmark::State& state) {
    UtilityBench bench(10000, false);
    bench.pressHotKey();
    QApplication::processEvents();
    QScrollBar* bar = bench.grid()->verticalScrollBar();
    // Pictures of the pages ahead are decoded before the timing starts.
    for (int page = 0; page < 20; ++page) {
        bar->setValue(page * bar->pageStep());
        bench.grid()->viewport()->grab();
        settlePictures();
    }
    int page = 0;
    for (auto _ : state) {
        bar->setValue((page++ % 20) * bar->pageStep());
        benchmark::DoNotOptimize(bench.grid()->viewport()->grab());
    }
}
BENCHMARK(BM_ScrolledViewportPaints)->Unit(benchmark::kMillisecond);

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// Resident memory counts pages the process holds, so the heap is first trimmed of what the
// setup freed; the bytes in use on the heap are counted beside it.
void BM_OpenPanelMemoryOverPictures(benchmark::State& state) {
    for (auto _ : state) {
        UtilityBench bench(10000, true);
        malloc_trim(0);
        const qint64 residentBefore = residentBytes();
        const size_t heapBefore = mallinfo2().uordblks;
        bench.pressHotKey();
        bench.grid()->viewport()->grab();
        settlePictures();
        bench.grid()->viewport()->grab();
        state.counters["added_resident_MB"] =
            double(residentBytes() - residentBefore) / (1024.0 * 1024.0);
        state.counters["added_heap_MB"] =
            (double(mallinfo2().uordblks) - double(heapBefore)) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_OpenPanelMemoryOverPictures)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The offscreen platform warns that it cannot raise windows, at every opening.
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtWarningMsg || !text.contains(QLatin1String("raise()"))) {
            fprintf(stderr, "%s\n", qPrintable(text));
        }
    });
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
