#pragma once

#include "Features/FinderCut/FinderCommandNames.h"
#include "Features/FinderCut/StringsPropertyList.h"
#include "Host/Linux/FileBundleResources.h"
#include "Host/Memory/ManualClock.h"
#include "Host/Memory/ManualScheduler.h"
#include "Host/Memory/ManualWorkQueue.h"
#include "Host/Memory/MemoryApplications.h"
#include "Host/Memory/MemoryEventTaps.h"
#include "Host/Memory/MemoryFileManager.h"
#include "Host/Memory/MemoryInputEventPoster.h"
#include "Host/Memory/MemoryPasteboard.h"
#include "Host/Memory/MemorySystemEnvironment.h"
#include "Platform/FinderCut/FinderHosts.h"
#include "Support/Fixtures.h"

#include <gtest/gtest.h>
#include <memory>

namespace vellomira::test {

// A desk with the file manager in memory, on virtual time: its files, windows and menus (with
// titles from the fixture bundle), the pasteboard, the applications, the event taps that keys
// and clicks pass through, and a person who types, clicks and waits.
struct FinderDesk {
    static constexpr qint32 finderProcess = 310;
    static constexpr qint32 editorProcess = 420;
    static inline const QString documents = QStringLiteral("/Users/ana/Documents");
    static inline const QString desktop = QStringLiteral("/Users/ana/Desktop");

    // Key codes.
    static constexpr std::int64_t keyX = 7;
    static constexpr std::int64_t keyC = 8;
    static constexpr std::int64_t keyV = 9;
    static constexpr std::int64_t keyReturn = 36;
    static constexpr std::int64_t keyTab = 48;
    static constexpr std::int64_t keyEscape = 53;
    static constexpr std::int64_t keypadEnter = 76;
    static constexpr std::int64_t keyForwardDelete = 117;
    static constexpr std::int64_t keyF2 = 120;
    static constexpr std::int64_t keyDownArrow = 125;
    static constexpr std::uint64_t command = InputEventFlags::command;

    static QString bundlePath() { return fixturePath(QStringLiteral("FinderCut/Finder.app")); }

    // The file manager's Edit menu titles in one of the fixture bundle's languages.
    static MemoryFileManager::MenuTitles titles(const QString& localization) {
        const FileBundleResources bundles;
        const auto bytes = bundles.localizedResource(bundlePath(), localization,
                                                     QStringLiteral("LocalizableMerged"),
                                                     QStringLiteral("strings"));
        EXPECT_TRUE(bytes) << localization.toStdString();
        const QStringList keys = {QStringLiteral("ME2"), QStringLiteral("N47_V2"),
                                  QStringLiteral("N47_V3"), QStringLiteral("N66_V1"),
                                  QStringLiteral("N66_V2")};
        const auto strings = StringsPropertyList::parse(bytes.value_or(QByteArray()), keys);
        EXPECT_TRUE(strings);
        const auto title = [&](const QString& key) {
            if (!strings || !strings->contains(key)) {
                return QString();
            }
            return strings->at(key);
        };
        return {title(keys[0]), title(keys[1]), title(keys[2]), title(keys[3]), title(keys[4])};
    }

    static FinderCommandNames installedNames() {
        return FinderCommandNames::installed(FileBundleResources(), bundlePath());
    }

    explicit FinderDesk(const QString& localization = QStringLiteral("en"))
        : finder(std::make_shared<MemoryFileManager>(*applications, *pasteboard, *clock, *scheduler,
                                                     titles(localization))) {
        system->trusted = true;
        finder->launch(finderProcess);
        finder->addFile(documents + QStringLiteral("/a.txt"));
        finder->addFile(documents + QStringLiteral("/b.txt"));
        finder->addFile(documents + QStringLiteral("/c.txt"));
        finder->addFolder(desktop);
        finder->openWindow(documents);
        Applications::Application editor;
        editor.identifier = QStringLiteral("org.gnome.TextEditor");
        editor.processID = editorProcess;
        applications->launch(editor);
        finder->bringToFront();
    }

