#include "App/ClipboardHistory/PanelModelFixture.h"

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;
using test::Entry;

const QString grantText =
    u"Copiado. Pulsa Ctrl+V para pegarlo: fuera de una sesión X11, Vellomira no puede pegar "
    u"por ti."_s;
const QString goneText = u"Copiado. La app donde estabas escribiendo ya no está abierta."_s;
const QString failedText = u"No se pudo usar el elemento."_s;

struct CommandTest : test::PanelModelTest {
    QStringList window;
    void SetUp() override {
        model.onHide = [this] { window.append(u"hide"_s); };
        model.onReveal = [this] { window.append(u"reveal"_s); };
        model.onQuickLook = [this] { window.append(u"quickLook"_s); };
        model.onOpenSettings = [this] { window.append(u"settings"_s); };
    }
    void setSettings(const std::function<void(ClipboardHistorySettings&)>& change) {
        ClipboardHistorySettings settings = feature.settings();
        change(settings);
        feature.setSettings(settings);
    }
};

TEST_F(CommandTest, ChooseCommandsAndTheDefaultAction) {
    const QList<QUuid> ids = texts(3);
    struct Case {
        const char* name;
        ClipboardHistorySettings::ChooseAction action;
        PanelCommand command;
        bool plain;
        bool paste;
    };
    using Action = ClipboardHistorySettings::ChooseAction;
    const Case cases[] = {
        {"choosePastes", Action::paste, PanelCommand::Kind::choose, false, true},
        {"chooseCopies", Action::copy, PanelCommand::Kind::choose, false, false},
        {"alternateOfPaste", Action::paste, PanelCommand::Kind::chooseAlternate, false, false},
        {"alternateOfCopy", Action::copy, PanelCommand::Kind::chooseAlternate, false, true},
        {"plainAlwaysPastes", Action::copy, PanelCommand::Kind::choosePlain, true, true},
        {"copy", Action::paste, PanelCommand::Kind::copy, false, false},
        {"copyPlain", Action::paste, PanelCommand::Kind::copyPlain, true, false},
    };
    for (const Case& row : cases) {
        setSettings([&](ClipboardHistorySettings& s) { s.chooseAction = row.action; });
        feature.choices.clear();
        model.perform(row.command);
        settle();
        ASSERT_EQ(feature.choices.size(), 1) << row.name;
        EXPECT_EQ(feature.choices[0].ids, QList<QUuid>{ids[0]}) << row.name;
        EXPECT_EQ(feature.choices[0].plain, row.plain) << row.name;
        EXPECT_EQ(feature.choices[0].paste, row.paste) << row.name;
    }
}

TEST_F(CommandTest, ChooseIndexPicksTheNthVisible) {
    const QList<QUuid> ids = texts(4);
    model.perform(PanelCommand::chooseIndex(3));
    settle();
    EXPECT_EQ(model.selection(), QSet<QUuid>{ids[2]});
    ASSERT_EQ(feature.choices.size(), 1);
    EXPECT_EQ(feature.choices[0].ids, QList<QUuid>{ids[2]});
    model.perform(PanelCommand::chooseIndex(5));
    model.perform(PanelCommand::chooseIndex(0));
    settle();
    EXPECT_EQ(feature.choices.size(), 1);
}

TEST_F(CommandTest, ChoosingHidesAndPastesIntoTheTarget) {
    texts(2);
    const SourceApp textEditor{u"org.gnome.TextEditor"_s, u"Editor"_s, 42};
    model.setTarget(textEditor);
    feature.holdChoices = true;
    model.perform(PanelCommand::Kind::choose);
    // Hidden before the pasteboard is written.
    EXPECT_EQ(window, QStringList{u"hide"_s});
    EXPECT_TRUE(feature.choices.isEmpty());
    settle();
    ASSERT_EQ(feature.choices.size(), 1);
    EXPECT_EQ(feature.choices[0].target, textEditor);
    feature.finishChoice(ChooseOutcome::pasted);
    EXPECT_EQ(window, QStringList{u"hide"_s});
    EXPECT_EQ(model.message(), std::nullopt);
}

