#include "App/ClipboardHistory/PanelModelFixture.h"

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;
using test::Entry;

// Two date groups laid out four to a row: A (today) with `a` tiles, then B (yesterday) with
// `b` tiles. Names are "A0", "A1", ..., "B0", ...
struct GridTest : test::PanelModelTest {
    QHash<QString, QUuid> tile;
    QHash<QUuid, QString> name;

    void layOut(int a, int b, int columns = 4) {
        QList<Entry> entries;
        for (int i = 0; i < a; ++i) {
            entries.append(Entry{u"A%1"_s.arg(i), ItemKind::text, {}, false, false, 60});
        }
        for (int i = 0; i < b; ++i) {
            entries.append(Entry{u"B%1"_s.arg(i), ItemKind::text, {}, false, false, 86400});
        }
        const QList<QUuid> ids = open(entries);
        tile.clear();
        name.clear();
        for (int i = 0; i < ids.size(); ++i) {
            tile.insert(entries[i].text, ids[i]);
            name.insert(ids[i], entries[i].text);
        }
        model.setColumns(columns);
    }

    // Where the focus goes from `from` in `direction`; "-" when it stays.
    QString step(const QString& from, PanelDirection direction) {
        model.selectOnly(tile.value(from));
        model.perform(PanelCommand::move(direction));
        const QString to = name.value(model.focusID().value_or(QUuid()));
        return to == from ? u"-"_s : to;
    }

    QStringList selectedNames() const {
        QStringList names;
        for (const QUuid& id : model.selectedIDs()) {
            names.append(name.value(id));
        }
        return names;
    }
};

TEST_F(GridTest, UpAndDownAcrossGroups) {
    struct Case {
        int a;
        int b;
        int columns;
        const char* from;
        PanelDirection direction;
        const char* to;
    };
    using enum PanelDirection;
    const Case cases[] = {
        {10, 6, 4, "A5", down, "A9"}, {10, 6, 4, "A6", down, "A9"}, {10, 6, 4, "A7", down, "A9"},
        {10, 6, 4, "A8", down, "B0"}, {10, 6, 4, "A9", down, "B1"}, {10, 6, 4, "B4", down, "-"},
        {10, 6, 4, "B5", down, "-"},  {10, 6, 4, "A4", up, "A0"},   {10, 6, 4, "A2", up, "-"},
        {10, 6, 4, "B0", up, "A8"},   {10, 6, 4, "B1", up, "A9"},   {10, 6, 4, "B2", up, "A9"},
        {10, 6, 4, "B3", up, "A9"},   {10, 6, 4, "B5", up, "B1"},   {7, 6, 4, "B3", up, "A6"},
        {8, 6, 4, "B3", up, "A7"},    {4, 1, 4, "A1", down, "B0"},  {4, 1, 4, "A3", down, "B0"},
        {4, 1, 4, "B0", up, "A0"},    {10, 6, 4, "B0", left, "A9"}, {10, 6, 4, "A0", left, "-"},
        {10, 6, 4, "B5", right, "-"}, {3, 2, 0, "A1", down, "A2"},  {3, 2, 0, "A2", down, "B0"},
        {3, 2, 1, "B0", up, "A2"},    {3, 2, 1, "B1", up, "B0"},
    };
    for (const Case& row : cases) {
        layOut(row.a, row.b, row.columns);
        EXPECT_EQ(step(QString::fromLatin1(row.from), row.direction), QString::fromLatin1(row.to))
            << row.a << "+" << row.b << " from " << row.from;
    }
}

TEST_F(GridTest, ArrowsWithoutFocusOrEntries) {
    layOut(3, 0);
    model.click(tile[u"A1"_s], true, false);
    // A search hid the focused tile: the focus is gone, the selection is not.
    model.setQuery(u"A0"_s);
    model.setQuery(QString());
    ASSERT_EQ(model.focusID(), std::nullopt);
    model.perform(PanelCommand::move(PanelDirection::right));
    EXPECT_EQ(model.focusID(), tile[u"A0"_s]);

    put({});
    model.perform(PanelCommand::move(PanelDirection::down));
    EXPECT_EQ(model.focusID(), std::nullopt);
}

