#include "App/ClipboardHistory/FakeClipboardPanelFeature.h"
#include "App/ClipboardHistory/PanelControllerFixture.h"
#include "App/ClipboardHistory/PanelModelFixture.h"
#include "App/ClipboardHistory/PanelSearchField.h"
#include "Host/InputEvent.h"

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;
using test::Entry;
using Responder = PanelResponder::Kind;

const Applications::Application editor{u"org.gnome.TextEditor"_s, u"Editor"_s, 42};
const Applications::Application browser{u"firefox"_s, u"Firefox"_s, 43};
const Applications::Application ourselves{u"vellomira"_s, u"Vellomira"_s,
                                          qint32(test::MemoryPanelHosts::ownProcess)};

struct SearchField : PanelSearchField {
    QList<bool> focused;
    bool isInWindow() const override { return true; }
    void focus(bool selectAll) override { focused.append(selectAll); }
    void resignFocus() override {}
};

struct PanelControllerTest : ::testing::Test {
    test::FakeClipboardPanelFeature feature;
    test::MemoryPanelHosts host;
    test::FakePanelWindow* window = nullptr;
    int windowsMade = 0;
    HistoryPanelController controller{feature, host.hosts(), [this](HistoryPanelController& owner) {
                                          ++windowsMade;
                                          auto made =
                                              std::make_unique<test::FakePanelWindow>(owner);
                                          window = made.get();
                                          return made;
                                      }};
    HistoryPanelModel& model = controller.model();
    SearchField searchField;

    void SetUp() override {
        host.applications->launch(editor);
        host.applications->launch(browser);
        host.applications->launch(ourselves);
        host.applications->bringToFront(editor.processID);
        model.setSearchField(&searchField);
    }
    void TearDown() override { model.setSearchField(nullptr); }

    QList<QUuid> put(int count) {
        QList<Entry> entries;
        for (int i = 0; i < count; ++i) {
            entries.append(Entry(u"texto %1"_s.arg(i)));
        }
        auto [store, ids] = test::historyOf(entries, {}, host.clock->now());
        feature.setStore(std::move(store));
        return ids;
    }
    void setSettings(const std::function<void(ClipboardHistorySettings&)>& change) {
        ClipboardHistorySettings settings = feature.settings();
        change(settings);
        feature.setSettings(settings);
    }

    bool key(quint16 code, quint64 flags = 0, const QString& text = {},
             PanelResponder responder = {}) {
        PanelKeyEvent event;
        event.keyCode = code;
        event.flags = flags;
        event.characters = text;
        event.charactersIgnoringModifiers = text;
        return controller.handleKey(event, responder);
    }
    bool flags(quint64 flags) {
        PanelKeyEvent event;
        event.type = PanelKeyEvent::Type::flagsChanged;
        event.flags = flags;
        return controller.handleKey(event, {});
    }
};

TEST_F(PanelControllerTest, ShowingOpensOverTheFrontApplication) {
    const QList<QUuid> ids = put(3);
    EXPECT_EQ(controller.panel(), nullptr);
    controller.show();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(controller.isOpen());
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(window->calls.last(), u"present"_s);
    EXPECT_EQ(model.target(), (SourceApp{editor.identifier, editor.name, editor.processID}));
    EXPECT_TRUE(model.isActive());
    EXPECT_EQ(model.selection(), QSet<QUuid>{ids[0]});
    EXPECT_EQ(feature.panelOpenedNotes, 1);

    // Shown again while open: only brought forward.
    host.applications->bringToFront(browser.processID);
    controller.show();
    EXPECT_EQ(model.target()->processID, editor.processID);
    EXPECT_EQ(windowsMade, 1);

    // The hot key toggles.
    controller.toggle();
    EXPECT_FALSE(controller.isOpen());
    EXPECT_FALSE(window->visible);
    controller.toggle();
    EXPECT_EQ(model.target()->processID, browser.processID);
}