TEST_F(CommandTest, OutcomesThatDidNotPaste) {
    struct Case {
        const char* name;
        bool accessibility;
        bool keepOnTop;
        ChooseOutcome outcome;
        QStringList window;
        QString text;
        bool isError;
        bool hasAction;
    };
    const Case cases[] = {
        // Outside an X11 session there is nothing to grant: no button.
        {"noAccessibilityStaysOpen",
         false,
         false,
         ChooseOutcome::copiedWithoutPaste,
         {},
         grantText,
         false,
         false},
        {"targetGone",
         true,
         false,
         ChooseOutcome::copiedWithoutPaste,
         {u"hide"_s, u"reveal"_s},
         goneText,
         false,
         false},
        {"targetGoneKeptOnTop",
         true,
         true,
         ChooseOutcome::copiedWithoutPaste,
         {},
         goneText,
         false,
         false},
        {"failed",
         true,
         false,
         ChooseOutcome::failed,
         {u"hide"_s, u"reveal"_s},
         failedText,
         true,
         false},
    };
    for (const Case& row : cases) {
        texts(1);
        window.clear();
        feature.accessibility = row.accessibility;
        feature.chooseAnswer = row.outcome;
        setSettings([&](ClipboardHistorySettings& s) { s.keepOnTop = row.keepOnTop; });
        model.perform(PanelCommand::Kind::choose);
        settle();
        EXPECT_EQ(window, row.window) << row.name;
        ASSERT_TRUE(model.message()) << row.name;
        EXPECT_EQ(model.message()->text, row.text) << row.name;
        EXPECT_EQ(model.message()->isError, row.isError) << row.name;
        EXPECT_EQ(model.message()->action.has_value(), row.hasAction) << row.name;
        EXPECT_EQ(announcer.announced().last(), row.text) << row.name;
        // Only a message without a button goes away by itself.
        scheduler.advance(5.0);
        EXPECT_EQ(model.message().has_value(), row.hasAction) << row.name;
    }
}

TEST_F(CommandTest, ATargetStillOpenThatWasNotPastedIntoIsToldOnlyKeysThatPasteTheCopy) {
    struct Case {
        const char* name;
        ClipboardPanelFeature::ManualPaste paste;
        QString text;
    };
    const Case cases[] = {
        {"a terminal that pastes the clipboard",
         {false, u"Ctrl+Shift+V"_s},
         u"Copiado. Pulsa Ctrl+Shift+V para pegarlo."_s},
        // xterm's Shift+Insert would paste the user's own selection.
        {"a terminal that pastes only the primary selection",
         {false, std::nullopt},
         u"Copiado. La app donde estabas escribiendo no puede pegarlo."_s},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        texts(1);
        window.clear();
        model.setTarget(SourceApp{u"debian-xterm"_s, u"XTerm"_s, 42});
        feature.chooseAnswer = ChooseOutcome::copiedWithoutPaste;
        feature.targetPaste = row.paste;
        model.perform(PanelCommand::Kind::choose);
        settle();
        EXPECT_EQ(window, (QStringList{u"hide"_s, u"reveal"_s}));
        ASSERT_TRUE(model.message());
        EXPECT_EQ(model.message()->text, row.text);
        EXPECT_FALSE(model.message()->isError);
        EXPECT_FALSE(model.message()->action);
    }
}

TEST_F(CommandTest, CopyingNeverShowsAMessage) {
    texts(1);
    feature.accessibility = false;
    model.perform(PanelCommand::Kind::copy);
    settle();
    EXPECT_EQ(window, QStringList{u"hide"_s});
    EXPECT_EQ(model.message(), std::nullopt);
}

TEST_F(CommandTest, OlderMessageClearingLeavesANewerOneAlone) {
    texts(1);
    model.show(u"primero"_s, false, std::nullopt);
    scheduler.advance(3.0);
    model.show(u"segundo"_s, false, std::nullopt);
    scheduler.advance(2.5);
    ASSERT_TRUE(model.message());
    EXPECT_EQ(model.message()->text, u"segundo"_s);
    scheduler.advance(2.5);
    EXPECT_EQ(model.message(), std::nullopt);
}

