#include "App/ClipboardHistory/DateBucketBoundaries.h"
#include "App/ClipboardHistory/PanelModelFixture.h"
#include "App/ClipboardHistory/PanelSearchField.h"

#include <gmock/gmock.h>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;
using test::Entry;
using ::testing::ElementsAre;

struct PanelStateTest : test::PanelModelTest {
    int refreshes = 0;
    void SetUp() override {
        // A closed panel only drops what it showed; a refresh happens while it is open.
        QObject::connect(&model, &HistoryPanelModel::contentChanged, [this] {
            if (model.isActive()) {
                ++refreshes;
            }
        });
    }
    QStringList groupIDs() const {
        QStringList ids;
        for (const HistoryGroup& group : model.groups()) {
            ids.append(group.id);
        }
        return ids;
    }
};

TEST_F(PanelStateTest, ClosedPanelRefreshesOnceWhenOpened) {
    put({Entry{u"uno"_s}});
    for (int i = 0; i < 10; ++i) {
        feature.mutableStore().record(test::makeItem(Entry{u"copia %1"_s.arg(i)}, clock.now()));
        feature.publishStore();
    }
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(model.isDirty());
    model.activate(true);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(model.visible().size(), 11);
    EXPECT_EQ(model.selection(), QSet<QUuid>{model.visible().first()->id});
    EXPECT_EQ(model.focusID(), model.visible().first()->id);
    EXPECT_EQ(model.anchorID(), model.visible().first()->id);
}

TEST_F(PanelStateTest, SectionsPickTheirEntriesInHistoryOrder) {
    const QUuid listID = QUuid::createUuid();
    const QList<QUuid> ids = put({
        Entry{u"a"_s, ItemKind::text, u"Safari"_s, true},
        Entry{u"https://b.example"_s, ItemKind::link, u"Notas"_s},
        Entry{u"c"_s, ItemKind::code, u"Safari"_s, true},
        Entry{u"d"_s, ItemKind::link},
    });
    // Added to the list in the opposite order of the history.
    feature.mutableStore().createList(u"Trabajo"_s, listID);
    feature.mutableStore().add({ids[3], ids[0]}, listID);
    feature.publishStore();
    model.activate(true);

    struct Case {
        const char* name;
        HistorySection section;
        QList<QUuid> expected;
    };
    const Case cases[] = {
        {"history", HistorySection::history(), ids},
        {"favorites", HistorySection::favorites(), {ids[0], ids[2]}},
        {"list", HistorySection::list(listID), {ids[0], ids[3]}},
        {"deletedList", HistorySection::list(QUuid::createUuid()), {}},
        {"app", HistorySection::app(u"Safari"_s), {ids[0], ids[2]}},
        {"appIsExact", HistorySection::app(u"safari"_s), {}},
        {"kind", HistorySection::kind(ItemKind::link), {ids[1], ids[3]}},
        {"kindAbsent", HistorySection::kind(ItemKind::image), {}},
    };
    for (const Case& row : cases) {
        model.setSection(row.section);
        EXPECT_EQ(visibleIDs(), row.expected) << row.name;
    }
}

TEST_F(PanelStateTest, SettingTheSameSectionDoesNotRefresh) {
    texts(2);
    const int before = refreshes;
    model.setSection(HistorySection::history());
    EXPECT_EQ(refreshes, before);
    model.setSection(HistorySection::favorites());
    EXPECT_EQ(refreshes, before + 1);
}

TEST_F(PanelStateTest, BlankQueryIsNoSearch) {
    texts(3);
    const int before = refreshes;
    model.setQuery(u"   \t"_s);
    // Any change of the text refreshes, but blanks search nothing and keep the text as typed.
    EXPECT_EQ(refreshes, before + 1);
    EXPECT_EQ(model.visible().size(), 3);
    EXPECT_EQ(model.query(), u"   \t"_s);
    EXPECT_FALSE(HistoryPanelModel::isSearching(model.query()));
}