TEST_F(GridTest, ShiftArrowsExtendFromTheAnchor) {
    layOut(10, 6);
    model.selectOnly(tile[u"A1"_s]);
    model.perform(PanelCommand::extend(PanelDirection::down));
    EXPECT_EQ(selectedNames(), (QStringList{u"A1"_s, u"A2"_s, u"A3"_s, u"A4"_s, u"A5"_s}));
    model.perform(PanelCommand::extend(PanelDirection::down));
    EXPECT_EQ(selectedNames().size(), 9);
    EXPECT_EQ(selectedNames().last(), u"A9"_s);
    EXPECT_EQ(model.anchorID(), tile[u"A1"_s]);
    EXPECT_EQ(model.focusID(), tile[u"A9"_s]);
}

TEST_F(GridTest, ShiftArrowWithoutAnchorStartsAtTheFocus) {
    layOut(4, 0);
    model.click(tile[u"A2"_s], false, true);
    // A search hid the anchor, which a refresh forgets; the focus stays.
    model.setQuery(u"A2"_s);
    model.setQuery(QString());
    ASSERT_EQ(model.anchorID(), std::nullopt);
    ASSERT_EQ(model.focusID(), tile[u"A2"_s]);
    model.perform(PanelCommand::extend(PanelDirection::right));
    EXPECT_EQ(selectedNames(), (QStringList{u"A2"_s, u"A3"_s}));
}

TEST_F(GridTest, Clicks) {
    layOut(6, 0);
    struct Step {
        const char* tile;
        bool command;
        bool shift;
        QStringList selected;
        const char* anchor;
    };
    const Step steps[] = {
        {"A3", false, false, {u"A3"_s}, "A3"},
        // Range before the anchor, both ends included; the anchor stays.
        {"A1", false, true, {u"A1"_s, u"A2"_s, u"A3"_s}, "A3"},
        // ⇧⌘ with an anchor is a range; ⌘ is ignored.
        {"A5", true, true, {u"A3"_s, u"A4"_s, u"A5"_s}, "A3"},
        {"A0", true, false, {u"A0"_s, u"A3"_s, u"A4"_s, u"A5"_s}, "A0"},
        {"A4", true, false, {u"A0"_s, u"A3"_s, u"A5"_s}, "A4"},
        {"A2", false, false, {u"A2"_s}, "A2"},
    };
    for (const Step& step : steps) {
        model.click(tile[QString::fromLatin1(step.tile)], step.command, step.shift);
        EXPECT_EQ(selectedNames(), step.selected) << step.tile;
        EXPECT_EQ(model.anchorID(), tile[QString::fromLatin1(step.anchor)]) << step.tile;
        EXPECT_EQ(model.focusID(), tile[QString::fromLatin1(step.tile)]) << step.tile;
    }
}

TEST_F(GridTest, ShiftClickWithoutAnchorIsAPlainOrCommandClick) {
    layOut(4, 0);
    model.click(tile[u"A1"_s], false, true);
    model.setQuery(u"A1"_s);
    model.setQuery(QString());
    ASSERT_EQ(model.anchorID(), std::nullopt);
    model.click(tile[u"A2"_s], true, true);
    EXPECT_EQ(selectedNames(), (QStringList{u"A1"_s, u"A2"_s}));
}

TEST_F(GridTest, CommandClickOnTheOnlySelectedEmptiesTheSelectionUntilTheNextRefresh) {
    layOut(3, 0);
    model.click(tile[u"A1"_s], false, false);
    model.click(tile[u"A1"_s], true, false);
    EXPECT_TRUE(model.selection().isEmpty());
    EXPECT_EQ(model.anchorID(), tile[u"A1"_s]);
    EXPECT_EQ(model.focusID(), tile[u"A1"_s]);
    model.recompute();
    EXPECT_EQ(selectedNames(), QStringList{u"A0"_s});
}

TEST_F(GridTest, SelectAll) {
    layOut(3, 2);
    model.perform(PanelCommand::Kind::selectAll);
    EXPECT_EQ(model.selectedIDs().size(), 5);
    EXPECT_EQ(model.focusID(), tile[u"A0"_s]);
}

} // namespace
} // namespace vellomira
