#include "Platform/FinderCut/FinderAXAdapter.h"

#include "Platform/FinderCut/FinderDesk.h"
#include "Support/CaseName.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

using test::FinderDesk;
using View = MemoryFileManager::View;

QUrl file(const QString& path) {
    return QUrl::fromLocalFile(path);
}

QUrl document(const char* name) {
    return file(FinderDesk::documents + QLatin1Char('/') + QString::fromLatin1(name));
}

const QList<QUrl> documentsPlace = {QUrl(QStringLiteral("file:///")),
                                    QUrl(QStringLiteral("file:///Users/")),
                                    QUrl(QStringLiteral("file:///Users/ana/")),
                                    QUrl(QStringLiteral("file:///Users/ana/Documents/"))};

class FinderAXAdapterTest : public ::testing::Test {
protected:
    AccessibilityElement entry(const char* name) {
        return desk.finder->entryElement(QString::fromLatin1(name));
    }
    std::shared_ptr<const FinderAXSnapshot> inspect() {
        return adapter.inspect(FinderDesk::finderProcess);
    }
    std::shared_ptr<const FinderAXSnapshot> selectAndInspect(const QStringList& names) {
        desk.finder->select(names);
        return inspect();
    }
    static bool allowed() { return true; }

    FinderDesk desk;
    FinderAXAdapter adapter{FinderDesk::installedNames(), desk.hosts()};
};

struct ViewCase {
    const char* name;
    View view;
    FinderFileView expected;
};

class FinderAXAdapterViewTest : public FinderAXAdapterTest,
                                public ::testing::WithParamInterface<ViewCase> {};

// In every view the selection resolves to its files, in the order of the selection, and the
// place to the window's path bar.
TEST_P(FinderAXAdapterViewTest, ReadsTheSelectionAndThePlaceInEveryView) {
    desk.finder->setView(GetParam().view);
    desk.finder->select({QStringLiteral("c.txt"), QStringLiteral("a.txt")});

    const auto view = adapter.focusedFileView(FinderDesk::finderProcess);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->view, GetParam().expected);
    EXPECT_EQ(view->selection, (QList<AccessibilityElement>{entry("c.txt"), entry("a.txt")}));
    EXPECT_EQ(view->focus, desk.finder->fileViewElement());

    const auto snapshot = inspect();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->files(), (QList<QUrl>{document("c.txt"), document("a.txt")}));
    EXPECT_EQ(snapshot->pathIdentity(), documentsPlace);
    EXPECT_EQ(snapshot->focus(), view->focus);
    EXPECT_EQ(snapshot->window(), view->window);
    EXPECT_DOUBLE_EQ(snapshot->capturedAt(), desk.clock->uptime());
}

INSTANTIATE_TEST_SUITE_P(Views, FinderAXAdapterViewTest,
                         ::testing::Values(ViewCase{"Icon", View::icon, FinderFileView::icon},
                                           ViewCase{"List", View::list, FinderFileView::list},
                                           ViewCase{"Column", View::column, FinderFileView::column},
                                           ViewCase{"Gallery", View::gallery,
                                                    FinderFileView::gallery}),
                         test::CaseName());

struct WindowFault {
    const char* name;
    const char* attribute;
    AccessibilityTree::Reading reading;
};

class FinderAXAdapterWindowTest : public FinderAXAdapterTest,
                                  public ::testing::WithParamInterface<WindowFault> {};

// Only the file manager's own standard, unminimized window, whose view has the focus, is read.
TEST_P(FinderAXAdapterWindowTest, ReadsNothingOfAnyOtherWindow) {
    desk.finder->select({QStringLiteral("a.txt")});
    ASSERT_TRUE(inspect());
    const auto window = *adapter.focusedFileView(FinderDesk::finderProcess);
    const WindowFault& fault = GetParam();
    desk.finder->override(std::string(fault.name) == "FocusInAnotherWindow" ? window.focus
                                                                            : window.window,
                          QString::fromLatin1(fault.attribute), fault.reading);
    EXPECT_FALSE(adapter.focusedFileView(FinderDesk::finderProcess));
    EXPECT_FALSE(inspect());
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FinderAXAdapterWindowTest,
    ::testing::Values(WindowFault{"Minimized", "AXMinimized", AccessibilityValue::boolean(true)},
                      WindowFault{"MinimizedUnknown", "AXMinimized", AccessibilityError::noValue},
                      WindowFault{"NotAFileManagerWindow", "AXIdentifier",
                                  AccessibilityValue::string(QStringLiteral("PreferencesWindow"))},
                      WindowFault{"Dialog", "AXSubrole",
                                  AccessibilityValue::string(QStringLiteral("AXDialog"))},
                      WindowFault{"FocusInAnotherWindow", "AXTopLevelUIElement",
                                  AccessibilityValue::element(AccessibilityElement{
                                      FinderDesk::finderProcess, 999999})}),
    test::CaseName());

