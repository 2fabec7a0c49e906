#include "Host/Memory/MemoryApplications.h"
#include "Host/Memory/MemoryEventTaps.h"
#include "Host/Memory/MemoryFileSystem.h"
#include "Host/Memory/MemoryPasteboard.h"
#include "Host/Memory/MemorySessionEvents.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

TEST(MemoryFileSystemTest, FailsOnDemandLikeADisk) {
    MemoryFileSystem files;
    ASSERT_TRUE(files.makePrivateDirectory(QStringLiteral("/root/items")));
    ASSERT_TRUE(files.writeAtomically(QStringLiteral("/root/index.json"), "kept"));

    files.setFull(true);
    QString error;
    EXPECT_FALSE(files.writeAtomically(QStringLiteral("/root/index.json"), "lost", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("space")));
    EXPECT_FALSE(files.makePrivateDirectory(QStringLiteral("/root/thumbs")));
    EXPECT_EQ(files.read(QStringLiteral("/root/index.json")), QByteArray("kept"));
    files.stopFailing();

    files.failUnder(QStringLiteral("/root/items"));
    EXPECT_FALSE(files.list(QStringLiteral("/root/items")));
    EXPECT_FALSE(files.remove(QStringLiteral("/root/items")));
    EXPECT_TRUE(files.list(QStringLiteral("/root")));
}
TEST(MemoryFileSystemTest, APowerCutCutsShortOnlyWhatWasNotSynced) {
    MemoryFileSystem files;
    ASSERT_TRUE(files.makePrivateDirectory(QStringLiteral("/root/items")));
    ASSERT_TRUE(files.writeUnsynced(QStringLiteral("/root/items/0.bin"), "synced"));
    ASSERT_TRUE(files.writeUnsynced(QStringLiteral("/root/items/1.bin"), "unsynced"));
    ASSERT_TRUE(files.syncWrites({QStringLiteral("/root/items/0.bin")}));
    // Flushing one file does not flush the others.
    ASSERT_TRUE(files.writeAtomically(QStringLiteral("/root/index.json"), "index"));

    files.loseUnsyncedWrites();
    EXPECT_EQ(files.read(QStringLiteral("/root/items/0.bin")), QByteArray("synced"));
    EXPECT_EQ(files.read(QStringLiteral("/root/items/1.bin")), QByteArray("unsy"));
    EXPECT_EQ(files.read(QStringLiteral("/root/index.json")), QByteArray("index"));
    EXPECT_EQ(files.syncCount(), 1);

    files.failUnder(QStringLiteral("/root"));
    EXPECT_FALSE(files.syncWrites({QStringLiteral("/root/items/0.bin")}));
}

TEST(MemoryPasteboardTest, ReadsBelongToOneChangeAndTheContentsCanVanish) {
    using Outcome = Pasteboard::Read::Outcome;
    const QString text = QStringLiteral("public.utf8-plain-text");
    const QString html = QStringLiteral("public.html");
    MemoryPasteboard pasteboard;
    pasteboard.copy({{{text, "a"}, {html, "<a>"}}, {{text, "b"}}});
    const qint64 count = pasteboard.changeCount();
    EXPECT_EQ(pasteboard.types(count), QStringList({text, html}));
    EXPECT_EQ(pasteboard.itemTypes(count, 0), (std::vector<QStringList>{{text, html}, {text}}));

    // Over its limit, a read costs nothing where sizes are told, and the limit where not.
    EXPECT_EQ(pasteboard.data(count, 0, html, 2).outcome, Outcome::tooLarge);
    EXPECT_EQ(pasteboard.transferredBytes(), 0);
    pasteboard.setKnowsSizes(false);
    EXPECT_EQ(pasteboard.data(count, 0, html, 2).outcome, Outcome::tooLarge);
    EXPECT_EQ(pasteboard.transferredBytes(), 2);
    pasteboard.stallReadsOf({html});
    EXPECT_EQ(pasteboard.data(count, 0, html, 10).outcome, Outcome::failed);
    pasteboard.stallReadsOf({});

    // Another program copies in the middle of the reads: the rest of them give nothing.
    pasteboard.vanishAfterReads(1);
    EXPECT_EQ(pasteboard.data(count, 0, text, 10).bytes, QByteArray("a"));
    EXPECT_EQ(pasteboard.data(count, 0, html, 10).outcome, Outcome::none);
    EXPECT_NE(pasteboard.changeCount(), count);
    EXPECT_TRUE(pasteboard.itemTypes(count, 0).empty());
    EXPECT_TRUE(pasteboard.types(count).isEmpty());

    pasteboard.copyWithUnavailable({{{QStringLiteral("public.png"), "png"}}},
                                   {QStringLiteral("public.png")});
    EXPECT_EQ(
        pasteboard.data(pasteboard.changeCount(), 0, QStringLiteral("public.png"), 10).outcome,
        Outcome::none);
}

