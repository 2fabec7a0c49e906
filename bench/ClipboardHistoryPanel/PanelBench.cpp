// The history panel's costs on Qt's offscreen platform, drawn by the real widgets:
//   hot key to first frame   the clipboard utility over the in-memory host with 10,000 entries;
//                            its hot key shows the panel, whose grid is then painted; also with
//                            a copied link of 20 MB among them
//   typed letter             one more letter in the search field, filtered and painted, over
//                            10,000 and 100,000 entries
//   scrolling                one full viewport of tiles painted after a page of scrolling
//   memory                   resident memory the open panel adds over 10,000 pictures, as it
//                            opens and after scrolling through 3,000 of them
// Pictures decode on threads of their own and come back through Qt's event loop, as in the
// program.
#include "App/ClipboardHistory/FakeClipboardPanelFeature.h"
#include "App/ClipboardHistory/HistoryGridView.h"
#include "App/ClipboardHistory/HistoryPanel.h"
#include "App/ClipboardHistory/HistoryPanelView.h"
#include "App/ClipboardHistory/HistoryPanelWindow.h"
#include "App/ClipboardHistory/PanelControllerFixture.h"
#include "App/ClipboardHistory/TileImages.h"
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
#include <QPainter>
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

// Thumbnails as the feature keeps them: 512 pixels on the longer side, a sky, a sun and hills
// in sixteen colourings. Each entry's bytes are its own (a PNG reader stops at the image's end,
// so a number after it changes nothing drawn), as ten thousand copied pictures would be: the
// caches then hold ten thousand different pictures, not sixteen shared ones.
QByteArray thumbnail(int entry) {
    static const QList<QByteArray> made = [] {
        QList<QByteArray> pictures;
        for (int i = 0; i < 16; ++i) {
            QImage image(512, 341, QImage::Format_RGB32);
            QPainter painter(&image);
            QLinearGradient sky(0, 0, 0, 341);
            sky.setColorAt(0, QColor::fromHsv(i * 22, 120, 240));
            sky.setColorAt(1, QColor::fromHsv((i * 22 + 40) % 360, 90, 250));
            painter.fillRect(image.rect(), sky);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0xf9, 0xe0, 0x6b));
            painter.drawEllipse(QPoint(380, 90), 40, 40);
            painter.setBrush(QColor::fromHsv((i * 22 + 120) % 360, 140, 120));
            painter.drawPolygon(QPolygon({QPoint(0, 341), QPoint(170, 150), QPoint(330, 341)}));
            painter.end();
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            pictures.append(bytes);
        }
        return pictures;
    }();
    return made[entry % made.size()] + QByteArray::number(entry);
}
const QSize thumbnailSize(512, 341);