TEST_F(PanelStateTest, SearchFiltersTheSectionAndKeepsHistoryOrder) {
    const QList<QUuid> ids = open({
        Entry{u"manzana roja"_s, ItemKind::text, u"Notas"_s},
        Entry{u"pera"_s, ItemKind::text, u"Safari"_s},
        Entry{u"Manzana verde"_s, ItemKind::text, u"Safari"_s},
        Entry{u"canción"_s},
    });
    model.setQuery(u"MANZANA"_s);
    EXPECT_EQ(visibleIDs(), (QList<QUuid>{ids[0], ids[2]}));
    model.setSection(HistorySection::app(u"Safari"_s));
    EXPECT_EQ(visibleIDs(), QList<QUuid>{ids[2]});
    model.setSection(HistorySection::history());
    model.setQuery(u"cancion manzana"_s);
    EXPECT_TRUE(model.visible().isEmpty());
    EXPECT_TRUE(model.groups().isEmpty());
    EXPECT_TRUE(model.selection().isEmpty());
}

TEST_F(PanelStateTest, StoreChangeBetweenKeystrokesSeesTheNewEntry) {
    texts(2);
    model.setQuery(u"t"_s);
    model.setQuery(u"te"_s);
    feature.mutableStore().record(test::makeItem(Entry{u"tela"_s}, clock.now()));
    feature.publishStore();
    EXPECT_EQ(model.visible().size(), 3);
    EXPECT_EQ(model.visible().first()->text, u"tela"_s);
}

TEST_F(PanelStateTest, TheSearchIndexIsBuiltOnItsQueueBeforeTheFirstLetter) {
    const std::shared_ptr<ManualWorkQueue::State> queue =
        workQueues.queue(HistoryPanelModel::searchQueueLabel);
    ASSERT_TRUE(queue);
    texts(3);
    EXPECT_GT(queue->pendingCount(), 0);
    // Two changes before the queue ran: the first build is skipped, the second made.
    feature.mutableStore().record(test::makeItem(Entry{u"tela"_s}, clock.now()));
    feature.publishStore();
    EXPECT_EQ(queue->drain(), 3);
    scheduler.runPending();

    // The first letter finds the index of the history as it is: nothing is left to build.
    model.setQuery(u"te"_s);
    EXPECT_EQ(queue->pendingCount(), 0);
    EXPECT_EQ(model.visible().size(), 4);
    EXPECT_EQ(model.visible().first()->text, u"tela"_s);
}

TEST_F(PanelStateTest, ALetterTypedWhileTheIndexIsBuiltSeesTheHistoryAsItIsNow) {
    const std::shared_ptr<ManualWorkQueue::State> queue =
        workQueues.queue(HistoryPanelModel::searchQueueLabel);
    texts(2);
    queue->drain();
    // The index of two entries reports only after a third has come: it is not the one used.
    feature.mutableStore().record(test::makeItem(Entry{u"tela"_s}, clock.now()));
    feature.publishStore();
    scheduler.runPending();
    model.setQuery(u"te"_s);
    EXPECT_EQ(model.visible().size(), 3);
    EXPECT_EQ(queue->pendingCount(), 0);
    scheduler.runPending();
    model.setQuery(u"tel"_s);
    ASSERT_EQ(model.visible().size(), 1);
    EXPECT_EQ(model.visible().first()->text, u"tela"_s);
}

TEST_F(PanelStateTest, ShortcutNumbersGoToTheFirstNineVisible) {
    const QList<QUuid> eleven = texts(11);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(model.shortcutIndex(eleven[i]), i + 1);
    }
    EXPECT_EQ(model.shortcutIndex(eleven[9]), std::nullopt);
    EXPECT_EQ(model.shortcutIndex(eleven[10]), std::nullopt);
    EXPECT_EQ(model.shortcutIndex(QUuid::createUuid()), std::nullopt);

    const QList<QUuid> three = texts(3);
    EXPECT_EQ(model.shortcutIndex(three[2]), 3);
}