TEST_F(FinderAXAdapterTest, ReadsNothingWhenTheFileManagerIsNotInFrontOrNotTrusted) {
    desk.finder->select({QStringLiteral("a.txt")});
    desk.applications->bringToFront(FinderDesk::editorProcess);
    EXPECT_FALSE(inspect());
    desk.finder->bringToFront();
    desk.system->trusted = false;
    EXPECT_FALSE(inspect());
    EXPECT_FALSE(adapter.focusedFileView(FinderDesk::finderProcess));
    desk.system->trusted = true;
    // The search field or the sidebar has the keyboard: no file view.
    desk.finder->focus(MemoryFileManager::Focus::sidebar);
    EXPECT_FALSE(inspect());
}

TEST_F(FinderAXAdapterTest, TellsWhetherANameIsBeingEdited) {
    desk.finder->select({QStringLiteral("a.txt")});
    EXPECT_FALSE(adapter.isEditingText(FinderDesk::finderProcess));
    desk.finder->focus(MemoryFileManager::Focus::nameField);
    EXPECT_TRUE(adapter.isEditingText(FinderDesk::finderProcess));
    desk.finder->focus(MemoryFileManager::Focus::searchField);
    EXPECT_TRUE(adapter.isEditingText(FinderDesk::finderProcess));
    desk.finder->setLatency(0.03);
    EXPECT_FALSE(adapter.isEditingText(FinderDesk::finderProcess));
}

TEST(FinderFileViewTest, RecognizesAViewByItsRoleAndItsNearestAncestors) {
    const auto kind = [](const char* role, const char* identifier) {
        return FinderElementKind{QString::fromLatin1(role),
                                 identifier ? std::optional(QString::fromLatin1(identifier))
                                            : std::nullopt};
    };
    const FinderElementKind scroll = kind("AXScrollArea", nullptr);
    const FinderElementKind browser = kind("AXBrowser", "ColumnView");
    const std::optional<QString> none;
    const auto list = std::optional(QStringLiteral("AXList"));
    EXPECT_EQ(classifyFinderFileView(list, QStringLiteral("IconView"), {}), FinderFileView::icon);
    EXPECT_EQ(classifyFinderFileView(list, QStringLiteral("GalleryView"), {}),
              FinderFileView::gallery);
    EXPECT_EQ(classifyFinderFileView(QStringLiteral("AXOutline"), QStringLiteral("ListView"), {}),
              FinderFileView::list);
    EXPECT_EQ(classifyFinderFileView(list, none, {scroll, scroll, browser}),
              FinderFileView::column);
    EXPECT_EQ(classifyFinderFileView(list, none, {scroll, scroll, scroll, browser}), std::nullopt);
    EXPECT_EQ(classifyFinderFileView(QStringLiteral("AXOutline"), none, {}), std::nullopt);
    EXPECT_EQ(classifyFinderFileView(list, QStringLiteral("SidebarView"), {browser}), std::nullopt);
    EXPECT_EQ(classifyFinderFileView(none, QStringLiteral("IconView"), {}), std::nullopt);
    EXPECT_EQ(selectionAttribute(FinderFileView::list), u"AXSelectedRows");
    EXPECT_EQ(selectionAttribute(FinderFileView::column), u"AXSelectedChildren");
}

TEST(FinderFileViewTest, SelectionsAreTheSameOnlyWithTheSameElementsInOrder) {
    const AccessibilityElement a{1, 1};
    const AccessibilityElement b{1, 2};
    FinderFocusedFileView view{1, {1, 10}, {1, 11}, FinderFileView::icon, {a, b}};
    FinderFocusedFileView other = view;
    EXPECT_TRUE(view.isSameSelection(other));
    other.view = FinderFileView::list;
    EXPECT_TRUE(view.isSameSelection(other));
    other.selection = {b, a};
    EXPECT_FALSE(view.isSameSelection(other));
    other = view;
    other.focus = {1, 12};
    EXPECT_FALSE(view.isSameSelection(other));
    view.selection.clear();
    other = view;
    EXPECT_FALSE(view.isSameSelection(other));
    EXPECT_EQ(singleURL({document("a.txt"), document("a.txt")}), document("a.txt"));
    EXPECT_EQ(singleURL({document("a.txt"), document("b.txt")}), std::nullopt);
    EXPECT_EQ(singleURL({}), std::nullopt);
}

