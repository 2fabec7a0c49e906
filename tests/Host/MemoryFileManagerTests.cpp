#include "Host/Memory/MemoryFileManager.h"

#include "Host/Memory/ManualClock.h"
#include "Host/Memory/ManualScheduler.h"
#include "Host/Memory/MemoryApplications.h"
#include "Host/Memory/MemoryPasteboard.h"
#include "Support/CaseName.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using View = MemoryFileManager::View;
using Focus = MemoryFileManager::Focus;

constexpr qint32 finderProcess = 310;

class MemoryFileManagerTest : public ::testing::Test {
protected:
    MemoryFileManagerTest() {
        finder.launch(finderProcess);
        finder.addFile(QStringLiteral("/Users/ana/Documents/a.txt"));
        finder.addFile(QStringLiteral("/Users/ana/Documents/b.txt"));
        finder.addFolder(QStringLiteral("/Users/ana/Desktop"));
        finder.bringToFront();
    }

    AccessibilityValue value(const AccessibilityElement& element, const char* name) {
        const auto reading = finder.attribute(element, QString::fromLatin1(name));
        EXPECT_TRUE(std::holds_alternative<AccessibilityValue>(reading)) << name;
        return std::holds_alternative<AccessibilityValue>(reading)
                   ? std::get<AccessibilityValue>(reading)
                   : AccessibilityValue::boolean(false);
    }
    AccessibilityElement element(const AccessibilityElement& of, const char* name) {
        return value(of, name).toElement().value_or(AccessibilityElement{});
    }
    QString text(const AccessibilityElement& of, const char* name) {
        return value(of, name).toString().value_or(QString());
    }
    QList<AccessibilityElement> elements(const AccessibilityElement& of, const char* name) {
        return value(of, name).toElements().value_or(QList<AccessibilityElement>());
    }
    // The URL an element carries, or the one its descendants carry.
    QUrl urlBelow(const AccessibilityElement& of) {
        const auto reading = finder.attribute(of, QStringLiteral("AXURL"));
        if (const auto* url = std::get_if<AccessibilityValue>(&reading)) {
            return url->toURL().value_or(QUrl());
        }
        for (const AccessibilityElement& child : elements(of, "AXChildren")) {
            if (const QUrl url = urlBelow(child); url.isValid()) {
                return url;
            }
        }
        return {};
    }
    AccessibilityElement menuItem(const char* identifier) {
        return finder.menuItemElement(QString::fromLatin1(identifier));
    }

    ManualClock clock;
    ManualScheduler scheduler{clock};
    MemoryApplications applications;
    MemoryPasteboard pasteboard;
    MemoryFileManager finder{applications, pasteboard, clock, scheduler,
                             MemoryFileManager::MenuTitles{
                                 QStringLiteral("Copy"), QStringLiteral("Copy \u201c^1\u201d"),
                                 QStringLiteral("Copy ^0 Items"), QStringLiteral("Move Item Here"),
                                 QStringLiteral("Move ^0 Items Here")}};
};

struct ViewCase {
    const char* name;
    View view;
    const char* role;
    const char* identifier;
    const char* selectionAttribute;
};

class MemoryFileManagerViewTest : public MemoryFileManagerTest,
                                  public ::testing::WithParamInterface<ViewCase> {};

// Each view shows its own role and identifier, lists what is selected under its own
// attribute, and leads from a selected element to the file's URL, directly or further down.
TEST_P(MemoryFileManagerViewTest, ShowsTheFocusedWindowAndItsSelection) {
    const ViewCase& c = GetParam();
    finder.openWindow(QStringLiteral("/Users/ana/Documents"), c.view);
    finder.select({QStringLiteral("b.txt")});

    const AccessibilityElement app = finder.application(finderProcess);
    const AccessibilityElement window = element(app, "AXFocusedWindow");
    EXPECT_EQ(text(window, "AXRole"), u"AXWindow");
    EXPECT_EQ(text(window, "AXSubrole"), u"AXStandardWindow");
    EXPECT_EQ(text(window, "AXIdentifier"), u"FinderWindow");
    EXPECT_EQ(value(window, "AXMinimized").toBoolean(), false);

    const AccessibilityElement focus = element(app, "AXFocusedUIElement");
    EXPECT_EQ(focus, finder.fileViewElement());
    EXPECT_EQ(element(focus, "AXTopLevelUIElement"), window);
    EXPECT_EQ(text(focus, "AXRole"), QString::fromLatin1(c.role));
    const auto identifier = finder.attribute(focus, QStringLiteral("AXIdentifier"));
    if (c.identifier != nullptr) {
        EXPECT_EQ(std::get<AccessibilityValue>(identifier).toString(),
                  QString::fromLatin1(c.identifier));
    } else {
        EXPECT_TRUE(std::holds_alternative<AccessibilityError>(identifier));
    }
    const auto selected = elements(focus, c.selectionAttribute);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front(), finder.entryElement(QStringLiteral("b.txt")));
    EXPECT_EQ(urlBelow(selected.front()),
              QUrl::fromLocalFile(QStringLiteral("/Users/ana/Documents/b.txt")));

    // The path bar names the shown folder and every folder above it.
    QList<QUrl> path;
    for (const AccessibilityElement& crumb : elements(finder.pathBarElement(), "AXChildren")) {
        EXPECT_EQ(text(crumb, "AXRole"), u"AXStaticText");
        path.append(value(crumb, "AXURL").toURL().value_or(QUrl()));
    }
    EXPECT_EQ(path,
              (QList<QUrl>{QUrl(QStringLiteral("file:///")), QUrl(QStringLiteral("file:///Users/")),
                           QUrl(QStringLiteral("file:///Users/ana/")),
                           QUrl(QStringLiteral("file:///Users/ana/Documents/"))}));
}