TEST_F(PanelStateTest, HistoryIsGroupedByDateOtherSectionsAreOneGroup) {
    // The test clock stands on Monday 2026-01-05 at 09:00 UTC.
    const double day = 86400;
    const QList<QUuid> ids = open({
        Entry{u"hoy"_s, ItemKind::text, {}, true, false, 60},
        Entry{u"hace cuarenta días"_s, ItemKind::text, {}, false, false, 40 * day},
        Entry{u"ayer"_s, ItemKind::text, {}, true, false, day},
        Entry{u"hoy también"_s, ItemKind::text, {}, false, false, 120},
    });
    EXPECT_EQ(groupIDs(), (QStringList{u"today"_s, u"yesterday"_s, u"older"_s}));
    EXPECT_EQ(model.groups()[0].title, u"Hoy"_s);
    EXPECT_EQ(model.groups()[1].title, u"Ayer"_s);
    EXPECT_EQ(model.groups()[2].title, u"Anteriores"_s);
    EXPECT_EQ(model.groups()[0].items.size(), 2);
    EXPECT_EQ(model.groups()[0].items[1]->id, ids[3]);

    model.setSection(HistorySection::favorites());
    ASSERT_EQ(model.groups().size(), 1);
    EXPECT_EQ(model.groups()[0].id, u"all"_s);
    EXPECT_EQ(model.groups()[0].title, std::nullopt);
    EXPECT_EQ(model.groups()[0].items.size(), 2);
}

TEST_F(PanelStateTest, DateGroupsAgreeWithTheHistoryCalendar) {
    // Every hour over two months around the clock's now, in a zone with daylight saving.
    const HistoryCalendar madrid{QTimeZone("Europe/Madrid"), Qt::Monday};
    const Date now =
        Date::fromQDateTime(QDateTime(QDate(2026, 3, 30), QTime(0, 30), madrid.timeZone));
    const DateBucketBoundaries boundaries(now, madrid);
    for (int hour = -24 * 62; hour <= 24 * 10; ++hour) {
        const Date date = now.addingSeconds(hour * 3600.0 + 17);
        ASSERT_EQ(boundaries.bucket(date), vellomira::bucket(date, now, madrid)) << hour;
    }
}

TEST_F(PanelStateTest, SidebarFiltersCoverTheWholeHistory) {
    const QList<QUuid> ids = open({
        Entry{u"1"_s, ItemKind::link, u"beta"_s},
        Entry{u"2"_s, ItemKind::text, u"Beta"_s},
        Entry{u"3"_s, ItemKind::image, u"alfa"_s},
        Entry{u"4"_s, ItemKind::text},
        Entry{u"5"_s, ItemKind::text, u""_s},
        Entry{u"6"_s, ItemKind::text, u"alfa"_s},
    });
    model.setQuery(u"nada coincide"_s);
    model.setSection(HistorySection::favorites());
    // Sorted without regard to case; names equal but for case keep their history order.
    EXPECT_THAT(model.apps(),
                ElementsAre(HistoryAppEntry{u"alfa"_s, ids[2]}, HistoryAppEntry{u"beta"_s, ids[0]},
                            HistoryAppEntry{u"Beta"_s, ids[1]}));
    EXPECT_THAT(model.kinds(), ElementsAre(ItemKind::text, ItemKind::link, ItemKind::image));
}

TEST_F(PanelStateTest, SelectionFollowsWhatStaysVisible) {
    const QList<QUuid> ids = open({Entry{u"uno"_s}, Entry{u"dos"_s}, Entry{u"tres"_s}});
    model.click(ids[1], false, false);
    model.setQuery(u"tres"_s);
    // The selected entry left: the first visible one is selected, anchor and focus.
    EXPECT_EQ(model.selection(), QSet<QUuid>{ids[2]});
    EXPECT_EQ(model.focusID(), ids[2]);
    model.setQuery(u"ninguno"_s);
    EXPECT_TRUE(model.selection().isEmpty());
    EXPECT_EQ(model.focusID(), std::nullopt);
    EXPECT_EQ(model.anchorID(), std::nullopt);
}