// An editor with a dialog kept above the document the user types in.
TEST_F(PanelControllerTest, TheTargetIsTheWindowTypedInAndKeptOnTopFollowsTheWindows) {
    put(1);
    const Applications::Window document = host.applications->openWindow(editor.processID);
    const Applications::Window dialog = host.applications->openWindow(editor.processID);
    host.applications->focusWindow(document);
    controller.show();
    EXPECT_EQ(model.target(),
              (SourceApp{editor.identifier, editor.name, editor.processID, document}));

    // Kept on top, the panel pastes where the user went last: another window of the same
    // application too, and a window of another application.
    setSettings([](ClipboardHistorySettings& s) { s.keepOnTop = true; });
    host.applications->focusWindow(dialog);
    EXPECT_EQ(model.target(),
              (SourceApp{editor.identifier, editor.name, editor.processID, dialog}));
    const Applications::Window page = host.applications->openWindow(browser.processID);
    host.applications->focusWindow(page);
    EXPECT_EQ(model.target(),
              (SourceApp{browser.identifier, browser.name, browser.processID, page}));
    host.applications->bringToFront(ourselves.processID);
    EXPECT_EQ(model.target()->window, page);
}

TEST_F(PanelControllerTest, OwnWindowInFrontLeavesNoTarget) {
    put(1);
    host.applications->bringToFront(ourselves.processID);
    controller.show();
    EXPECT_EQ(model.target(), std::nullopt);
}

TEST_F(PanelControllerTest, HidingDeactivatesAndRemembersWhen) {
    put(2);
    controller.show();
    model.perform(PanelCommand::Kind::delete_);
    controller.hide();
    EXPECT_FALSE(model.isActive());
    EXPECT_EQ(feature.commitCalls, 1);
    EXPECT_EQ(feature.committed.last().size(), 1);
    EXPECT_EQ(feature.cleanupCalls, 1);
    controller.hide();
    EXPECT_EQ(feature.commitCalls, 1);

    // Closed for longer than the reset time: the search is reset at the next opening.
    model.setQuery(u"texto"_s);
    host.clock->advance(301);
    controller.show();
    EXPECT_EQ(model.query(), QString());
    controller.hide();
    model.setQuery(u"texto"_s);
    host.clock->advance(299);
    controller.show();
    EXPECT_EQ(model.query(), u"texto"_s);
}

TEST_F(PanelControllerTest, PlacementOnTheScreenUnderThePointer) {
    put(1);
    // First opening: centred in the visible frame of the screen under the pointer.
    controller.show();
    EXPECT_EQ(window->frame(), (DesktopRect{330, 177.5, 780, 520}));
    EXPECT_TRUE(host.defaults->contains(HistoryPanelController::frameKey));

    // Moved by the user: kept while its centre is on the screen under the pointer.
    window->moveTo(100, 100);
    controller.hide();
    controller.show();
    EXPECT_EQ(window->frame(), (DesktopRect{100, 100, 780, 520}));

    // The pointer on the other screen: centred there.
    controller.hide();
    host.screens->movePointer(2000, 500);
    controller.show();
    EXPECT_EQ(window->frame(), (DesktopRect{1440 + 960 - 390, 540 - 260, 780, 520}));
}

TEST_F(PanelControllerTest, SavedFrameIsRestoredAndShrunkToASmallScreen) {
    put(1);
    host.defaults->setString(HistoryPanelController::frameKey, u"50 60 900 700 0 0 1440 900 "_s);
    host.screens->setScreens(
        {Screens::Screen{DesktopRect{0, 0, 800, 600}, DesktopRect{0, 0, 800, 575}}});
    host.screens->movePointer(10, 10);
    controller.show();
    // The saved centre (50 + 400, 60 + 287.5) lies on this screen: the size is shrunk to the
    // visible frame, and the panel moved as little as keeps it within.
    EXPECT_EQ(window->frame(), (DesktopRect{0, 0, 800, 575}));
    EXPECT_EQ(host.defaults->stringValue(HistoryPanelController::frameKey),
              u"0 0 800 575 0 0 800 600 "_s);
}

