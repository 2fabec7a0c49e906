#include "Features/ClipboardHistory/HistoryStore.h"

#include <gtest/gtest.h>

namespace vellomira {
namespace {

// Entries named by one letter: the letter is their text, fingerprint and the last byte of
// their identifier, so tests read as the examples they come from.
QUuid idOf(char name) {
    return QUuid(0x11111111, 0x2222, 0x4333, 0x84, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55,
                 static_cast<uchar>(name));
}

ClipboardItem entry(char name, double lastUsed = 1000) {
    ClipboardItem item;
    item.id = idOf(name);
    item.kind = ItemKind::text;
    item.text = QString(QChar::fromLatin1(name));
    item.fingerprint = QStringLiteral("fp-") + QChar::fromLatin1(name);
    item.firstCopiedAt = Date{lastUsed};
    item.lastUsedAt = Date{lastUsed};
    return item;
}

// Builds a store whose items read top to bottom as `names`.
HistoryStore storeOf(const char* names) {
    QList<ClipboardItem> items;
    for (const char* c = names; *c; ++c) {
        items.append(entry(*c));
    }
    return HistoryStore(HistoryIndex::make(items, {}));
}

std::string order(const HistoryStore& store) {
    std::string names;
    for (const ClipboardItem& item : store.items()) {
        names += static_cast<char>(item.id.data4[7]);
    }
    return names;
}

std::string members(const HistoryStore& store, const QUuid& listID) {
    std::string names;
    const std::optional<ItemList> list = store.list(listID);
    if (!list) {
        return "(no list)";
    }
    for (const QUuid& id : list->itemIDs) {
        names += static_cast<char>(id.data4[7]);
    }
    return names;
}

const QUuid listL = QUuid(0xaaaaaaaa, 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 1);

TEST(HistoryStoreRecordTest, AKnownFingerprintPromotesTheEntryKeepingItsIdentity) {
    HistoryStore store = storeOf("ABCDEFG");
    store.setFavorite(true, {idOf('F')});
    store.setLinkTitle(QStringLiteral("Título"), idOf('F'));
    store.setWindowTitle(QStringLiteral("Old window"), idOf('F'));

    ClipboardItem copy = entry('Z', 5000);
    copy.fingerprint = QStringLiteral("fp-F");
    copy.sourceBundleID = QStringLiteral("com.example.new");
    copy.sourceName = QStringLiteral("New");
    const auto result = store.record(copy);

    EXPECT_EQ(result, HistoryStore::RecordResult::promoted(idOf('F')));
    EXPECT_EQ(order(store), "FABCDEG");
    const ClipboardItem& top = store.items()[0];
    EXPECT_EQ(top.lastUsedAt, Date{5000});
    EXPECT_EQ(top.firstCopiedAt, Date{1000});
    EXPECT_EQ(top.sourceBundleID, copy.sourceBundleID);
    EXPECT_EQ(top.sourceName, copy.sourceName);
    // The new copy had no window title yet: the old one goes with the old source.
    EXPECT_EQ(top.windowTitle, std::nullopt);
    EXPECT_TRUE(top.isFavorite);
    EXPECT_EQ(top.linkTitle, QStringLiteral("Título"));
    EXPECT_EQ(top.text, QStringLiteral("F"));
}

TEST(HistoryStoreRecordTest, ANewFingerprintGoesOnTop) {
    HistoryStore store;
    EXPECT_EQ(store.record(entry('A')), HistoryStore::RecordResult::inserted(idOf('A')));
    EXPECT_EQ(store.record(entry('B')), HistoryStore::RecordResult::inserted(idOf('B')));
    EXPECT_EQ(order(store), "BA");
}

TEST(HistoryStoreRecordTest, SharedFingerprintsMergeIntoTheTopmost) {
    HistoryStore store = storeOf("ABC");
    ClipboardItem twin = entry('X');
    twin.fingerprint = QStringLiteral("fp-C");
    store.restore(Removal{{{1, twin}}, {}});
    ASSERT_EQ(order(store), "AXBC");
    EXPECT_EQ(store.record(entry('C')), HistoryStore::RecordResult::promoted(idOf('X')));
    EXPECT_EQ(order(store), "XABC");
}

TEST(HistoryStoreTest, MarkUsedPromotesInTheGivenOrderOrOnlyTouchesTheDate) {
    HistoryStore promoted = storeOf("ACB");
    promoted.markUsed({idOf('B'), idOf('A'), idOf('Q')}, Date{9}, true);
    EXPECT_EQ(order(promoted), "BAC");
    EXPECT_EQ(promoted.item(idOf('B'))->lastUsedAt, Date{9});
    EXPECT_EQ(promoted.item(idOf('C'))->lastUsedAt, Date{1000});

    HistoryStore kept = storeOf("ACB");
    kept.markUsed({idOf('B'), idOf('A')}, Date{9}, false);
    EXPECT_EQ(order(kept), "ACB");
    EXPECT_EQ(kept.item(idOf('A'))->lastUsedAt, Date{9});
}

TEST(HistoryStoreTest, LaterOperationsSeeWhatEarlierOnesChanged) {
    // Each step reads what the one before wrote: order, favourites, dates and fingerprints.
    HistoryStore store = storeOf("ABCDE");
    store.markUsed({idOf('E')}, Date{500000}, true);
    ASSERT_EQ(order(store), "EABCD");
    store.setFavorite(true, {idOf('A')});
    EXPECT_EQ(store.enforce(HistoryLimit::days(1), Date{500000}),
              (QList<QUuid>{idOf('B'), idOf('C'), idOf('D')}));
    EXPECT_EQ(order(store), "EA");
    EXPECT_EQ(store.record(entry('D')), HistoryStore::RecordResult::inserted(idOf('D')));
    EXPECT_EQ(store.record(entry('A')), HistoryStore::RecordResult::promoted(idOf('A')));
    EXPECT_EQ(order(store), "ADE");
    store.setFavorite(false, {idOf('A')});
    EXPECT_EQ(store.enforce(HistoryLimit::count(1), Date{0}), (QList<QUuid>{idOf('D'), idOf('E')}));
    EXPECT_EQ(store.record(entry('E')), HistoryStore::RecordResult::inserted(idOf('E')));
}

TEST(HistoryStoreTest, RemoveRecordsPlacesAndRestoreGivesTheStoreBack) {
    HistoryStore store = storeOf("ABCD");
    store.createList(QStringLiteral("L"), listL);
    store.add({idOf('B'), idOf('C'), idOf('D')}, listL);
    const HistoryStore before = store;

    const Removal removal = store.remove({idOf('A'), idOf('C'), idOf('C'), idOf('Z')});
    ASSERT_EQ(removal.entries.size(), 2);
    EXPECT_EQ(removal.entries[0].position, 0);
    EXPECT_EQ(removal.entries[1].position, 2);
    EXPECT_EQ(removal.itemIDs(), (QList<QUuid>{idOf('A'), idOf('C')}));
    EXPECT_EQ(removal.memberships, (QList<Removal::Membership>{{listL, 1, idOf('C')}}));
    EXPECT_EQ(order(store), "BD");
    EXPECT_EQ(members(store, listL), "BD");

    store.restore(removal);
    EXPECT_EQ(store, before);
}

TEST(HistoryStoreTest, RestoreClampsToTheShrunkHistoryAndNeverDuplicates) {
    HistoryStore store = storeOf("ABCDEFGHIJ");
    const Removal removal = store.remove({idOf('I')});
    ASSERT_EQ(removal.entries[0].position, 8);
    store.remove({idOf('A'), idOf('B'), idOf('C'), idOf('D'), idOf('E'), idOf('F'), idOf('G')});
    ASSERT_EQ(order(store), "HJ");
    store.record(entry('K'));
    store.restore(removal);
    EXPECT_EQ(order(store), "KHJI");
    store.restore(removal);
    EXPECT_EQ(order(store), "KHJI");
}

TEST(HistoryStoreTest, RestoreOfAHandMadeRecordInsertsInItsOwnOrder) {
    HistoryStore store = storeOf("AB");
    store.restore(Removal{{{1, entry('X')}, {1, entry('Y')}, {-4, entry('Z')}}, {}});
    EXPECT_EQ(order(store), "ZAYXB");
}

TEST(HistoryStoreTest, ClearingKeepsProtectedEntriesAndALargeRemovalUndoesExactly) {
    HistoryStore store;
    for (int i = 0; i < 3000; ++i) {
        ClipboardItem item = entry('x');
        item.id = QUuid::createUuid();
        item.fingerprint = QString::number(i);
        store.record(item);
    }
    const QUuid favourite = store.items()[1500].id;
    store.setFavorite(true, {favourite});
    const HistoryStore before = store;

    const QList<QUuid> cleared = store.clearUnprotected();
    ASSERT_EQ(cleared.size(), 2999);
    EXPECT_EQ(cleared.front(), before.items()[0].id);
    EXPECT_EQ(cleared.back(), before.items()[2999].id);
    ASSERT_EQ(store.items().size(), 1);
    EXPECT_EQ(store.items()[0].id, favourite);

    // Every other entry, so that the undo interleaves with what stayed.
    HistoryStore again = before;
    QList<QUuid> ids;
    for (qsizetype i = 0; i < before.items().size(); i += 2) {
        ids.append(before.items()[i].id);
    }
    const Removal removal = again.remove(ids);
    EXPECT_EQ(removal.entries.size(), 1500);
    again.restore(removal);
    EXPECT_EQ(again, before);
}

TEST(HistoryStoreLimitTest, ProtectedEntriesDoNotCountAndStay) {
    HistoryStore store = storeOf("FABC");
    store.setFavorite(true, {idOf('F')});
    EXPECT_EQ(store.enforce(HistoryLimit::count(2), Date{0}), QList<QUuid>{idOf('C')});
    EXPECT_EQ(order(store), "FAB");

    store.createList(QStringLiteral("L"), listL);
    store.add({idOf('B')}, listL);
    EXPECT_TRUE(store.isProtected(idOf('B')));
    EXPECT_EQ(store.enforce(HistoryLimit::count(1), Date{0}), QList<QUuid>{});
    store.deleteList(listL);
    EXPECT_FALSE(store.isProtected(idOf('B')));
    EXPECT_EQ(store.enforce(HistoryLimit::count(1), Date{0}), QList<QUuid>{idOf('B')});
    EXPECT_EQ(order(store), "FA");
}

TEST(HistoryStoreLimitTest, DaysAreFixedSpansAndTheBoundaryStays) {
    QList<ClipboardItem> items{entry('A', 100000 - 86400), entry('B', 100000 - 86401),
                               entry('C', 100000 - 86401)};
    items[2].isFavorite = true;
    HistoryStore store(HistoryIndex::make(items, {}));
    EXPECT_EQ(store.enforce(HistoryLimit::days(1), Date{100000}), QList<QUuid>{idOf('B')});
    EXPECT_EQ(order(store), "AC");
}

TEST(HistoryStoreLimitTest, TheHardCapAppliesUnderEveryLimit) {
    for (const HistoryLimit limit : {HistoryLimit::count(50000), HistoryLimit::days(365)}) {
        HistoryStore store;
        QList<QUuid> bottom;
        for (int i = 0; i < 10005; ++i) {
            ClipboardItem item = entry('x', 0);
            item.id = QUuid::createUuid();
            item.fingerprint = QString::number(i);
            if (i < 5) {
                bottom.prepend(item.id);
            }
            store.record(item);
        }
        EXPECT_EQ(store.enforce(limit, Date{10}), bottom);
        EXPECT_EQ(store.items().size(), 10000);
    }
}

TEST(HistoryStoreListTest, AddingSkipsRepeatsAndStrangers) {
    HistoryStore store = storeOf("AB");
    store.createList(QStringLiteral("L"), listL);
    store.add({idOf('A'), idOf('A'), idOf('Z')}, listL);
    EXPECT_EQ(members(store, listL), "A");
    const HistoryStore before = store;
    store.add({idOf('B')}, QUuid::createUuid());
    EXPECT_EQ(store, before);
    store.add({idOf('B')}, listL);
    store.removeFromList({idOf('A'), idOf('Z')}, listL);
    EXPECT_EQ(members(store, listL), "B");
    EXPECT_EQ(order(store), "AB");
}

TEST(HistoryStoreListTest, ListsAreRenamedAndDeletedByIdentifier) {
    HistoryStore store;
    EXPECT_EQ(store.createList(QStringLiteral("Uno"), listL), listL);
    store.createList(QStringLiteral("Dos"), idOf('2'));
    store.renameList(listL, QStringLiteral("Primera"));
    EXPECT_EQ(store.lists()[0].name, QStringLiteral("Primera"));
    store.renameList(idOf('9'), QStringLiteral("x"));
    store.deleteList(listL);
    ASSERT_EQ(store.lists().size(), 1);
    EXPECT_EQ(store.lists()[0].name, QStringLiteral("Dos"));
}

TEST(HistoryStoreTest, TitlesGoToTheFirstEntryAndNeverOntoAPrivateOne) {
    QList<ClipboardItem> items{entry('A'), entry('P')};
    items[1].isPrivate = true;
    items[1].windowTitle = QStringLiteral("kept");
    HistoryStore store(HistoryIndex::make(items, {}));
    store.setWindowTitle(QStringLiteral("Banco — contraseñas"), idOf('P'));
    EXPECT_EQ(store.item(idOf('P'))->windowTitle, QStringLiteral("kept"));
    store.setWindowTitle(QStringLiteral("Notas"), idOf('A'));
    EXPECT_EQ(store.item(idOf('A'))->windowTitle, QStringLiteral("Notas"));
    store.setLinkTitle(QStringLiteral("t"), idOf('A'));
    store.setLinkTitle(std::nullopt, idOf('A'));
    EXPECT_EQ(store.item(idOf('A'))->linkTitle, std::nullopt);
    EXPECT_EQ(store.index(), HistoryIndex::make(store.items(), store.lists()));
}

TEST(HistoryLimitTest, OnlyPresetsReadBack) {
    EXPECT_EQ(HistoryLimit::fromRawValue(QStringLiteral("days:7")), HistoryLimit::days(7));
    EXPECT_EQ(HistoryLimit::default_.rawValue(), QStringLiteral("count:1000"));
    for (const char* text : {"count:300", "Count:20", "count: 20", "count:020", "days:30 ", ""}) {
        EXPECT_EQ(HistoryLimit::fromRawValue(QString::fromUtf8(text)), std::nullopt) << text;
    }
    for (const HistoryLimit& preset : HistoryLimit::presets) {
        EXPECT_EQ(HistoryLimit::fromRawValue(preset.rawValue()), preset);
    }
}

} // namespace
} // namespace vellomira