TEST_F(CommandTest, DeletingSelectsTheNeighbourAndCountsWhatWasRemoved) {
    struct Case {
        const char* name;
        int count;
        QList<int> deleted;
        std::optional<int> selectedAfter;
        QString message;
    };
    const Case cases[] = {
        {"one", 3, {1}, 2, u"Elemento eliminado. Pulsa Ctrl+Z para deshacer."_s},
        {"three", 5, {0, 1, 2}, 3, u"3 elementos eliminados. Pulsa Ctrl+Z para deshacer."_s},
        {"lastSelectsTheOneBefore",
         3,
         {2},
         1,
         u"Elemento eliminado. Pulsa Ctrl+Z para deshacer."_s},
        {"allLeavesNothing",
         2,
         {0, 1},
         std::nullopt,
         u"2 elementos eliminados. Pulsa Ctrl+Z para deshacer."_s},
        {"firstAndLastLeaveTheMiddle",
         3,
         {0, 2},
         1,
         u"2 elementos eliminados. Pulsa Ctrl+Z para deshacer."_s},
        {"secondAndLastOfTenSelectTheFirst",
         10,
         {1, 9},
         0,
         u"2 elementos eliminados. Pulsa Ctrl+Z para deshacer."_s},
    };
    for (const Case& row : cases) {
        const QList<QUuid> ids = texts(row.count);
        model.selectOnly(ids[row.deleted[0]]);
        for (const int i : row.deleted.mid(1)) {
            model.click(ids[i], true, false);
        }
        ASSERT_EQ(model.selection().size(), row.deleted.size()) << row.name;
        model.perform(PanelCommand::Kind::delete_);
        if (row.selectedAfter) {
            EXPECT_EQ(model.selection(), QSet<QUuid>{ids[*row.selectedAfter]}) << row.name;
            EXPECT_EQ(model.focusID(), ids[*row.selectedAfter]) << row.name;
        } else {
            EXPECT_TRUE(model.selection().isEmpty()) << row.name;
        }
        ASSERT_TRUE(model.message()) << row.name;
        EXPECT_EQ(model.message()->text, row.message) << row.name;
        model.deactivate();
    }
}

TEST_F(CommandTest, DeletionMessageCountsOnlyEntriesStillThere) {
    const QList<QUuid> ids = texts(3);
    // Another path removed one of them while the panel still showed it.
    feature.mutableStore().remove({ids[1]});
    model.remove({ids[0], ids[1]});
    ASSERT_TRUE(model.message());
    EXPECT_EQ(model.message()->text, u"Elemento eliminado. Pulsa Ctrl+Z para deshacer."_s);

    // Nothing left to remove: nothing to undo, nothing said.
    model.clearMessage();
    model.remove({ids[1]});
    EXPECT_EQ(model.message(), std::nullopt);
    EXPECT_EQ(model.undoStack().size(), 1);
}

TEST_F(CommandTest, UndoRedoAndANewDeleteEmptiesRedo) {
    const QList<QUuid> ids = texts(4);
    model.click(ids[1], false, false);
    model.click(ids[2], true, false);
    model.perform(PanelCommand::Kind::delete_);
    EXPECT_EQ(model.visible().size(), 2);

    model.perform(PanelCommand::Kind::undo);
    EXPECT_EQ(visibleIDs(), ids);
    EXPECT_EQ(model.selection(), (QSet<QUuid>{ids[1], ids[2]}));
    EXPECT_EQ(model.anchorID(), ids[1]);
    EXPECT_EQ(model.focusID(), ids[1]);

    model.clearMessage();
    model.perform(PanelCommand::Kind::redo);
    EXPECT_EQ(model.visible().size(), 2);
    EXPECT_EQ(model.message(), std::nullopt);
    model.perform(PanelCommand::Kind::undo);
    EXPECT_EQ(visibleIDs(), ids);
    EXPECT_EQ(model.redoStack().size(), 1);

    model.click(ids[3], false, false);
    model.perform(PanelCommand::Kind::delete_);
    EXPECT_TRUE(model.redoStack().isEmpty());
    model.perform(PanelCommand::Kind::redo);
    EXPECT_EQ(model.visible().size(), 3);
}

TEST_F(CommandTest, UndoOfEntriesASearchHidesKeepsTheSelection) {
    const QList<QUuid> ids = open({Entry{u"uno"_s}, Entry{u"dos"_s}, Entry{u"tres"_s}});
    model.click(ids[0], false, false);
    model.perform(PanelCommand::Kind::delete_);
    model.setQuery(u"tres"_s);
    const QSet<QUuid> before = model.selection();
    model.perform(PanelCommand::Kind::undo);
    EXPECT_TRUE(feature.store().item(ids[0]));
    EXPECT_EQ(model.selection(), before);
}

TEST_F(CommandTest, ClosingCommitsTheDeletionsAndForgetsUndo) {
    const QList<QUuid> ids = texts(3);
    model.perform(PanelCommand::Kind::delete_);
    model.perform(PanelCommand::Kind::undo);
    model.perform(PanelCommand::Kind::redo);
    model.deactivate();
    ASSERT_EQ(feature.committed.size(), 1);
    ASSERT_EQ(feature.committed[0].size(), 1);
    EXPECT_EQ(feature.committed[0][0].itemIDs(), QList<QUuid>{ids[0]});
    model.activate(true);
    model.perform(PanelCommand::Kind::undo);
    EXPECT_FALSE(feature.store().item(ids[0]));
}