TEST_F(FinderAXAdapterTest, TakesUpTo256SelectedElements) {
    QStringList names;
    for (int i = 0; i < 257; ++i) {
        const QString name = QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'));
        desk.finder->addFile(FinderDesk::documents + QLatin1Char('/') + name);
        names.append(name);
    }
    desk.finder->select(names.mid(0, 256));
    const auto view = adapter.focusedFileView(FinderDesk::finderProcess);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->selection.size(), 256);
    ASSERT_TRUE(inspect());
    EXPECT_EQ(inspect()->files().size(), 256);

    desk.finder->select(names);
    EXPECT_FALSE(adapter.focusedFileView(FinderDesk::finderProcess));
    EXPECT_FALSE(inspect());
}

TEST_F(FinderAXAdapterTest, EachSelectedElementMustNameOneFileOfItsOwn) {
    desk.finder->setView(View::list);
    // A list row names its file twice below it (icon and name): that counts once.
    ASSERT_TRUE(selectAndInspect({QStringLiteral("a.txt"), QStringLiteral("b.txt")}));

    // A row whose parts name two different files.
    const auto icon = desk.finder->addElement(
        {{QStringLiteral("AXRole"), AccessibilityValue::string(QStringLiteral("AXImage"))},
         {QStringLiteral("AXURL"), AccessibilityValue::url(document("c.txt"))}});
    const auto row = entry("a.txt");
    auto children =
        std::get<AccessibilityValue>(desk.finder->attribute(row, QStringLiteral("AXChildren")))
            .toElements()
            .value();
    children.append(icon);
    desk.finder->override(row, QStringLiteral("AXChildren"),
                          AccessibilityValue::elements(children));
    EXPECT_FALSE(inspect());
    desk.finder->clearOverrides();

    // Two rows that resolve to one file.
    desk.finder->setView(View::icon);
    desk.finder->select({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    desk.finder->override(
        entry("b.txt"), QStringLiteral("AXURL"),
        AccessibilityValue::string(QStringLiteral("file:///Users/ana/Documents/./a.txt")));
    EXPECT_FALSE(inspect());

    // A URL that is not a file's, or an element without any.
    desk.finder->override(entry("b.txt"), QStringLiteral("AXURL"),
                          AccessibilityValue::url(QUrl(QStringLiteral("https://example.org/"))));
    EXPECT_FALSE(inspect());
    desk.finder->override(entry("b.txt"), QStringLiteral("AXURL"),
                          AccessibilityError::attributeUnsupported);
    EXPECT_FALSE(inspect());
}

TEST_F(FinderAXAdapterTest, OneInspectionVisitsAtMost256ElementsInAll) {
    desk.finder->setView(View::list);
    QStringList names;
    for (int i = 0; i < 44; ++i) {
        const QString name = QStringLiteral("r%1.txt").arg(i, 2, 10, QLatin1Char('0'));
        desk.finder->addFile(FinderDesk::documents + QLatin1Char('/') + name);
        names.append(name);
    }
    // Each row costs six visits (row, two cells, icon, name, date): the 43rd row still finds
    // its file with the last four, the 44th finds nothing.
    EXPECT_TRUE(selectAndInspect(names.mid(0, 43)));
    EXPECT_FALSE(selectAndInspect(names));
    // One visit each in the icon view.
    desk.finder->setView(View::icon);
    EXPECT_TRUE(selectAndInspect(names));
}

TEST_F(FinderAXAdapterTest, ThePlaceIsTheWindowsOnlyPathList) {
    desk.finder->select({QStringLiteral("a.txt")});
    const AccessibilityElement window =
        adapter.focusedFileView(FinderDesk::finderProcess).value().window;
    const auto windowChildren =
        std::get<AccessibilityValue>(desk.finder->attribute(window, QStringLiteral("AXChildren")))
            .toElements()
            .value();
    const auto crumb = [&](const QString& url, const char* role) {
        return desk.finder->addElement(
            {{QStringLiteral("AXRole"), AccessibilityValue::string(QString::fromLatin1(role))},
             {QStringLiteral("AXURL"), AccessibilityValue::string(url)}});
    };
    const auto list = [&](QList<AccessibilityElement> items) {
        return desk.finder->addElement(
            {{QStringLiteral("AXRole"), AccessibilityValue::string(QStringLiteral("AXList"))},
             {QStringLiteral("AXChildren"), AccessibilityValue::elements(items)}});
    };

    // A second list that qualifies too: the place is ambiguous.
    auto children = windowChildren;
    children.append(list({crumb(QStringLiteral("file:///Volumes/"), "AXStaticText")}));
    desk.finder->override(window, QStringLiteral("AXChildren"),
                          AccessibilityValue::elements(children));
    EXPECT_FALSE(inspect());

    // The path bar alone, with one item that is not a static text: no place at all.
    desk.finder->override(
        desk.finder->pathBarElement(), QStringLiteral("AXChildren"),
        AccessibilityValue::elements({crumb(QStringLiteral("file:///"), "AXStaticText"),
                                      crumb(QStringLiteral("file:///Users/"), "AXButton")}));
    desk.finder->override(window, QStringLiteral("AXChildren"),
                          AccessibilityValue::elements(windowChildren));
    EXPECT_FALSE(inspect());

    // A path bar inside a split group is found there.
    desk.finder->clearOverrides();
    const auto split = desk.finder->addElement(
        {{QStringLiteral("AXRole"), AccessibilityValue::string(QStringLiteral("AXSplitGroup"))},
         {QStringLiteral("AXChildren"),
          AccessibilityValue::elements(
              {list({crumb(QStringLiteral("file:///Users/ana/Documents/"), "AXStaticText")})})}});
    desk.finder->override(window, QStringLiteral("AXChildren"),
                          AccessibilityValue::elements({windowChildren.front(), split}));
    const auto snapshot = inspect();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->pathIdentity(), QList<QUrl>{documentsPlace.last()});
}

TEST_F(FinderAXAdapterTest, GivesUpAtEveryTimeOutAndDeadline) {
    desk.finder->select({QStringLiteral("a.txt")});
    // Each call waits longer than its 25 ms.
    desk.finder->setLatency(0.03);
    const double start = desk.clock->uptime();
    EXPECT_FALSE(inspect());
    EXPECT_LT(desk.clock->uptime() - start, 0.3);

    // Each call answers in time, but all of them together do not.
    desk.finder->setLatency(0.02);
    EXPECT_FALSE(adapter.focusedFileView(FinderDesk::finderProcess));
    EXPECT_FALSE(inspect());
    desk.finder->setLatency(0.001);
    EXPECT_TRUE(inspect());

    // A messaging time-out that cannot be set ends the read before it is sent.
    desk.finder->setRefusingTimeouts(true);
    const int calls = desk.finder->callCount();
    EXPECT_FALSE(inspect());
    EXPECT_EQ(desk.finder->callCount(), calls);
}

TEST_F(FinderAXAdapterTest, NothingSelectedIsASnapshotThatCannotBeCopied) {
    const auto snapshot = inspect();
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->files().isEmpty());
    EXPECT_FALSE(adapter.copy(*snapshot, allowed));
    EXPECT_TRUE(desk.finder->pressed().isEmpty());
}

