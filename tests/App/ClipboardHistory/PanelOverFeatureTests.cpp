// The panel over the real clipboard utility and the in-memory desktop: the paths a user relies
// on, from the hot key to the paste, the deletion and the lists, as the program takes them.
#include "App/ClipboardHistory/HistoryPanelViewModel.h"
#include "App/ClipboardHistory/LiveClipboardPanelFeature.h"
#include "App/ClipboardHistory/PanelControllerFixture.h"
#include "App/ClipboardHistory/TileMenuModel.h"
#include "Platform/ClipboardHistory/FeatureTestFixture.h"

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;

const Applications::Application editor{u"org.gnome.TextEditor"_s, u"Editor"_s, 42};
const Applications::Application ourselves{u"app.vellomira"_s, u"Vellomira"_s,
                                          qint32(test::MemoryPanelHosts::ownProcess)};
constexpr quint16 vKey = 9;
constexpr quint32 controlOption = 4 | 2;

struct PanelOverFeatureTest : test::FeatureTest {
    test::MemoryPanelHosts panelHost;
    std::unique_ptr<LiveClipboardPanelFeature> live;
    std::unique_ptr<HistoryPanelController> controller;
    test::FakePanelWindow* window = nullptr;

    void SetUp() override {
        startFeature();
        // The panel and the utility share one desktop: the same applications and clock.
        panelHost.applications = host.applications;
        panelHost.clock = host.clock;
        panelHost.scheduler = host.scheduler;
        panelHost.launcher = host.launcher;
        live = std::make_unique<LiveClipboardPanelFeature>(*feature);
        controller = std::make_unique<HistoryPanelController>(
            *live, panelHost.hosts(), [this](HistoryPanelController& owner) {
                auto made = std::make_unique<test::FakePanelWindow>(owner);
                window = made.get();
                return made;
            });
        // As the program wires it: the hot key toggles the panel.
        feature->onHotKey = [this] { controller->toggle(); };
        host.applications->launch(editor);
        host.applications->launch(ourselves);
        host.layout->setCharacter(vKey, u"v"_s);
    }
    void TearDown() override { controller.reset(); }

    HistoryPanelModel& model() { return controller->model(); }
    QStringList history() const {
        QStringList texts;
        for (const ClipboardItem& item : feature->store().items()) {
            texts.append(item.text);
        }
        return texts;
    }
    bool press(quint16 code, quint64 flags = 0, const QString& text = {}) {
        PanelKeyEvent event;
        event.keyCode = code;
        event.flags = flags;
        event.characters = text;
        event.charactersIgnoringModifiers = text;
        return controller->handleKey(event, {});
    }
    void typeInSearch(const QString& text) { model().setQuery(text); }
    // A choice reads its entries on a queue first; a paste then waits for its target.
    void finishChoice() {
        host.settle();
        host.advance(1.0);
    }
};

TEST_F(PanelOverFeatureTest, HotKeySearchAndReturnPasteIntoTheApplicationInFront) {
    copyText(u"uno"_s);
    copyText(u"dos"_s);
    copyText(u"tres"_s);
    host.system->trusted = true;
    host.applications->bringToFront(editor.processID);

    ASSERT_TRUE(host.hotKeys->press(vKey, controlOption));
    host.settle();
    ASSERT_TRUE(controller->isOpen());
    EXPECT_EQ(model().target()->processID, editor.processID);
    EXPECT_TRUE(feature->hasOpenedPanel());
    // The panel came to the front, as the window system would tell.
    host.applications->bringToFront(ourselves.processID);

    typeInSearch(u"UNO"_s);
    ASSERT_EQ(model().visible().size(), 1);
    EXPECT_TRUE(press(36));
    EXPECT_FALSE(controller->isOpen());
    finishChoice();

    // Pasted: ⌘V went to the editor, which came to the front, and the chosen entry holds the
    // pasteboard and leads the history.
    EXPECT_EQ(host.applications->activationRequests(), QList<qint32>{editor.processID});
    ASSERT_EQ(host.poster->posted().size(), 2);
    EXPECT_EQ(host.poster->posted()[0].keyCode, vKey);
    EXPECT_EQ(host.pasteboard->contents()[0][0], (Pasteboard::Representation{plainText, "uno"}));
    EXPECT_EQ(history(), (QStringList{u"uno"_s, u"tres"_s, u"dos"_s}));
    EXPECT_EQ(model().message(), std::nullopt);
}

