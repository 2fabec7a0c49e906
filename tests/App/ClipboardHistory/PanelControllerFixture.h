#pragma once

#include "App/ClipboardHistory/HistoryPanelController.h"
#include "Host/Memory/ManualClock.h"
#include "Host/Memory/ManualScheduler.h"
#include "Host/Memory/ManualWorkQueue.h"
#include "Host/Memory/MemoryAnnouncer.h"
#include "Host/Memory/MemoryApplications.h"
#include "Host/Memory/MemoryLauncher.h"
#include "Host/Memory/MemoryPreviewPanel.h"
#include "Host/Memory/MemoryScreens.h"
#include "Host/Memory/MemorySoundPlayer.h"
#include "Host/Memory/MemoryUserDefaults.h"

#include <QStringList>

namespace vellomira::test {

// The panel's window as a window system would keep it: shown or not, its frame, and whether it
// floats. Everything the controller asks is recorded.
class FakePanelWindow final : public PanelWindow {
public:
    explicit FakePanelWindow(HistoryPanelController& controller) : controller_(controller) {}

    bool isVisible() const override { return visible; }
    DesktopRect frame() const override { return frame_; }
    void setFrame(const DesktopRect& frame) override {
        frame_ = frame;
        calls.append(QStringLiteral("setFrame"));
        // The window system reports every change of the frame, as it does for a user's move.
        controller_.windowFrameDidChange(frame);
    }
    ScreenPlacement::Decoration decoration() const override { return titleBar; }
    void setFloating(bool on) override { floating = on; }
    void present() override {
        visible = true;
        applicationActive = true;
        calls.append(QStringLiteral("present"));
    }
    void orderOut() override {
        visible = false;
        calls.append(QStringLiteral("orderOut"));
    }
    bool isApplicationActive() const override { return applicationActive; }

    // The user moves the window.
    void moveTo(double x, double y) {
        frame_.x = x;
        frame_.y = y;
        controller_.windowFrameDidChange(frame_);
    }

    bool visible = false;
    bool floating = false;
    bool applicationActive = false;
    // What the window manager draws around the window; none unless a test gives one.
    ScreenPlacement::Decoration titleBar;
    QStringList calls;

private:
    HistoryPanelController& controller_;
    DesktopRect frame_;
};

// Every service of the panel in memory: one 1440 × 900 screen with a 25-point bar at its top,
// a second screen to its right, the pointer on the first.
struct MemoryPanelHosts {
    static constexpr qint64 ownProcess = 7;

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(*clock);
    std::shared_ptr<MemoryAnnouncer> announcer = std::make_shared<MemoryAnnouncer>();
    std::shared_ptr<MemoryLauncher> launcher = std::make_shared<MemoryLauncher>();
    std::shared_ptr<MemoryScreens> screens = std::make_shared<MemoryScreens>();
    std::shared_ptr<MemoryApplications> applications = std::make_shared<MemoryApplications>();
    std::shared_ptr<MemoryPreviewPanel> preview = std::make_shared<MemoryPreviewPanel>();
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::shared_ptr<MemorySoundPlayer> sound = std::make_shared<MemorySoundPlayer>();
    std::shared_ptr<ManualWorkQueueFactory> queues = std::make_shared<ManualWorkQueueFactory>();

    MemoryPanelHosts() {
        screens->setScreens({
            Screens::Screen{DesktopRect{0, 0, 1440, 900}, DesktopRect{0, 0, 1440, 875}},
            Screens::Screen{DesktopRect{1440, 0, 1920, 1080}, DesktopRect{1440, 0, 1920, 1080}},
        });
        screens->movePointer(700, 400);
    }

    HistoryPanelHosts hosts() const {
        HistoryPanelHosts hosts;
        hosts.scheduler = scheduler;
        hosts.clock = clock;
        hosts.announcer = announcer;
        hosts.launcher = launcher;
        hosts.screens = screens;
        hosts.applications = applications;
        hosts.preview = preview;
        hosts.defaults = defaults;
        hosts.sound = sound;
        hosts.workQueues = queues;
        hosts.calendar = HistoryCalendar{QTimeZone::utc(), Qt::Monday};
        hosts.processID = ownProcess;
        return hosts;
    }
};

} // namespace vellomira::test