TEST_F(PanelControllerTest, ASavedFrameReachingPastTheScreenIsMovedOntoIt) {
    put(1);
    const Screens::Screen laptop{DesktopRect{0, 0, 1440, 900}, DesktopRect{0, 0, 1440, 875}};
    // The same screen at twice the scale: half as many points.
    const Screens::Screen doubled{DesktopRect{0, 0, 720, 450}, DesktopRect{0, 0, 720, 437}};
    const ScreenPlacement::Decoration openbox{1, 22, 1, 1};
    struct Case {
        const char* name;
        QString saved;
        Screens::Screen screen;
        ScreenPlacement::Decoration decoration;
        DesktopRect expected;
    };
    const Case cases[] = {
        // Its centre on screen, its top (the search field) above it.
        {"top above the screen",
         u"100 600 780 520 0 0 1440 900 "_s,
         laptop,
         {},
         {100, 355, 780, 520}},
        {"title bar above the screen",
         u"100 340 780 520 0 0 1440 900 "_s,
         laptop,
         openbox,
         {100, 333, 780, 520}},
        {"past the right edge",
         u"1000 100 780 520 0 0 1440 900 "_s,
         laptop,
         openbox,
         {659, 100, 780, 520}},
        {"kept at half the scale",
         u"330 178 780 520 0 0 1440 900 "_s,
         doubled,
         {},
         {0, 0, 720, 437}},
        {"kept at half the scale, with a title bar",
         u"330 178 780 520 0 0 1440 900 "_s,
         doubled,
         openbox,
         {1, 1, 718, 414}},
        {"larger than the screen",
         u"-40 -30 2000 1200 0 0 1440 900 "_s,
         laptop,
         openbox,
         {1, 1, 1438, 852}},
        {"on a monitor that is gone",
         u"2000 300 780 520 1440 0 1920 1080 "_s,
         laptop,
         openbox,
         {330, 177.5, 780, 520}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MemoryPanelHosts fresh;
        fresh.screens->setScreens({c.screen});
        fresh.screens->movePointer(10, 10);
        fresh.defaults->setString(HistoryPanelController::frameKey, c.saved);
        test::FakePanelWindow* made = nullptr;
        HistoryPanelController opened(
            feature, fresh.hosts(), [&made, &c](HistoryPanelController& owner) {
                auto fake = std::make_unique<test::FakePanelWindow>(owner);
                fake->titleBar = c.decoration;
                made = fake.get();
                return fake;
            });
        opened.show();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->frame(), c.expected);
    }
}

TEST_F(PanelControllerTest, ATitleBarKnownOnlyOnceShownIsKeptOnScreenToo) {
    put(1);
    host.defaults->setString(HistoryPanelController::frameKey, u"100 355 780 520 0 0 1440 900 "_s);
    controller.show();
    EXPECT_EQ(window->frame(), (DesktopRect{100, 355, 780, 520}));
    // The window manager framed it: its title bar would stand above the screen.
    window->titleBar = {1, 22, 1, 1};
    controller.windowDecorationDidChange();
    EXPECT_EQ(window->frame(), (DesktopRect{100, 333, 780, 520}));
    // Closed, nothing moves it.
    controller.hide();
    window->titleBar = {1, 40, 1, 1};
    controller.windowDecorationDidChange();
    EXPECT_EQ(window->frame(), (DesktopRect{100, 333, 780, 520}));
}

TEST_F(PanelControllerTest, ASavedFrameThatDoesNotReadIsPlacedAsAtTheFirstOpening) {
    put(1);
    // The defaults file is text anyone may edit; numbers like these read as numbers.
    const QString frames[] = {
        u"nan nan nan nan 0 0 1440 900 "_s,
        u"inf inf inf inf 0 0 1440 900 "_s,
        u"1e308 1e308 1e308 1e308 "_s,
        u"-1e308 -1e308 780 520 "_s,
        u"100 100 1e308 1e308 0 0 1440 900 "_s,
        u"100 100 780 -inf "_s,
        u"100 100 nan 520 "_s,
        u"una ventana "_s,
        u"100 100 0 520 "_s,
    };
    for (const QString& saved : frames) {
        SCOPED_TRACE(saved.toStdString());
        test::MemoryPanelHosts fresh;
        fresh.defaults->setString(HistoryPanelController::frameKey, saved);
        test::FakePanelWindow* made = nullptr;
        HistoryPanelController opened(
            feature, fresh.hosts(), [&made](HistoryPanelController& owner) {
                auto fake = std::make_unique<test::FakePanelWindow>(owner);
                made = fake.get();
                return fake;
            });
        opened.show();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->frame(), (DesktopRect{330, 177.5, 780, 520}));
        EXPECT_EQ(fresh.defaults->stringValue(HistoryPanelController::frameKey),
                  u"330 178 780 520 0 0 1440 900 "_s);
    }
}