// The editor's find-and-replace dialog is kept above the document the user types in.
TEST_F(PanelOverFeatureTest, ThePasteGoesToTheWindowTypedInNotToADialogKeptAboveIt) {
    copyText(u"uno"_s);
    host.system->trusted = true;
    const Applications::Window document = host.applications->openWindow(editor.processID);
    const Applications::Window dialog = host.applications->openWindow(editor.processID);
    host.applications->focusWindow(document);

    ASSERT_TRUE(host.hotKeys->press(vKey, controlOption));
    host.settle();
    host.applications->bringToFront(ourselves.processID);
    EXPECT_TRUE(press(36));
    finishChoice();

    EXPECT_EQ(host.applications->windowActivationRequests(), QList{document});
    EXPECT_EQ(host.applications->activeWindow(), document);
    EXPECT_NE(host.applications->activeWindow(), dialog);
    EXPECT_EQ(host.poster->posted().size(), 2);
    EXPECT_EQ(model().message(), std::nullopt);
}

// xterm pastes only the primary selection, which a paste that was not made leaves holding what
// the user had selected: its Shift+Insert would paste that.
TEST_F(PanelOverFeatureTest, AWindowWhoseKeysCannotPasteTheCopyIsNotToldToUseThem) {
    host.images->addImage("picture", QSize(64, 64));
    copy({{{u"public.png"_s, "picture"}}});
    copyText(u"ls -l"_s);
    host.system->trusted = true;
    const Applications::Window terminal = host.applications->openWindow(
        editor.processID, Applications::WindowClass{u"xterm"_s, u"XTerm"_s, false});
    host.primary->select(u"lo que el usuario seleccionó"_s);
    struct Case {
        const char* name;
        bool refusing;
        int position;
    };
    // A picture, which no terminal takes; a text the primary selection could not be lent.
    for (const Case& row : {Case{"a picture", false, 1}, Case{"a refused lending", true, 0}}) {
        SCOPED_TRACE(row.name);
        host.primary->setRefusing(row.refusing);
        host.applications->focusWindow(terminal);
        controller->show();
        host.applications->bringToFront(ourselves.processID);
        model().selectOnly(model().visible()[row.position]->id);
        EXPECT_TRUE(press(36));
        finishChoice();
        EXPECT_TRUE(host.poster->posted().isEmpty());
        EXPECT_EQ(host.primary->current(), u"lo que el usuario seleccionó"_s);
        ASSERT_TRUE(model().message());
        EXPECT_EQ(model().message()->text,
                  u"Copiado. La app donde estabas escribiendo no puede pegarlo."_s);
        controller->hide();
    }
}

TEST_F(PanelOverFeatureTest, CopyChoiceWritesThePasteboardAndPastesNothing) {
    copyText(u"uno"_s);
    copyText(u"dos"_s);
    feature->update([](ClipboardHistorySettings& s) {
        s.chooseAction = ClipboardHistorySettings::ChooseAction::copy;
    });
    host.system->trusted = true;
    host.applications->bringToFront(editor.processID);
    controller->show();
    EXPECT_TRUE(press(19, InputEventFlags::command, u"2"_s));
    host.advance(1.0);
    EXPECT_TRUE(host.poster->posted().isEmpty());
    EXPECT_EQ(host.pasteboard->contents()[0][0], (Pasteboard::Representation{plainText, "uno"}));
    EXPECT_EQ(model().message(), std::nullopt);
}

TEST_F(PanelOverFeatureTest, WithoutPermissionThePanelStaysAndOffersTheGrant) {
    copyText(u"uno"_s);
    host.applications->bringToFront(editor.processID);
    controller->show();
    press(36);
    finishChoice();
    EXPECT_TRUE(controller->isOpen());
    EXPECT_EQ(host.pasteboard->contents()[0][0], (Pasteboard::Representation{plainText, "uno"}));
    ASSERT_TRUE(model().message());
    // Nothing to grant on Linux: the message offers no button.
    EXPECT_EQ(model().message()->action, std::nullopt);
    EXPECT_EQ(panelHost.announcer->announced().last(), model().message()->text);
}

TEST_F(PanelOverFeatureTest, DeletingWithUndoAndFilesGoneOnlyOnClose) {
    copyText(u"uno"_s);
    const QUuid first = top().id;
    copyText(u"dos"_s);
    const QUuid second = top().id;
    controller->show();

    EXPECT_TRUE(press(51, InputEventFlags::command));
    EXPECT_EQ(history(), QStringList{u"uno"_s});
    EXPECT_EQ(model().selection(), QSet<QUuid>{first});
    EXPECT_TRUE(press(6, InputEventFlags::command, u"z"_s));
    EXPECT_EQ(history(), (QStringList{u"dos"_s, u"uno"_s}));
    EXPECT_EQ(model().selection(), QSet<QUuid>{second});

    EXPECT_TRUE(press(51, InputEventFlags::command));
    host.advance(1.5);
    EXPECT_TRUE(host.files->exists(itemDirectory(second)));
    controller->hide();
    host.advance(1.5);
    EXPECT_FALSE(host.files->exists(itemDirectory(second)));
    EXPECT_TRUE(host.files->exists(itemDirectory(first)));
    ASSERT_TRUE(savedIndex());
    EXPECT_EQ(savedIndex()->items.size(), 1);
}

