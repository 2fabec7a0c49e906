#pragma once

#include "App/AppDelegate.h"
#include "App/BuiltInFeatures.h"
#include "App/MemoryProgramHosts.h"
#include "Features/ClipboardHistory/HistoryCoding.h"
#include "Host/Memory/MemoryAnnouncer.h"
#include "Host/Memory/MemoryPreviewPanel.h"
#include "Host/Memory/MemoryScreens.h"
#include "Host/Memory/MemorySystemEnvironment.h"
#include "Host/Memory/MemoryUserDefaults.h"
#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"

#include <QAccessible>
#include <QApplication>
#include <QStringList>
#include <memory>

namespace vellomira::test {

// A saved history of `count` text entries, the newest copied at `newest` and each other a
// second older than the one before.
inline QByteArray historyDocument(int count, Date newest) {
    QList<ClipboardItem> items;
    for (int i = 0; i < count; ++i) {
        ClipboardItem::Fields fields;
        fields.id = QUuid::createUuid();
        fields.kind = ItemKind::text;
        fields.text = QStringLiteral("Entrada número %1 del historial").arg(i);
        fields.copiedAt = newest.addingSeconds(-i);
        fields.fingerprint = QString::number(i).rightJustified(64, QLatin1Char('0'));
        fields.pasteboardTypes = {{QStringLiteral("public.utf8-plain-text")}};
        fields.byteCount = 40;
        items.append(ClipboardItem::make(std::move(fields)));
    }
    return HistoryIndex::make(items, {}).encoded();
}

// The element named so among a window's, found as a screen reader finds it: through the
// elements, not the widgets.
inline QAccessibleInterface* accessibleElement(QAccessibleInterface* parent, const QString& name) {
    if (parent->text(QAccessible::Name) == name) {
        return parent;
    }
    for (int index = 0; index < parent->childCount(); ++index) {
        if (QAccessibleInterface* child = parent->child(index)) {
            if (QAccessibleInterface* found = accessibleElement(child, name)) {
                return found;
            }
        }
    }
    return nullptr;
}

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
    // Where the panel previews: the in-memory preview, unless a test gives the program's own.
    std::shared_ptr<PreviewPanel> previewPanel = preview;
    std::shared_ptr<MemoryAnnouncer> announcer = std::make_shared<MemoryAnnouncer>();
    std::unique_ptr<AppDelegate> delegate;
    int quitRequests = 0;
    QStringList unsavedAtQuit;
    int aboutBoxes = 0;
    // Each hand-back of freed memory, with what the program held at that moment.
    struct MemoryRelease {
        qsizetype historyEntries = 0;
        std::optional<FeatureState> clipboardState;
    };
    QList<MemoryRelease> memoryReleases;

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
        services.historyPanel.preview = previewPanel;
        services.historyPanel.sound = host.sound;
        services.historyPanel.workQueues = host.queues;
        services.historyPanel.calendar = HistoryCalendar{QTimeZone::utc(), Qt::Monday};
        services.hotKeys = host.hotKeys;
        services.keyboardLayout = host.layout;
        services.releaseMemory = [this] {
            ClipboardHistoryFeature* feature = delegate->clipboardFeature();
            memoryReleases.append(
                {feature ? feature->store().items().size() : 0,
                 delegate->model().featureState(ClipboardHistoryFeature::featureID)});
        };
        delegate = std::make_unique<AppDelegate>(std::move(services));
        delegate->requestQuit = [this] { ++quitRequests; };
        delegate->showUnsavedAtQuit = [this](const QStringList& titles) { unsavedAtQuit = titles; };
        delegate->showAbout = [this](const QString&, const QString&) { ++aboutBoxes; };
        delegate->applicationDidFinishLaunching(isLoginItem);
        QApplication::processEvents();
        return *delegate;
    }

    AppModel& model() { return delegate->model(); }

    // A history of `count` text entries saved by an earlier run, for the next launch to load.
    void saveHistory(int count) {
        host.files->putFile(MemoryClipboardHost::root + QStringLiteral("/index.json"),
                            historyDocument(count, host.clock->now()));
    }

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