TEST_F(CommandTest, CutCopiesThenDeletes) {
    const QList<QUuid> ids = texts(2);
    model.perform(PanelCommand::Kind::cut);
    settle();
    ASSERT_EQ(feature.choices.size(), 1);
    EXPECT_FALSE(feature.choices[0].paste);
    EXPECT_EQ(feature.choices[0].target, std::nullopt);
    EXPECT_FALSE(feature.store().item(ids[0]));
    EXPECT_TRUE(window.isEmpty());

    feature.chooseAnswer = ChooseOutcome::failed;
    model.perform(PanelCommand::Kind::cut);
    settle();
    EXPECT_TRUE(feature.store().item(ids[1]));
    ASSERT_TRUE(model.message());
    EXPECT_EQ(model.message()->text, failedText);
    EXPECT_TRUE(model.message()->isError);
}

TEST_F(CommandTest, FavouriteCommand) {
    const QList<QUuid> ids = open({Entry{u"a"_s, ItemKind::text, {}, true}, Entry{u"b"_s}});
    model.perform(PanelCommand::Kind::selectAll);
    model.perform(PanelCommand::Kind::toggleFavorite);
    EXPECT_TRUE(feature.store().item(ids[1])->isFavorite);
    model.perform(PanelCommand::Kind::toggleFavorite);
    EXPECT_FALSE(feature.store().item(ids[0])->isFavorite);
    EXPECT_FALSE(feature.store().item(ids[1])->isFavorite);
    EXPECT_EQ(feature.favoriteCalls.size(), 2);
}

TEST_F(CommandTest, OpenAndRevealHandOverOnlyWhatTheFeatureServes) {
    const QList<QUuid> ids = open({
        Entry{u"https://a.example"_s, ItemKind::link},
        Entry{u"/tmp/a.txt"_s, ItemKind::file},
        Entry{u"ana@example.com"_s, ItemKind::email},
        Entry{u"sonido"_s, ItemKind::audio},
        Entry{u"texto"_s, ItemKind::text},
        Entry{u"/tmp/secreto"_s, ItemKind::file, {}, false, true},
    });
    model.perform(PanelCommand::Kind::selectAll);
    model.perform(PanelCommand::Kind::open);
    EXPECT_EQ(feature.opened, (QList<QUuid>{ids[0], ids[1], ids[2]}));
    model.perform(PanelCommand::Kind::revealInFinder);
    EXPECT_EQ(feature.revealedInFinder, QList<QUuid>{ids[1]});
}

TEST_F(CommandTest, TileSizeSteps) {
    using Size = ClipboardHistorySettings::TileSize;
    texts(1);
    model.perform(PanelCommand::Kind::largerTiles);
    EXPECT_EQ(feature.settings().tileSize, Size::large);
    model.perform(PanelCommand::Kind::largerTiles);
    EXPECT_EQ(feature.settings().tileSize, Size::large);
    model.perform(PanelCommand::Kind::smallerTiles);
    model.perform(PanelCommand::Kind::smallerTiles);
    model.perform(PanelCommand::Kind::smallerTiles);
    EXPECT_EQ(feature.settings().tileSize, Size::small);
    EXPECT_EQ(feature.updateCalls, 5);
    EXPECT_EQ(feature.settingsSaves, 3);
}

TEST_F(CommandTest, PanelCommands) {
    texts(1);
    model.perform(PanelCommand::Kind::toggleSidebar);
    EXPECT_FALSE(model.showSidebar());
    model.perform(PanelCommand::Kind::toggleKeepOnTop);
    EXPECT_TRUE(feature.settings().keepOnTop);
    model.perform(PanelCommand::Kind::togglePause);
    EXPECT_TRUE(feature.isPaused());
    model.perform(PanelCommand::Kind::quickLook);
    model.perform(PanelCommand::Kind::openSettings);
    model.perform(PanelCommand::Kind::close);
    EXPECT_EQ(window, (QStringList{u"quickLook"_s, u"hide"_s, u"settings"_s, u"hide"_s}));
}

TEST_F(CommandTest, EmptySelectionDoesNothing) {
    put({});
    model.activate(true);
    for (const PanelCommand command :
         {PanelCommand(PanelCommand::Kind::choose), PanelCommand(PanelCommand::Kind::cut),
          PanelCommand(PanelCommand::Kind::delete_), PanelCommand(PanelCommand::Kind::undo),
          PanelCommand(PanelCommand::Kind::redo),
          PanelCommand(PanelCommand::Kind::toggleFavorite)}) {
        model.perform(command);
    }
    settle();
    EXPECT_TRUE(feature.choices.isEmpty());
    EXPECT_TRUE(feature.calls.isEmpty());
    EXPECT_TRUE(feature.favoriteCalls.isEmpty());
    EXPECT_TRUE(window.isEmpty());
}

} // namespace
} // namespace vellomira