    FinderHosts hosts() const {
        FinderHosts hosts;
        hosts.accessibility = finder;
        hosts.applications = applications;
        hosts.eventTaps = taps;
        hosts.keyPoster = poster;
        hosts.pasteboard = pasteboard;
        hosts.bundles = std::make_shared<FileBundleResources>();
        hosts.finderBundlePath = bundlePath();
        hosts.system = system;
        hosts.clock = clock;
        hosts.scheduler = scheduler;
        hosts.workQueues = queues;
        return hosts;
    }

    // The person ---------------------------------------------------------------------------

    InputEvent keyEvent(InputEventType type, std::int64_t code, std::uint64_t flags,
                        bool autorepeat = false) const {
        InputEvent event;
        event.type = type;
        event.keyCode = code;
        event.flags = flags;
        event.autorepeat = autorepeat ? 1 : 0;
        event.timestamp = clock->uptime();
        const auto front = applications->frontmost();
        event.targetProcessID = front ? front->processID : 0;
        return event;
    }

    // Sends an event through the taps; what passes reaches the application in front.
    bool send(const InputEvent& event) {
        const bool delivered = taps->send(event);
        if (delivered && event.targetProcessID == finderProcess) {
            finder->receive(event);
        }
        return delivered;
    }

    bool keyDown(std::int64_t code, std::uint64_t flags = 0, bool autorepeat = false) {
        return send(keyEvent(InputEventType::keyDown, code, flags, autorepeat));
    }
    bool keyUp(std::int64_t code, std::uint64_t flags = 0) {
        return send(keyEvent(InputEventType::keyUp, code, flags));
    }
    // A whole key press; whether its key-down reached the application.
    bool press(std::int64_t code, std::uint64_t flags = 0) {
        const bool delivered = keyDown(code, flags);
        keyUp(code, flags);
        return delivered;
    }
    bool click(InputEventType type = InputEventType::leftMouseDown) {
        InputEvent event;
        event.type = type;
        event.timestamp = clock->uptime();
        return taps->send(event);
    }

    // Selects in the front window and lets the program see it.
    void select(const QStringList& names) {
        finder->select(names);
        settle();
    }

    // Runs what is due on the main thread and on the queues, and delivers the keys the program
    // posted (through the taps, as posted events pass them), until nothing is left.
    void settle() {
        for (int round = 0; round < 10000; ++round) {
            int ran = scheduler->runPending();
            ran += queues->drainAll();
            while (postedDelivered < poster->posted().size()) {
                send(poster->posted()[postedDelivered++]);
                ++ran;
            }
            if (ran == 0) {
                return;
            }
        }
        ADD_FAILURE() << "the desk never settles";
    }

    // Lets time pass, settling at every timer on the way.
    void wait(double seconds) {
        const double until = clock->uptime() + seconds;
        settle();
        for (;;) {
            const double next = scheduler->secondsUntilNextTimer();
            if (next < 0.0 || clock->uptime() + next > until) {
                break;
            }
            scheduler->advance(next);
            settle();
        }
        scheduler->advance(std::max(0.0, until - clock->uptime()));
        settle();
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(*clock);
    std::shared_ptr<ManualWorkQueueFactory> queues = std::make_shared<ManualWorkQueueFactory>();
    std::shared_ptr<MemoryApplications> applications = std::make_shared<MemoryApplications>();
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    std::shared_ptr<MemoryEventTaps> taps = std::make_shared<MemoryEventTaps>();
    std::shared_ptr<MemoryInputEventPoster> poster = std::make_shared<MemoryInputEventPoster>();
    std::shared_ptr<MemorySystemEnvironment> system = std::make_shared<MemorySystemEnvironment>();
    std::shared_ptr<MemoryFileManager> finder;
    qsizetype postedDelivered = 0;
};

} // namespace vellomira::test