TEST_F(PanelControllerTest, NoScreenLeavesThePanelWhereItWas) {
    put(1);
    host.screens->setScreens({});
    controller.show();
    EXPECT_EQ(window->frame(), (DesktopRect{0, 0, 780, 520}));
    EXPECT_TRUE(controller.isOpen());
}

TEST_F(PanelControllerTest, KeepOnTopFloatsAndFollowsTheApplicationTheUserWentTo) {
    put(1);
    controller.show();
    EXPECT_FALSE(window->floating);
    setSettings([](ClipboardHistorySettings& s) { s.keepOnTop = true; });
    EXPECT_TRUE(window->floating);

    host.applications->bringToFront(browser.processID);
    EXPECT_EQ(model.target()->processID, browser.processID);
    host.applications->bringToFront(ourselves.processID);
    EXPECT_EQ(model.target()->processID, browser.processID);
    controller.windowKeyboardChanged(KeyboardFocusChange::gained);
    controller.windowKeyboardChanged(KeyboardFocusChange::lost);
    EXPECT_TRUE(controller.isOpen());

    setSettings([](ClipboardHistorySettings& s) { s.keepOnTop = false; });
    EXPECT_FALSE(window->floating);
    host.applications->bringToFront(editor.processID);
    EXPECT_EQ(model.target()->processID, browser.processID);
    controller.windowKeyboardChanged(KeyboardFocusChange::gained);
    controller.windowKeyboardChanged(KeyboardFocusChange::lost);
    EXPECT_FALSE(controller.isOpen());
}

// The panel hides when the keyboard leaves it, not when a hot key or menu grabs it for a while
// nor while the window manager is slow to hand it over; the rules are the mixer panel's.
TEST_F(PanelControllerTest, OnlyTheKeyboardLeavingThePanelHidesIt) {
    put(1);
    controller.show();
    // The main window's keyboard came back to it when the hot key was let go, before the window
    // manager moved it to the panel.
    host.scheduler->advance(600);
    EXPECT_TRUE(controller.isOpen());
    controller.windowKeyboardChanged(KeyboardFocusChange::gained);
    controller.windowKeyboardChanged(KeyboardFocusChange::grabbed);
    host.scheduler->advance(600);
    controller.windowKeyboardChanged(KeyboardFocusChange::gained);
    EXPECT_TRUE(controller.isOpen());

    controller.windowKeyboardChanged(KeyboardFocusChange::lost);
    EXPECT_FALSE(controller.isOpen());

    // Told after the next opening, the loss that ended this one is not that one's.
    controller.show();
    controller.windowKeyboardChanged(KeyboardFocusChange::lost);
    EXPECT_TRUE(controller.isOpen());

    controller.show();
    controller.windowWillClose();
    EXPECT_FALSE(controller.isOpen());
}

TEST_F(PanelControllerTest, QuickLookPreviewsTheSelection) {
    const QList<QUuid> ids = put(3);
    const QUrl a = QUrl::fromLocalFile(u"/tmp/a.txt"_s);
    const QUrl b = QUrl::fromLocalFile(u"/tmp/b.png"_s);
    feature.previews.insert(ids[0], {a});
    feature.previews.insert(ids[2], {b});
    controller.show();
    model.perform(PanelCommand::Kind::selectAll);
    EXPECT_TRUE(key(49));
    EXPECT_TRUE(host.preview->isVisible());
    EXPECT_EQ(host.preview->files().toList(), (QList<QUrl>{a, b}));

    // The preview has the keyboard: the panel stays when it loses it.
    controller.windowKeyboardChanged(KeyboardFocusChange::gained);
    controller.windowKeyboardChanged(KeyboardFocusChange::lost);
    EXPECT_TRUE(controller.isOpen());

    // Space again closes it, and the panel takes the keyboard back.
    const int cleanups = feature.cleanupCalls;
    key(49);
    EXPECT_FALSE(host.preview->isVisible());
    EXPECT_EQ(feature.cleanupCalls, cleanups + 1);
    EXPECT_EQ(window->calls.last(), u"present"_s);

    model.selectOnly(ids[1]);
    key(49);
    EXPECT_FALSE(host.preview->isVisible());
    EXPECT_EQ(host.sound->played(), QStringList{u"Beep"_s});
}