// Texts and pictures, newest first, a minute apart; with `linkBytes`, the newest is a link of
// that many characters without a blank.
QList<ClipboardItem> history(int count, Date now, bool pictures, qsizetype linkBytes = 0) {
    QList<ClipboardItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        ClipboardItem::Fields fields;
        fields.id = QUuid::createUuid();
        const bool picture = pictures || i % 4 == 3;
        const bool link = i == 0 && linkBytes > 0;
        fields.kind = link ? ItemKind::link : picture ? ItemKind::image : ItemKind::text;
        fields.detail = link      ? ItemDetail::none()
                        : picture ? ItemDetail::pixels(1920, 1080)
                                  : ItemDetail::lines(3);
        fields.text =
            link ? QStringLiteral("https://example.org/?q=") + QString(linkBytes, QLatin1Char('x'))
            : picture ? QString()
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

// Lets the pictures of the tiles in view decode and come back: until none has come back for a
// while, or a second has gone by.
int settlePage(TileImages& images) {
    int ready = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&images, &TileImages::imageReady, [&ready] { ++ready; });
    QElapsedTimer total;
    total.start();
    QElapsedTimer quiet;
    quiet.start();
    int seen = -1;
    while (total.elapsed() < 1000 && quiet.elapsed() < 40) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (ready != seen) {
            seen = ready;
            quiet.restart();
        }
        QThread::msleep(1);
    }
    QObject::disconnect(counting);
    return ready;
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

    UtilityBench(int entries, bool pictures, qsizetype linkBytes = 0) {
        defaults.setString(QStringLiteral("vellomira.features.clipboard-history.limit"),
                           QStringLiteral("count:10000"));
        const QList<ClipboardItem> items = history(entries, host.clock->now(), pictures, linkBytes);
        host.files->putFile(MemoryClipboardHost::root + QStringLiteral("/index.json"),
                            HistoryIndex::make(items, {}).encoded());
        for (int i = 0; i < items.size(); ++i) {
            const QString id = QString::fromLatin1(HistoryCoding::uuidText(items[i].id));
            host.files->putFile(MemoryClipboardHost::root + QStringLiteral("/items/") + id +
                                    QStringLiteral("/0.bin"),
                                "x");
            if (items[i].kind == ItemKind::image) {
                const QByteArray picture = thumbnail(i);
                host.files->putFile(MemoryClipboardHost::root + QStringLiteral("/thumbs/") + id +
                                        QStringLiteral(".png"),
                                    picture);
                // The feature hands out only thumbnails its image codec can read.
                host.images->addImage(picture, thumbnailSize);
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

void hotKeyToFirstFrame(benchmark::State& state, UtilityBench& bench) {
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

void BM_HotKeyToFirstFrame(benchmark::State& state) {
    UtilityBench bench(int(state.range(0)), false);
    hotKeyToFirstFrame(state, bench);
}
BENCHMARK(BM_HotKeyToFirstFrame)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same with a copied link of that many megabytes at the top of the history.
void BM_HotKeyToFirstFrameOverALongLink(benchmark::State& state) {
    UtilityBench bench(10000, false, qsizetype(state.range(0)) << 20);
    hotKeyToFirstFrame(state, bench);
}
BENCHMARK(BM_HotKeyToFirstFrameOverALongLink)->Arg(20)->Unit(benchmark::kMillisecond);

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
    // The first letter waits for the index of the history, built on its queue since the panel
    // was made; later letters find it ready. (The first letter after the real program's start is
    // among scripts/bench.sh's program figures.)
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
        settlePage(bench.panel->images());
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
        const int decoded = settlePage(bench.panel->images());
        bench.grid()->viewport()->grab();
        state.counters["added_resident_MB"] =
            double(residentBytes() - residentBefore) / (1024.0 * 1024.0);
        state.counters["pictures_decoded"] = decoded;
        state.counters["added_heap_MB"] =
            (double(mallinfo2().uordblks) - double(heapBefore)) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_OpenPanelMemoryOverPictures)->Iterations(1)->Unit(benchmark::kMillisecond);

// The panel left open after the user scrolled through the first 3,000 pictures: what the
// caches of picture bytes and decoded pictures hold at most.
void BM_PanelMemoryAfterScrollingThroughPictures(benchmark::State& state) {
    for (auto _ : state) {
        UtilityBench bench(10000, true);
        malloc_trim(0);
        const qint64 residentBefore = residentBytes();
        bench.pressHotKey();
        HistoryGridView* grid = bench.grid();
        // Laid out at its first painting.
        grid->viewport()->grab();
        QScrollBar* bar = grid->verticalScrollBar();
        const double pictures = 3000.0;
        const int end = int(double(bar->maximum() + bar->pageStep()) * pictures / 10000.0);
        int decoded = 0;
        for (int offset = 0; offset < end; offset += bar->pageStep()) {
            bar->setValue(offset);
            grid->viewport()->grab();
            decoded += settlePage(bench.panel->images());
        }
        grid->viewport()->grab();
        state.counters["added_resident_MB"] =
            double(residentBytes() - residentBefore) / (1024.0 * 1024.0);
        state.counters["pictures_decoded"] = decoded;
    }
}
BENCHMARK(BM_PanelMemoryAfterScrollingThroughPictures)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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
