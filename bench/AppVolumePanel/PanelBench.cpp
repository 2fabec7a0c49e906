// The mixer panel's costs on Qt's offscreen platform, drawn by the real widgets, over the mixer
// on the in-memory sound server with twenty applications playing:
//   hot key to first frame   the panel hot key shows the panel, which is then painted
//   key step                 → on the selected application, until its tap has the new gain
//   wheel step               one notch over its slider, the same way
//   slider drag              a second of dragging at 60 events a second, with every repaint:
//                            the main thread's share of that second
#include "App/AppVolume/MixerWidgets.h"
#include "App/AppVolume/VolumePanel.h"
#include "App/AppVolume/VolumePanelController.h"
#include "App/AppVolume/VolumePanelView.h"
#include "App/AppVolume/VolumeRowWidget.h"
#include "Core/Preferences.h"
#include "Host/Memory/MemoryPasteboard.h"
#include "Host/Memory/MemoryScreens.h"
#include "Host/Memory/MemoryUserDefaults.h"
#include "Platform/AppVolume/MixerTestFixture.h"

#include <QApplication>
#include <QWheelEvent>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

using namespace vellomira;
using test::MemoryMixerHost;

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct PanelBench {
    MemoryMixerHost host;
    MemoryUserDefaults defaults;
    Preferences preferences{defaults};
    std::unique_ptr<AppVolumeFeature> feature;
    std::unique_ptr<VolumePanelController> controller;
    VolumePanel* window = nullptr;
    std::shared_ptr<MemoryScreens> screens = std::make_shared<MemoryScreens>();

    explicit PanelBench(int applications) {
        host.audio->addDevice(
            AudioSystem::Direction::output,
            MemoryMixerHost::device(QStringLiteral("speakers"), QStringLiteral("Altavoces")));
        host.audio->changeDefault(AudioSystem::Direction::output, QStringLiteral("speakers"));
        defaults.setString(QStringLiteral("vellomira.features.app-volume.permissionExplained"),
                           QStringLiteral("true"));
        feature = std::make_unique<AppVolumeFeature>(QVersionNumber(14, 2), HotKeyCombos::appVolume,
                                                     preferences, host.hosts());
        feature->start(QUuid::createUuid());
        for (int i = 0; i < applications; ++i) {
            const QString id = QStringLiteral("org.example.App%1").arg(i, 2, 10, QLatin1Char('0'));
            host.applications->launch({id, QStringLiteral("Aplicación %1").arg(i), 1000 + i});
            host.audio->play(1000 + i, id, QStringLiteral("Aplicación %1").arg(i));
        }
        host.settle();
        screens->setScreens({{DesktopRect{0, 0, 1920, 1080}, DesktopRect{0, 0, 1920, 1050}}});
        VolumePanelHosts hosts;
        hosts.scheduler = host.scheduler;
        hosts.screens = screens;
        hosts.pasteboard = std::make_shared<MemoryPasteboard>();
        hosts.reduceMotion = [] { return true; };
        controller = std::make_unique<VolumePanelController>(
            *feature, hosts, [this](VolumePanelController& made) {
                auto panel = std::make_unique<VolumePanel>(made, nullptr, PanelIcons{});
                window = panel.get();
                return panel;
            });
        feature->onHotKey = [this] {
            if (controller->isOpen()) {
                controller->hide();
            } else {
                controller->show();
            }
        };
    }
    ~PanelBench() {
        controller.reset();
        feature->stop();
    }
    void pressHotKey() {
        host.hotKeys->press(46, 6);
        host.settle();
    }
    void settle() {
        host.settle();
        QApplication::processEvents();
    }
    // The first row selected, with a level of its own so that it has a tap.
    QString selectFirst() {
        controller->model().perform(AppVolumeCommand::selectNext);
        const QString id = *controller->model().list().selectedID();
        feature->setPercent(50, id);
        settle();
        return id;
    }
    // The level change reaches the tap's gain within the same call: what is left is to read it.
    int level(const QString& id) const { return feature->level(id).percent(); }
};

void BM_HotKeyToFirstFrame(benchmark::State& state) {
    PanelBench bench(int(state.range(0)));
    // The window is made once per program; the figure is for every later opening.
    bench.pressHotKey();
    bench.settle();
    bench.pressHotKey();
    for (auto _ : state) {
        bench.pressHotKey();
        QApplication::processEvents();
        benchmark::DoNotOptimize(bench.window->grab());
        state.PauseTiming();
        bench.pressHotKey();
        bench.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HotKeyToFirstFrame)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_FirstOpeningMakesTheWindow(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<PanelBench>(int(state.range(0)));
        state.ResumeTiming();
        bench->pressHotKey();
        QApplication::processEvents();
        benchmark::DoNotOptimize(bench->window->grab());
        state.PauseTiming();
        bench.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstOpeningMakesTheWindow)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_KeyStepToTap(benchmark::State& state) {
    PanelBench bench(20);
    bench.pressHotKey();
    const QString id = bench.selectFirst();
    PanelKeyEvent right;
    right.keyCode = 124;
    PanelKeyEvent left = right;
    left.keyCode = 123;
    bool up = true;
    for (auto _ : state) {
        bench.controller->handleKey(up ? right : left, false);
        benchmark::DoNotOptimize(bench.level(id));
        up = !up;
    }
}
BENCHMARK(BM_KeyStepToTap)->Unit(benchmark::kMicrosecond);

// The same step with what follows it on the main thread: the panel's refresh and repaint.
void BM_KeyStepWithRepaint(benchmark::State& state) {
    PanelBench bench(20);
    bench.pressHotKey();
    const QString id = bench.selectFirst();
    PanelKeyEvent right;
    right.keyCode = 124;
    PanelKeyEvent left = right;
    left.keyCode = 123;
    bool up = true;
    for (auto _ : state) {
        bench.controller->handleKey(up ? right : left, false);
        bench.settle();
        up = !up;
    }
}
BENCHMARK(BM_KeyStepWithRepaint)->Unit(benchmark::kMicrosecond);

void BM_WheelStepToTap(benchmark::State& state) {
    PanelBench bench(20);
    bench.pressHotKey();
    const QString id = bench.selectFirst();
    VolumeSlider* slider = bench.window->view()->rowWidget(id)->slider();
    const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
    bool up = true;
    for (auto _ : state) {
        QWheelEvent wheel(at, slider->mapToGlobal(at), {}, {0, up ? 120 : -120}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
        benchmark::DoNotOptimize(bench.level(id));
        up = !up;
    }
}
BENCHMARK(BM_WheelStepToTap)->Unit(benchmark::kMicrosecond);

void BM_SliderDragAt60PerSecond(benchmark::State& state) {
    PanelBench bench(20);
    bench.pressHotKey();
    const QString id = bench.selectFirst();
    VolumeSlider* slider = bench.window->view()->rowWidget(id)->slider();
    slider->setSliderDown(true);
    double share = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        // One second of a drag: 60 moves, each followed by the refresh and the repaint the
        // event loop makes.
        for (int i = 0; i < 60; ++i) {
            slider->setValue(20 + (i % 60));
            bench.settle();
        }
        share = threadSeconds() - start;
    }
    slider->setSliderDown(false);
    state.counters["main_thread_percent_of_a_core"] = share * 100;
}
BENCHMARK(BM_SliderDragAt60PerSecond)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