TEST(MemoryPasteboardTest, WritesMoveTheCountUnlessRefused) {
    MemoryPasteboard pasteboard;
    pasteboard.clearContents();
    const qint64 cleared = pasteboard.changeCount();
    EXPECT_TRUE(pasteboard.writeItems({{{QStringLiteral("public.utf8-plain-text"), "x"}}}));
    EXPECT_GT(pasteboard.changeCount(), cleared);
    EXPECT_EQ(pasteboard.contents().size(), 1u);

    pasteboard.setRefusingWrites(true);
    pasteboard.clearContents();
    const qint64 before = pasteboard.changeCount();
    EXPECT_FALSE(pasteboard.writeItems({{{QStringLiteral("public.utf8-plain-text"), "y"}}}));
    EXPECT_EQ(pasteboard.changeCount(), before);
    EXPECT_TRUE(pasteboard.contents().empty());
}

TEST(MemoryPasteboardTest, APreparedWriteChangesNothingUntilItIsWritten) {
    MemoryPasteboard pasteboard;
    const std::vector<Pasteboard::Item> items = {
        {{QStringLiteral("public.file-url"), "file:///tmp/a"}},
        {{QStringLiteral("public.file-url"), "file:///tmp/b"}}};
    const qint64 before = pasteboard.changeCount();
    const auto prepared = pasteboard.prepare(items);
    EXPECT_EQ(pasteboard.prepareCount(), 1);
    EXPECT_EQ(pasteboard.changeCount(), before);
    EXPECT_EQ(pasteboard.writeCount(), 0);
    EXPECT_TRUE(pasteboard.contents().empty());

    pasteboard.clearContents();
    EXPECT_TRUE(pasteboard.writePrepared(prepared));
    EXPECT_EQ(pasteboard.contents(), items);
    EXPECT_FALSE(pasteboard.writePrepared(nullptr));
    EXPECT_EQ(pasteboard.contents(), items);
}

TEST(MemoryEventTapsTest, ActiveTapsDecideBeforeListenersAndOnlyForTheirMask) {
    MemoryEventTaps taps;
    QList<QString> seen;
    const auto rightDown = EventTaps::maskOf({InputEventType::rightMouseDown});
    auto listener = taps.create(EventTaps::Option::listenOnly, rightDown, [&](const InputEvent&) {
        seen.append(QStringLiteral("listener"));
        return false; // ignored: a listener cannot swallow
    });
    bool swallow = true;
    auto active = taps.create(EventTaps::Option::active, rightDown, [&](const InputEvent&) {
        seen.append(QStringLiteral("active"));
        return !swallow;
    });
    InputEvent press;
    press.type = InputEventType::rightMouseDown;
    EXPECT_TRUE(taps.send(press)) << "taps start disabled";
    EXPECT_TRUE(seen.isEmpty());

    listener->setEnabled(true);
    active->setEnabled(true);
    EXPECT_FALSE(taps.send(press));
    EXPECT_EQ(seen, QList<QString>{QStringLiteral("active")});

    swallow = false;
    seen.clear();
    EXPECT_TRUE(taps.send(press));
    EXPECT_EQ(seen, (QList<QString>{QStringLiteral("active"), QStringLiteral("listener")}));

    seen.clear();
    InputEvent key;
    key.type = InputEventType::keyDown;
    EXPECT_TRUE(taps.send(key));
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(taps.delivered().size(), 3);
}

TEST(MemoryEventTapsTest, TheSystemDisablesTapsAndTellsThemOnceEvenWhenOneRemovesItself) {
    MemoryEventTaps taps;
    std::unique_ptr<EventTaps::Tap> tap;
    QList<InputEventType> notices;
    tap = taps.create(EventTaps::Option::active, EventTaps::maskOf({InputEventType::keyDown}),
                      [&](const InputEvent& event) {
                          notices.append(event.type);
                          tap.reset();
                          return true;
                      });
    tap->setEnabled(true);
    taps.disableAll(EventTaps::Option::active, InputEventType::tapDisabledByTimeout);
    EXPECT_EQ(notices, QList<InputEventType>{InputEventType::tapDisabledByTimeout});
    EXPECT_EQ(taps.count(EventTaps::Option::active), 0);

    taps.refuseAfter(1);
    EXPECT_NE(taps.create(EventTaps::Option::listenOnly, 0, {}), nullptr);
    EXPECT_EQ(taps.create(EventTaps::Option::listenOnly, 0, {}), nullptr);
}