TEST_F(PanelOverFeatureTest, FavouritesAndListsLastOnDisk) {
    copyText(u"uno"_s);
    copyText(u"dos"_s);
    controller->show();
    EXPECT_TRUE(press(2, InputEventFlags::command, u"d"_s));
    EXPECT_TRUE(top().isFavorite);

    const ClipboardItem second = feature->store().items()[1];
    TileMenuModel menu(model(), second);
    for (const TileMenuModel::Entry& entry : menu.entries()) {
        if (entry.title == u"Añadir a lista"_s) {
            entry.children.last().run();
        }
    }
    ASSERT_EQ(feature->store().lists().size(), 1);
    EXPECT_EQ(feature->store().lists()[0].name, u"Lista nueva"_s);
    model().finishRenaming(feature->store().lists()[0].id, u" Trabajo "_s);
    model().setSection(HistorySection::list(feature->store().lists()[0].id));
    ASSERT_EQ(model().visible().size(), 1);
    EXPECT_EQ(model().visible()[0]->text, u"uno"_s);

    // Protected entries survive emptying the history, and everything is saved.
    EXPECT_TRUE(live->clearHistory());
    EXPECT_EQ(history(), (QStringList{u"dos"_s, u"uno"_s}));
    host.advance(1.5);
    ASSERT_TRUE(savedIndex());
    EXPECT_EQ(savedIndex()->lists[0].name, u"Trabajo"_s);
    EXPECT_TRUE(savedIndex()->items[0].isFavorite);
}

// The keyring is locked when the first private copy comes, before any key was made: the copy
// cannot be kept, and the panel says why. Once the user unlocks the keyring, the panel's next
// opening finds private copies possible again, and no key is made before one is kept.
TEST_F(PanelOverFeatureTest, TheKeyringBannerFollowsAKeyringUnlockedBeforeItsFirstKey) {
    feature->update([](ClipboardHistorySettings& s) { s.ignorePrivate = false; });
    const HistoryPanelViewModel view(model(), *live);
    const auto keyringBanner = [&] {
        for (const HistoryPanelViewModel::StatusRow& row : view.statusRows()) {
            if (row.kind == HistoryPanelViewModel::StatusRow::Kind::keychain) {
                return true;
            }
        }
        return false;
    };
    const auto openPanel = [&] {
        controller->show();
        host.settle();
    };
    host.secrets->setLocked(true);
    copyPrivateText(u"secreto"_s);
    EXPECT_TRUE(history().isEmpty());
    openPanel();
    EXPECT_TRUE(keyringBanner());
    controller->hide();

    // Unlocked while the panel is closed: it shows at the next opening.
    host.secrets->setLocked(false);
    EXPECT_TRUE(keyringBanner());
    openPanel();
    EXPECT_FALSE(keyringBanner());
    EXPECT_TRUE(feature->privateItemsAvailable());
    EXPECT_EQ(host.key(), std::nullopt);
    controller->hide();

    copyPrivateText(u"secreto"_s);
    ASSERT_EQ(history().size(), 1);
    EXPECT_TRUE(top().isPrivate);
    EXPECT_NE(host.key(), std::nullopt);
}

// A copy of thousands of files previews its first file at once; the rest of the list, read on
// the choosing queue, fills the window still showing, which keeps its file. A preview closed
// before the list was read is left alone, and the next one fills again.
TEST_F(PanelOverFeatureTest, APreviewOfALongListFillsOnceTheListIsRead) {
    const auto file = [](int i) {
        return QUrl::fromLocalFile(u"/home/ana/copia/documento-%1.pdf"_s.arg(i));
    };
    std::vector<Pasteboard::Item> copied;
    for (int i = 0; i < 5000; ++i) {
        copied.push_back({{fileURL, file(i).toEncoded()}});
    }
    copy(copied);
    ASSERT_EQ(count(), 1);
    ASSERT_EQ(top().kind, ItemKind::files);
    controller->show();
    host.settle();

    // Closed before the list came: nothing is taken into it.
    EXPECT_TRUE(press(49));
    EXPECT_TRUE(press(49));
    ASSERT_FALSE(panelHost.preview->isVisible());
    host.settle();
    EXPECT_EQ(panelHost.preview->updateCount(), 0);

    EXPECT_TRUE(press(49));
    ASSERT_TRUE(panelHost.preview->isVisible());
    EXPECT_EQ(panelHost.preview->files().toList(), QList<QUrl>{file(0)});
    host.settle();
    EXPECT_EQ(panelHost.preview->updateCount(), 1);
    ASSERT_EQ(panelHost.preview->files().size(), 5000);
    EXPECT_EQ(panelHost.preview->files().at(0), file(0));
    EXPECT_EQ(panelHost.preview->files().at(4999), file(4999));
    EXPECT_EQ(controller->previewURLs().size(), 5000);
}

