#pragma once

#include "App/AppDelegate.h"
#include "App/BuiltInFeatures.h"
#include "App/MemoryProgramHosts.h"
#include "Host/Memory/MemoryAnnouncer.h"
#include "Host/Memory/MemoryPreviewPanel.h"
#include "Host/Memory/MemoryScreens.h"
#include "Host/Memory/MemorySystemEnvironment.h"
#include "Host/Memory/MemoryUserDefaults.h"

#include <QApplication>
#include <QStringList>
#include <memory>

namespace vellomira::test {

// The program as its entry builds it, over the in-memory hosts: the delegate with the real
// features, on virtual time.
struct ProgramFixture {
    MemoryProgramHosts desktop;
    // The clipboard's hosts, which hold the clock, the scheduler and the queues of them all.
    MemoryClipboardHost& host = desktop.clipboard;
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::shared_ptr<MemorySystemEnvironment> environment =
        std::make_shared<MemorySystemEnvironment>();
    std::shared_ptr<MemorySessionEvents> sessions = desktop.sessions;
    std::shared_ptr<MemoryScreens> screens = [] {
        auto made = std::make_shared<MemoryScreens>();
        made->setScreens({{DesktopRect{0, 0, 1280, 800}, DesktopRect{0, 0, 1280, 770}}});
        return made;
    }();
    std::shared_ptr<MemoryPreviewPanel> preview = std::make_shared<MemoryPreviewPanel>();
    std::shared_ptr<MemoryAnnouncer> announcer = std::make_shared<MemoryAnnouncer>();
    std::unique_ptr<AppDelegate> delegate;
    int quitRequests = 0;
    QStringList unsavedAtQuit;
    int aboutBoxes = 0;

    AppDelegate& launch(bool isLoginItem = false) {
        AppDelegate::Services services;
        services.defaults = defaults;
        services.features = BuiltInFeatures::builder(desktop.hosts());
        services.environment = environment;
        services.scheduler = host.scheduler;
        services.clock = host.clock;
        services.sessionEvents = sessions;
        services.bundle = BundleInfo::current();
        services.historyPanel.announcer = announcer;
        services.historyPanel.launcher = host.launcher;
        services.historyPanel.screens = screens;
        services.historyPanel.applications = host.applications;
        services.historyPanel.preview = preview;
        services.historyPanel.sound = host.sound;
        services.historyPanel.workQueues = host.queues;
        services.historyPanel.calendar = HistoryCalendar{QTimeZone::utc(), Qt::Monday};
        services.hotKeys = host.hotKeys;
        delegate = std::make_unique<AppDelegate>(std::move(services));
        delegate->requestQuit = [this] { ++quitRequests; };
        delegate->showUnsavedAtQuit = [this](const QStringList& titles) { unsavedAtQuit = titles; };
        delegate->showAbout = [this](const QString&, const QString&) { ++aboutBoxes; };
        delegate->applicationDidFinishLaunching(isLoginItem);
        QApplication::processEvents();
        return *delegate;
    }

    AppModel& model() { return delegate->model(); }

    void copyText(const char* text) {
        host.pasteboard->copy({{{QStringLiteral("public.utf8-plain-text"), QByteArray(text)}}});
        host.advance(0.5);
    }

    ~ProgramFixture() {
        if (delegate) {
            delegate->applicationWillTerminate();
        }
    }
};

} // namespace vellomira::test