TEST_F(PanelStateTest, ResetAfterIdleTime) {
    const Date now = clock.now();
    struct Case {
        const char* name;
        std::optional<qint64> minutes;
        std::optional<Date> closedAt;
        bool resets;
    };
    const Case cases[] = {
        {"never", std::nullopt, now.addingSeconds(-9999), false},
        {"alwaysEvenNeverClosed", 0, std::nullopt, true},
        {"fiveMinutesExactly", 5, now.addingSeconds(-300), false},
        {"fiveMinutesAndOneSecond", 5, now.addingSeconds(-301), true},
        {"positiveNeverClosed", 5, std::nullopt, false},
    };
    for (const Case& row : cases) {
        const QList<QUuid> ids = texts(3);
        ClipboardHistorySettings settings;
        settings.resetAfterMinutes = row.minutes;
        feature.setSettings(settings);
        model.click(ids[1], false, false);
        model.setQuery(u"texto"_s);
        model.setSection(HistorySection::kind(ItemKind::text));
        model.deactivate();

        model.resetIfIdle(row.closedAt, now);
        EXPECT_EQ(model.section() == HistorySection::history(), row.resets) << row.name;
        EXPECT_EQ(model.query().isEmpty(), row.resets) << row.name;
        EXPECT_EQ(model.selection().isEmpty(), row.resets) << row.name;
        EXPECT_EQ(!model.focusID(), row.resets) << row.name;
        // The anchor survives a reset.
        EXPECT_EQ(model.anchorID(), ids[1]) << row.name;
        model.setSection(HistorySection::history());
        model.setQuery(QString());
    }
}

TEST_F(PanelStateTest, DeactivateCommitsAndClearsThePanelsFlags) {
    const QList<QUuid> ids = texts(2);
    model.setQuery(u"texto"_s);
    model.setOptionHeld(true);
    model.setEditingList(QUuid::createUuid());
    model.show(u"Hola"_s, false, PanelMessage::Action::grantAccessibility);
    feature.thumbnails.insert(ids[0], "png");
    ASSERT_TRUE(model.thumbnail(ids[0]));

    model.deactivate();
    EXPECT_EQ(feature.commitCalls, 1);
    EXPECT_TRUE(feature.committed.last().isEmpty());
    EXPECT_FALSE(model.isActive());
    EXPECT_FALSE(model.optionHeld());
    EXPECT_EQ(model.message(), std::nullopt);
    EXPECT_EQ(model.editingList(), std::nullopt);
    EXPECT_EQ(model.selection(), QSet<QUuid>{ids[0]});
    EXPECT_EQ(model.query(), u"texto"_s);

    // The pictures are asked for again after the panel reopens.
    model.activate(true);
    model.thumbnail(ids[0]);
    EXPECT_EQ(feature.thumbnailCalls, 2);
}

struct RecordingSearchField : PanelSearchField {
    bool inWindow = true;
    QList<std::optional<bool>> calls;
    bool isInWindow() const override { return inWindow; }
    void focus(bool selectAll) override { calls.append(selectAll); }
    void resignFocus() override { calls.append(std::nullopt); }
};

TEST_F(PanelStateTest, SearchFieldFocusNeedsAFieldInAWindow) {
    RecordingSearchField field;
    model.focusSearch(false);
    model.setSearchField(&field);
    model.focusSearch(false);
    model.perform(PanelCommand::Kind::focusSearch);
    field.inWindow = false;
    model.focusSearch(true);
    EXPECT_EQ(field.calls, (QList<std::optional<bool>>{false, true}));
    model.setSearchField(nullptr);
}

TEST_F(PanelStateTest, ClickTakesTheKeyboardFromTheSearchField) {
    const QList<QUuid> ids = texts(2);
    RecordingSearchField field;
    model.setSearchField(&field);
    model.click(ids[1], false, false);
    EXPECT_EQ(field.calls, QList<std::optional<bool>>{std::nullopt});
    model.setSearchField(nullptr);
}

} // namespace
} // namespace vellomira