// A long list shows its first file at once; its every file, read later, takes its place among
// the others previewed, while that preview shows, and never in a later one. The file the user
// moved to stays shown.
TEST_F(PanelControllerTest, QuickLookTakesTheRestOfALongListWhenItComes) {
    const QList<QUuid> ids = put(2);
    const QUrl a = QUrl::fromLocalFile(u"/tmp/a.txt"_s);
    const QUrl first = QUrl::fromLocalFile(u"/tmp/lista/1.pdf"_s);
    const QList<QUrl> list = {first, QUrl::fromLocalFile(u"/tmp/lista/2.pdf"_s),
                              QUrl::fromLocalFile(u"/tmp/lista/3.pdf"_s)};
    feature.previews.insert(ids[0], {first});
    feature.previews.insert(ids[1], {a});
    controller.show();
    model.perform(PanelCommand::Kind::selectAll);
    EXPECT_TRUE(key(49));
    EXPECT_EQ(host.preview->files().toList(), (QList<QUrl>{first, a}));
    ASSERT_TRUE(feature.previewsToCome.contains(ids[0]));
    host.preview->showFile(1);

    feature.previewsToCome.value(ids[0])(PreviewFiles(list));
    EXPECT_EQ(host.preview->updateCount(), 1);
    EXPECT_EQ(host.preview->files().toList(), list + QList<QUrl>{a});
    EXPECT_EQ(host.preview->files().at(host.preview->shown()), a);
    EXPECT_EQ(controller.previewURLs().size(), 4);

    // The list of a preview that ended is not taken into the next one.
    key(49);
    EXPECT_FALSE(host.preview->isVisible());
    const auto late = feature.previewsToCome.value(ids[0]);
    EXPECT_TRUE(key(49));
    late(PreviewFiles(list));
    EXPECT_EQ(host.preview->updateCount(), 1);
    EXPECT_EQ(host.preview->files().toList(), (QList<QUrl>{first, a}));
}

TEST_F(PanelControllerTest, ChoosingWithQuickLookOpenClosesBoth) {
    const QList<QUuid> ids = put(1);
    feature.previews.insert(ids[0], {QUrl::fromLocalFile(u"/tmp/a.txt"_s)});
    controller.show();
    key(49);
    ASSERT_TRUE(host.preview->isVisible());
    key(36);
    EXPECT_FALSE(controller.isOpen());
    EXPECT_FALSE(host.preview->isVisible());
    host.scheduler->runPending();
    EXPECT_EQ(feature.choices.size(), 1);
}

TEST_F(PanelControllerTest, ChoiceThatCouldNotPasteBringsThePanelBack) {
    put(2);
    controller.show();
    host.clock->advance(3600);
    model.setQuery(u"texto 1"_s);
    feature.chooseAnswer = ChooseOutcome::copiedWithoutPaste;
    key(36);
    EXPECT_FALSE(controller.isOpen());
    host.scheduler->runPending();
    EXPECT_TRUE(controller.isOpen());
    EXPECT_TRUE(window->visible);
    // Brought back as it was: no reset, no new target.
    EXPECT_EQ(model.query(), u"texto 1"_s);
    EXPECT_EQ(model.target()->processID, editor.processID);
    ASSERT_TRUE(model.message());
    EXPECT_EQ(model.message()->text,
              u"Copiado. La app donde estabas escribiendo ya no está abierta."_s);
}