TEST(MemoryEventTapsTest, AHeldPressFreezesThePointerUntilItIsReplayedOrDropped) {
    MemoryEventTaps taps;
    taps.setHoldingPresses(true);
    const auto right =
        EventTaps::maskOf({InputEventType::rightMouseDown, InputEventType::rightMouseDragged,
                           InputEventType::rightMouseUp});
    std::unique_ptr<EventTaps::Tap> active;
    QList<InputEventType> decided;
    QList<InputEventType> listened;
    active = taps.create(EventTaps::Option::active, right, [&](const InputEvent& event) {
        decided.append(event.type);
        if (event.type == InputEventType::rightMouseDown) {
            active->holdPress();
        }
        return false;
    });
    auto listener = taps.create(EventTaps::Option::listenOnly,
                                EventTaps::maskOf({InputEventType::rightMouseDragged}),
                                [&](const InputEvent& event) {
                                    listened.append(event.type);
                                    return true;
                                });
    active->setEnabled(true);
    listener->setEnabled(true);
    const auto event = [](InputEventType type, double x) {
        InputEvent made;
        made.type = type;
        made.location = {x, 5};
        return made;
    };

    // Replayed: the press and what waited behind it reach the window, unseen by the tap.
    EXPECT_FALSE(taps.send(event(InputEventType::rightMouseDown, 1)));
    EXPECT_TRUE(active->isHolding());
    EXPECT_FALSE(taps.send(event(InputEventType::rightMouseDragged, 2)));
    EXPECT_EQ(taps.pointerLocation(), (InputLocation{2, 5}));
    EXPECT_EQ(listened, QList<InputEventType>{InputEventType::rightMouseDragged});
    EXPECT_TRUE(taps.delivered().isEmpty());
    EXPECT_TRUE(active->replayHeld());
    EXPECT_FALSE(active->replayHeld());
    EXPECT_EQ(taps.delivered().size(), 2);
    EXPECT_EQ(decided, QList<InputEventType>{InputEventType::rightMouseDown});

    // Dropped: what waited comes through the tap, which swallows it.
    taps.clearDelivered();
    taps.send(event(InputEventType::rightMouseDown, 1));
    taps.send(event(InputEventType::rightMouseUp, 1));
    active->dropHeld();
    EXPECT_FALSE(active->isHolding());
    EXPECT_TRUE(taps.delivered().isEmpty());
    EXPECT_EQ(decided.back(), InputEventType::rightMouseUp);

    // A tap that goes away lets go of its press rather than lose it.
    taps.send(event(InputEventType::rightMouseDown, 1));
    active.reset();
    EXPECT_EQ(taps.delivered().size(), 1);
    EXPECT_FALSE(taps.isHolding());
}

TEST(MemoryApplicationsTest, ObservationsHearActivationsAndQuitsUntilTheyAreDropped) {
    MemoryApplications applications;
    applications.launch({QStringLiteral("org.gnome.Nautilus"), QStringLiteral("Archivos"), 10});
    applications.launch({QStringLiteral("firefox"), QStringLiteral("Firefox"), 20});
    QList<qint32> activated;
    QList<qint32> quit;
    std::unique_ptr<Applications::Observation> second;
    auto first = applications.observe(
        [&](const std::optional<Applications::Application>& application) {
            activated.append(application ? application->processID : 0);
            second.reset(); // an observer may stop another in the middle of a notice
        },
        [&](const Applications::Application& application) { quit.append(application.processID); });
    second = applications.observe(
        [&](const std::optional<Applications::Application>&) { activated.append(-1); }, {});

    applications.bringToFront(20);
    applications.bringToFront(99); // not running: nothing comes to the front
    applications.quit(10);
    applications.quit(10);
    EXPECT_EQ(activated, QList<qint32>{20});
    EXPECT_EQ(quit, QList<qint32>{10});
    EXPECT_EQ(applications.observationCount(), 1);

    first.reset();
    applications.bringToFront(20);
    EXPECT_EQ(activated.size(), 1);
}

TEST(MemorySessionEventsTest, AddedObserversHearBesideTheMainOneUntilTheyEnd) {
    MemorySessionEvents events;
    QStringList main, added;
    events.observe({SessionNotification::willSleep, SessionNotification::didWake},
                   [&](const QString& name) { main.append(name); });
    auto observation = events.addObserver({SessionNotification::didWake},
                                          [&](const QString& name) { added.append(name); });

    events.post(SessionNotification::willSleep);
    events.post(SessionNotification::didWake);
    observation.reset();
    events.post(SessionNotification::didWake);

    EXPECT_EQ(main, (QStringList{SessionNotification::willSleep, SessionNotification::didWake,
                                 SessionNotification::didWake}));
    EXPECT_EQ(added, QStringList{SessionNotification::didWake});
}

} // namespace
} // namespace vellomira