// Space pressed again and again reads a long list once at most: a preview that ends drops
// the read of its list's every file (unread when it had not begun), a preview of the same entry
// takes the read still on its way, and what a read brings for a preview that ended never reaches
// the window.
TEST_F(PanelOverFeatureTest, APreviewReadsTheRestOfAListOnceAtMost) {
    const auto file = [](QChar list, int i) {
        return QUrl::fromLocalFile(u"/home/ana/copia/%1-%2.pdf"_s.arg(list).arg(i));
    };
    QHash<QChar, QUuid> lists;
    qint64 listBytes = 0;
    for (const QChar list : {u'a', u'b'}) {
        std::vector<Pasteboard::Item> copied;
        listBytes = -1;
        for (int i = 0; i < 5000; ++i) {
            copied.push_back({{fileURL, file(list, i).toEncoded()}});
            listBytes += copied.back().front().data.size() + 1;
        }
        copy(copied);
        lists.insert(list, top().id);
    }
    ASSERT_EQ(count(), 2);
    const auto queue = host.queues->queue(ClipboardHistoryFeature::chooseQueueLabel);
    ASSERT_TRUE(queue);
    controller->show();
    host.settle();

    const auto space = [this] { EXPECT_TRUE(press(49)); };
    const auto preview = [this, &lists](QChar list) {
        model().selectOnly(lists.value(list));
        EXPECT_TRUE(press(49));
    };
    qint64 readBytes = 0;
    // The choosing queue and the main thread, each in turn, until neither has work.
    const auto settle = [&] {
        for (bool progress = true; progress;) {
            const qint64 before = host.files->bytesRead();
            progress = queue->drain() > 0;
            readBytes += host.files->bytesRead() - before;
            progress = host.scheduler->runPending() > 0 || progress;
        }
    };
    // The queue reads the list; what it read comes back to the main thread later.
    const auto readOnly = [&] {
        const qint64 before = host.files->bytesRead();
        queue->drain();
        readBytes += host.files->bytesRead() - before;
    };
    struct Case {
        const char* name;
        std::function<void()> steps;
        int reads;
        // The list the window shows whole at the end, or none with the window closed.
        std::optional<QChar> shown;
    };
    const std::vector<Case> cases = {
        {"closed before the read ran",
         [&] {
             preview(u'a');
             space();
         },
         0, std::nullopt},
        {"another entry previewed",
         [&] {
             preview(u'a');
             space();
             preview(u'b');
         },
         1, u'b'},
        {"Space pressed five times",
         [&] {
             preview(u'a');
             for (int i = 0; i < 4; ++i) {
                 space();
             }
         },
         1, u'a'},
        {"closed while its files came back",
         [&] {
             preview(u'a');
             readOnly();
             space();
         },
         1, std::nullopt},
        {"closed and opened again while its files came back",
         [&] {
             preview(u'a');
             readOnly();
             space();
             space();
         },
         1, u'a'},
        {"opened again once the read was given up",
         [&] {
             preview(u'a');
             space();
             readOnly();
             space();
         },
         1, u'a'},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        readBytes = 0;
        const int updates = panelHost.preview->updateCount();
        each.steps();
        settle();
        EXPECT_EQ(readBytes, each.reads * listBytes);
        EXPECT_EQ(panelHost.preview->isVisible(), each.shown.has_value());
        if (each.shown) {
            EXPECT_EQ(panelHost.preview->updateCount(), updates + 1);
            ASSERT_EQ(panelHost.preview->files().size(), 5000);
            EXPECT_EQ(panelHost.preview->files().at(0), file(*each.shown, 0));
            EXPECT_EQ(panelHost.preview->files().at(4999), file(*each.shown, 4999));
            space();
        } else {
            EXPECT_EQ(panelHost.preview->updateCount(), updates);
        }
        settle();
        ASSERT_FALSE(panelHost.preview->isVisible());
    }
}

TEST_F(PanelOverFeatureTest, StoppedUtilityReportsTheChoiceFailed) {
    copyText(u"uno"_s);
    controller->show();
    feature->stop();
    host.system->trusted = true;
    press(36);
    finishChoice();
    EXPECT_TRUE(controller->isOpen());
    ASSERT_TRUE(model().message());
    EXPECT_EQ(model().message()->text, u"No se pudo usar el elemento."_s);
    EXPECT_TRUE(model().message()->isError);
}

} // namespace
} // namespace vellomira