INSTANTIATE_TEST_SUITE_P(
    Views, MemoryFileManagerViewTest,
    ::testing::Values(ViewCase{"Icon", View::icon, "AXList", "IconView", "AXSelectedChildren"},
                      ViewCase{"List", View::list, "AXOutline", "ListView", "AXSelectedRows"},
                      ViewCase{"Column", View::column, "AXList", nullptr, "AXSelectedChildren"},
                      ViewCase{"Gallery", View::gallery, "AXList", "GalleryView",
                               "AXSelectedChildren"}),
    test::CaseName());

TEST_F(MemoryFileManagerTest, CopyFillsThePasteboardOnceAndMoveMovesTheFiles) {
    finder.openWindow(QStringLiteral("/Users/ana/Documents"));
    const AccessibilityElement copy = menuItem("_NS:8");
    EXPECT_EQ(text(copy, "AXTitle"), u"Copy");
    EXPECT_EQ(value(copy, "AXEnabled").toBoolean(), false);
    EXPECT_EQ(finder.performAction(copy, QStringLiteral("AXPress")),
              AccessibilityError::cannotComplete);

    finder.select({QStringLiteral("a.txt")});
    EXPECT_EQ(text(copy, "AXTitle"), u"Copy \u201ca.txt\u201d");
    finder.select({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    EXPECT_EQ(text(copy, "AXTitle"), u"Copy 2 Items");

    const qint64 before = pasteboard.changeCount();
    EXPECT_EQ(finder.performAction(copy, QStringLiteral("AXPress")), std::nullopt);
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
    ASSERT_EQ(pasteboard.contents().size(), 2u);
    EXPECT_EQ(pasteboard.contents()[0][0].type, u"public.file-url");
    EXPECT_EQ(pasteboard.contents()[0][0].data, "file:///Users/ana/Documents/a.txt");

    finder.goTo(QStringLiteral("/Users/ana/Desktop"));
    const AccessibilityElement move = menuItem("_NS:38");
    EXPECT_EQ(text(move, "AXTitle"), u"Move 2 Items Here");
    EXPECT_EQ(finder.performAction(move, QStringLiteral("AXPress")), std::nullopt);
    EXPECT_EQ(finder.contents(QStringLiteral("/Users/ana/Desktop")),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    EXPECT_TRUE(finder.contents(QStringLiteral("/Users/ana/Documents")).isEmpty());
    EXPECT_EQ(finder.selection(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    EXPECT_EQ(finder.pressed(), (QStringList{QStringLiteral("_NS:8"), QStringLiteral("_NS:38")}));
}

TEST_F(MemoryFileManagerTest, ASlowCopyWritesWhenItsTimeComes) {
    finder.openWindow(QStringLiteral("/Users/ana/Documents"));
    finder.select({QStringLiteral("a.txt")});
    finder.setCopyDelay(0.2);
    const qint64 before = pasteboard.changeCount();
    finder.performAction(menuItem("_NS:8"), QStringLiteral("AXPress"));
    EXPECT_EQ(pasteboard.changeCount(), before);
    clock.sleep(0.15);
    EXPECT_EQ(pasteboard.changeCount(), before);
    clock.sleep(0.1);
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
}

TEST_F(MemoryFileManagerTest, CallsTakeTheirTimeAndGiveUpAtTheMessagingTimeOut) {
    finder.openWindow(QStringLiteral("/Users/ana/Documents"));
    const AccessibilityElement app = finder.application(finderProcess);
    finder.setLatency(0.02);
    const double start = clock.uptime();
    EXPECT_EQ(text(app, "AXTitle"), u"Finder");
    EXPECT_NEAR(clock.uptime() - start, 0.02, 1e-9);

    EXPECT_EQ(finder.setMessagingTimeout(app, 0.01F), std::nullopt);
    EXPECT_EQ(std::get<AccessibilityError>(finder.attribute(app, QStringLiteral("AXTitle"))),
              AccessibilityError::cannotComplete);
    EXPECT_NEAR(clock.uptime() - start, 0.03, 1e-6);
    // Another element keeps the default time-out.
    EXPECT_EQ(text(finder.fileViewElement(), "AXRole"), u"AXList");

    finder.setRefusingTimeouts(true);
    EXPECT_EQ(finder.setMessagingTimeout(app, 0.5F), AccessibilityError::failure);
}

TEST_F(MemoryFileManagerTest, ElementsOfAnEarlierLifetimeNameNothing) {
    finder.openWindow(QStringLiteral("/Users/ana/Documents"));
    const AccessibilityElement view = finder.fileViewElement();
    finder.quit();
    EXPECT_TRUE(applications.isTerminated(finderProcess));
    EXPECT_EQ(std::get<AccessibilityError>(finder.attribute(view, QStringLiteral("AXRole"))),
              AccessibilityError::invalidElement);

    finder.launch(finderProcess);
    EXPECT_EQ(std::get<AccessibilityError>(finder.attribute(view, QStringLiteral("AXRole"))),
              AccessibilityError::invalidElement);
    EXPECT_NE(finder.fileViewElement(), view);
    EXPECT_EQ(text(finder.fileViewElement(), "AXRole"), u"AXList");
}

TEST_F(MemoryFileManagerTest, NotificationsComeLaterOnTheMainThreadWhileObserved) {
    finder.openWindow(QStringLiteral("/Users/ana/Documents"));
    QStringList seen;
    auto observer = finder.observe(finderProcess,
                                   [&](const AccessibilityElement&, const QString& notification) {
                                       seen.append(notification);
                                   });
    ASSERT_TRUE(observer);
    const AccessibilityElement app = finder.application(finderProcess);
    EXPECT_EQ(observer->add(app, QStringLiteral("AXSelectedChildrenChanged")), std::nullopt);
    EXPECT_EQ(observer->add(app, QStringLiteral("AXTitleChanged")), std::nullopt);

    finder.select({QStringLiteral("a.txt")});
    finder.focus(Focus::searchField);
    EXPECT_TRUE(seen.isEmpty());
    scheduler.runPending();
    EXPECT_EQ(seen, QStringList{QStringLiteral("AXSelectedChildrenChanged")});

    finder.goTo(QStringLiteral("/Users/ana/Desktop"));
    observer.reset();
    scheduler.runPending();
    EXPECT_EQ(seen.size(), 1);

    finder.setRefusingObservers(true);
    EXPECT_FALSE(finder.observe(finderProcess, [](const auto&, const auto&) {}));
    finder.setRefusingObservers(false);
    EXPECT_FALSE(finder.observe(finderProcess + 1, [](const auto&, const auto&) {}));
}

TEST_F(MemoryFileManagerTest, ReactsToKeysAsTheUserWouldSeeIt) {
    finder.openWindow(QStringLiteral("/Users/ana/Documents"), View::list);
    const auto key = [](std::int64_t code, std::uint64_t flags) {
        InputEvent event;
        event.type = InputEventType::keyDown;
        event.keyCode = code;
        event.flags = flags;
        event.targetProcessID = finderProcess;
        return event;
    };
    finder.select({QStringLiteral("a.txt")});
    finder.receive(key(8, InputEventFlags::command));
    finder.goTo(QStringLiteral("/Users/ana/Desktop"));
    finder.receive(key(9, InputEventFlags::command));
    // A paste copies: the original stays where it was.
    EXPECT_TRUE(finder.exists(QStringLiteral("/Users/ana/Documents/a.txt")));
    EXPECT_TRUE(finder.exists(QStringLiteral("/Users/ana/Desktop/a.txt")));

    finder.select({QStringLiteral("a.txt")});
    finder.receive(key(36, 0));
    EXPECT_EQ(finder.focusedPart(), Focus::nameField);
    const AccessibilityElement app = finder.application(finderProcess);
    EXPECT_EQ(text(element(app, "AXFocusedUIElement"), "AXRole"), u"AXTextField");
    finder.receive(key(53, 0));
    EXPECT_EQ(finder.focusedPart(), Focus::fileView);

    finder.receive(key(125, InputEventFlags::command | InputEventFlags::numericPad));
    EXPECT_EQ(finder.opened(), QStringList{QStringLiteral("/Users/ana/Desktop/a.txt")});

    finder.receive(key(51, InputEventFlags::command));
    EXPECT_FALSE(finder.exists(QStringLiteral("/Users/ana/Desktop/a.txt")));
    EXPECT_EQ(finder.contents(finder.trash()), QStringList{QStringLiteral("a.txt")});
    EXPECT_TRUE(finder.selection().isEmpty());
}

} // namespace
} // namespace vellomira