TEST_F(PanelControllerTest, OptionRevealsOnlyAfterAModifierChangeWithoutIt) {
    put(1);
    controller.show();
    // The ⌥ of ⌃⌥V is still held when the panel opens.
    EXPECT_FALSE(flags(InputEventFlags::alternate | InputEventFlags::control));
    EXPECT_FALSE(model.optionHeld());
    flags(InputEventFlags::alternate);
    EXPECT_FALSE(model.optionHeld());
    flags(0);
    flags(InputEventFlags::alternate);
    EXPECT_TRUE(model.optionHeld());
    flags(0);
    EXPECT_FALSE(model.optionHeld());
    controller.hide();
    controller.show();
    flags(InputEventFlags::alternate);
    EXPECT_FALSE(model.optionHeld());
}

TEST_F(PanelControllerTest, KeysInTheGridAndInTheSearchField) {
    const QList<QUuid> ids = put(3);
    controller.show();
    PanelResponder search{Responder::searchField, u"tex"_s, 0};
    PanelResponder emptySearch{Responder::searchField, QString(), 0};
    PanelResponder selected{Responder::searchField, u"tex"_s, 2};
    PanelResponder listName{Responder::otherTextField, u"Lista"_s, 0};
    const quint64 command = InputEventFlags::command;

    // Arrows move through the grid; in the search field left and right move the caret.
    EXPECT_TRUE(key(124));
    EXPECT_EQ(model.focusID(), ids[1]);
    EXPECT_FALSE(key(123, 0, {}, search));
    EXPECT_TRUE(key(123, 0, {}, emptySearch));
    EXPECT_EQ(model.focusID(), ids[0]);
    EXPECT_TRUE(key(125, 0, {}, search));

    // ⌘C copies the field's selected text when there is one, else the entry.
    EXPECT_FALSE(key(8, command, u"c"_s, selected));
    EXPECT_TRUE(key(8, command, u"c"_s, search));
    host.scheduler->runPending();
    EXPECT_EQ(feature.choices.size(), 1);
    EXPECT_FALSE(controller.isOpen());
    controller.show();

    // Space types a space in the field, previews outside it.
    EXPECT_FALSE(key(49, 0, u" "_s, search));
    // A letter in the grid moves the keyboard into the field, caret at the end, and goes on.
    EXPECT_FALSE(key(0, 0, u"a"_s));
    EXPECT_EQ(searchField.focused, QList<bool>{false});
    EXPECT_FALSE(key(0, InputEventFlags::shift, u"A"_s));
    EXPECT_EQ(searchField.focused.size(), 2);
    // Not with ⌘ or ⌃ held, and not for keys that type nothing.
    EXPECT_FALSE(key(0, InputEventFlags::control, u"a"_s));
    EXPECT_FALSE(key(122, 0, QString(QChar(0xF704))));
    EXPECT_FALSE(key(0, 0, QString(QChar(0x1B))));
    EXPECT_EQ(searchField.focused.size(), 2);

    // The list-name field keeps every key.
    EXPECT_FALSE(key(53, 0, {}, listName));
    EXPECT_FALSE(key(36, 0, {}, listName));
    EXPECT_TRUE(controller.isOpen());

    // ⌘⌫ deletes in the grid; in a field with text it deletes text.
    EXPECT_FALSE(key(51, command, {}, search));
    EXPECT_TRUE(key(51, command, {}, emptySearch));
    EXPECT_FALSE(feature.store().item(ids[0]));
    // Return chooses from the field too; Escape closes.
    EXPECT_TRUE(key(76, 0, {}, search));
    controller.show();
    EXPECT_TRUE(key(53));
    EXPECT_FALSE(controller.isOpen());
}

TEST_F(PanelControllerTest, KeysBeforeThePanelExistAreNotTaken) {
    EXPECT_FALSE(key(36));
    EXPECT_FALSE(flags(InputEventFlags::alternate));
}

TEST_F(PanelControllerTest, SettingsAndGrantReachTheProgram) {
    put(1);
    QStringList calls;
    controller.onOpenSettings = [&] { calls.append(u"settings"_s); };
    controller.onGrantAccessibility = [&] { calls.append(u"grant"_s); };
    controller.show();
    EXPECT_TRUE(key(43, InputEventFlags::command, u","_s));
    EXPECT_FALSE(controller.isOpen());
    model.onGrantAccessibility();
    EXPECT_EQ(calls, (QStringList{u"settings"_s, u"grant"_s}));
}

} // namespace
} // namespace vellomira