TEST_F(FinderAXAdapterTest, ReadsThePasteboardOnlyWhenItHoldsNothingButFiles) {
    EXPECT_FALSE(adapter.clipboard());
    const auto fileItem = [](const char* url) {
        return Pasteboard::Item{{QStringLiteral("public.file-url"), QByteArray(url)}};
    };
    desk.pasteboard->copy({fileItem("file:///Users/ana/Documents/a.txt"),
                           fileItem("file:///Users/ana/Documents/../Desktop/")});
    const auto held = adapter.clipboard();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->count, desk.pasteboard->changeCount());
    EXPECT_EQ(held->files,
              (QList<QUrl>{document("a.txt"), QUrl(QStringLiteral("file:///Users/ana/Desktop/"))}));

    desk.pasteboard->copy({fileItem("file:///Users/ana/Documents/a.txt"),
                           {{QStringLiteral("public.utf8-plain-text"), "a.txt"}}});
    EXPECT_FALSE(adapter.clipboard());
    desk.pasteboard->copy({fileItem("https://example.org/a.txt")});
    EXPECT_FALSE(adapter.clipboard());

    // Another program copies between the two readings of the change count.
    desk.pasteboard->copy({fileItem("file:///Users/ana/Documents/a.txt")});
    desk.pasteboard->vanishAfterReads(0);
    EXPECT_FALSE(adapter.clipboard());
}

TEST_F(FinderAXAdapterTest, CopyPressesTheFileManagersCopyAndProvesWhatItWrote) {
    const auto snapshot = selectAndInspect({QStringLiteral("b.txt"), QStringLiteral("a.txt")});
    ASSERT_TRUE(snapshot);
    const qint64 before = desk.pasteboard->changeCount();
    // The real one writes a moment later; the wait covers that.
    desk.finder->setCopyDelay(0.2);
    const auto copied = adapter.copy(*snapshot, allowed);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->count, before + 1);
    EXPECT_EQ(copied->files, (QList<QUrl>{document("b.txt"), document("a.txt")}));
    EXPECT_EQ(desk.finder->pressed(), QStringList{QStringLiteral("_NS:8")});
}

struct CopyFault {
    const char* name;
    std::function<void(FinderDesk&)> arrange;
};

class FinderAXAdapterCopyFaultTest : public FinderAXAdapterTest,
                                     public ::testing::WithParamInterface<CopyFault> {};

// A copy is proven only when the pasteboard changed once, to exactly the selected files, and
// the selection stayed what it was.
TEST_P(FinderAXAdapterCopyFaultTest, GivesNothingForACopyItCannotProve) {
    const auto snapshot = selectAndInspect({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    ASSERT_TRUE(snapshot);
    GetParam().arrange(desk);
    EXPECT_FALSE(adapter.copy(*snapshot, allowed));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FinderAXAdapterCopyFaultTest,
    ::testing::Values(
        CopyFault{"WrittenTwice", [](FinderDesk& desk) { desk.finder->setCopyWritesTwice(true); }},
        CopyFault{"TooSlow", [](FinderDesk& desk) { desk.finder->setCopyDelay(0.5); }},
        // The file manager's own write never comes; another program's does, once.
        CopyFault{"OtherFilesWritten",
                  [](FinderDesk& desk) {
                      desk.finder->setCopyDelay(1.0);
                      desk.finder->setOnPress([&desk](const QString&) {
                          desk.pasteboard->copy({{{QStringLiteral("public.file-url"),
                                                   "file:///Users/ana/Documents/c.txt"}}});
                      });
                  }},
        CopyFault{"SelectionChangedAfterThePress",
                  [](FinderDesk& desk) {
                      desk.finder->setOnPress([&desk](const QString&) {
                          desk.finder->select({QStringLiteral("a.txt")});
                      });
                  }},
        CopyFault{"SelectionChangedBeforeThePress",
                  [](FinderDesk& desk) { desk.finder->select({QStringLiteral("c.txt")}); }},
        CopyFault{"MenuItemRefused",
                  [](FinderDesk& desk) {
                      desk.finder->setActionError(AccessibilityError::cannotComplete);
                  }}),
    test::CaseName());

TEST_F(FinderAXAdapterTest, MovePressesMoveForTheProvenCopyWhateverTheOrderOfItsFiles) {
    const auto cut = selectAndInspect({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    const auto copied = adapter.copy(*cut, allowed);
    ASSERT_TRUE(copied);
    desk.finder->goTo(FinderDesk::desktop);
    const auto destination = inspect();
    ASSERT_TRUE(destination);

    FinderClipboardSnapshot reordered = *copied;
    std::reverse(reordered.files.begin(), reordered.files.end());
    EXPECT_TRUE(adapter.move(*destination, reordered, allowed));
    EXPECT_EQ(desk.finder->contents(FinderDesk::desktop),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    EXPECT_EQ(desk.finder->contents(FinderDesk::documents), QStringList{QStringLiteral("c.txt")});
}

TEST_F(FinderAXAdapterTest, MoveRefusesAPasteboardThatChangedSinceTheCopy) {
    const auto cut = selectAndInspect({QStringLiteral("a.txt")});
    const auto copied = adapter.copy(*cut, allowed);
    ASSERT_TRUE(copied);
    desk.finder->goTo(FinderDesk::desktop);
    const auto destination = inspect();
    // The same file copied again: another change count.
    desk.pasteboard->copy(desk.pasteboard->contents());
    EXPECT_FALSE(adapter.move(*destination, *copied, allowed));
    // Another place than the one inspected.
    desk.pasteboard->copy(desk.pasteboard->contents());
    FinderClipboardSnapshot current = *copied;
    current.count = desk.pasteboard->changeCount();
    desk.finder->goTo(FinderDesk::documents);
    EXPECT_FALSE(adapter.move(*destination, current, allowed));
    EXPECT_EQ(desk.finder->pressed(), QStringList{QStringLiteral("_NS:8")});
    EXPECT_TRUE(desk.finder->exists(FinderDesk::documents + QStringLiteral("/a.txt")));
}

TEST_F(FinderAXAdapterTest, PressesNothingWhenTwoMenuItemsFit) {
    const auto snapshot = selectAndInspect({QStringLiteral("a.txt")});
    const AccessibilityElement edit = desk.finder->menuElement(QStringLiteral("Edit"));
    auto items =
        std::get<AccessibilityValue>(desk.finder->attribute(edit, QStringLiteral("AXChildren")))
            .toElements()
            .value();
    items.append(desk.finder->addElement(
        {{QStringLiteral("AXRole"), AccessibilityValue::string(QStringLiteral("AXMenuItem"))},
         {QStringLiteral("AXIdentifier"), AccessibilityValue::string(QStringLiteral("_NS:8"))},
         {QStringLiteral("AXTitle"), AccessibilityValue::string(QStringLiteral("Copy"))},
         {QStringLiteral("AXEnabled"), AccessibilityValue::boolean(true)}}));
    desk.finder->override(edit, QStringLiteral("AXChildren"), AccessibilityValue::elements(items));
    EXPECT_FALSE(adapter.copy(*snapshot, allowed));
    EXPECT_TRUE(desk.finder->pressed().isEmpty());

    // Back to one item: it is found and pressed.
    desk.finder->clearOverrides();
    EXPECT_TRUE(adapter.copy(*snapshot, allowed));
}

TEST_F(FinderAXAdapterTest, RecognizesTheMenuItemsByTitleInTheLanguageTheFileManagerRuns) {
    FinderDesk spanish(QStringLiteral("es"));
    FinderAXAdapter adapterForSpanish{FinderDesk::installedNames(), spanish.hosts()};
    spanish.finder->select({QStringLiteral("a.txt"), QStringLiteral("c.txt")});
    const auto cut = adapterForSpanish.inspect(FinderDesk::finderProcess);
    const auto copied = adapterForSpanish.copy(*cut, allowed);
    ASSERT_TRUE(copied);
    spanish.finder->goTo(FinderDesk::desktop);
    const auto destination = adapterForSpanish.inspect(FinderDesk::finderProcess);
    EXPECT_TRUE(adapterForSpanish.move(*destination, *copied, allowed));
    EXPECT_EQ(spanish.finder->pressed(),
              (QStringList{QStringLiteral("_NS:8"), QStringLiteral("_NS:38")}));

    // A title of no localization is not the command.
    const auto item = spanish.finder->menuItemElement(QStringLiteral("_NS:8"));
    spanish.finder->goTo(FinderDesk::documents);
    spanish.finder->select({QStringLiteral("b.txt")});
    spanish.finder->override(item, QStringLiteral("AXTitle"),
                             AccessibilityValue::string(QStringLiteral("Duplicar")));
    EXPECT_FALSE(
        adapterForSpanish.copy(*adapterForSpanish.inspect(FinderDesk::finderProcess), allowed));
}

class FinderAXAdapterAllowedTest : public FinderAXAdapterTest,
                                   public ::testing::WithParamInterface<int> {};

// The work's token is asked three times before a press; a cancellation seen at any of them
// presses nothing.
TEST_P(FinderAXAdapterAllowedTest, PressesNothingOnceTheWorkIsNoLongerAllowed) {
    const auto snapshot = selectAndInspect({QStringLiteral("a.txt")});
    int asked = 0;
    const auto isAllowed = [&] { return ++asked != GetParam(); };
    EXPECT_FALSE(adapter.copy(*snapshot, isAllowed));
    EXPECT_EQ(asked, GetParam());
    EXPECT_TRUE(desk.finder->pressed().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Checks, FinderAXAdapterAllowedTest, ::testing::Values(1, 2, 3));

} // namespace
} // namespace vellomira
