#include "App/ClipboardHistory/HistorySidebarModel.h"
#include "App/ClipboardHistory/ListNameEditor.h"
#include "App/ClipboardHistory/PanelModelFixture.h"
#include "App/ClipboardHistory/TileMenuModel.h"

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;
using test::Entry;
using MenuEntry = TileMenuModel::Entry;

// The menu as text: titles in order, "-" for dividers, "~" before a disabled entry, a
// submenu's entries in brackets.
QStringList describe(const QList<MenuEntry>& entries) {
    QStringList lines;
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::divider:
            lines.append(u"-"_s);
            break;
        case MenuEntry::Kind::action:
            lines.append((entry.enabled ? QString() : u"~"_s) + entry.title);
            break;
        case MenuEntry::Kind::submenu:
            lines.append(entry.title + u" ["_s + describe(entry.children).join(u", "_s) + u"]"_s);
            break;
        }
    }
    return lines;
}

const MenuEntry* find(const QList<MenuEntry>& entries, const QString& title) {
    for (const MenuEntry& entry : entries) {
        if (entry.title == title) {
            return &entry;
        }
        if (const MenuEntry* child = find(entry.children, title)) {
            return child;
        }
    }
    return nullptr;
}

const QStringList head{
    u"Pegar"_s, u"Pegar sin formato"_s, u"Copiar"_s, u"Copiar sin formato"_s, u"Cortar"_s, u"-"_s};

struct TileMenuTest : test::PanelModelTest {
    QList<MenuEntry> menuOf(const QUuid& id) {
        return TileMenuModel(model, *feature.store().item(id)).entries();
    }
    void choose(const QUuid& id, const QString& title) {
        const QList<MenuEntry> entries = menuOf(id);
        const MenuEntry* entry = find(entries, title);
        ASSERT_NE(entry, nullptr) << title.toStdString();
        entry->run();
    }
};

TEST_F(TileMenuTest, PlainTextAlone) {
    const QList<QUuid> ids = texts(2);
    EXPECT_EQ(describe(menuOf(ids[1])),
              (head + QStringList{u"Añadir a Favoritos"_s, u"Añadir a lista [Nueva lista…]"_s,
                                  u"-"_s, u"Eliminar"_s}));
    EXPECT_TRUE(find(menuOf(ids[1]), u"Eliminar"_s)->destructive);
}

TEST_F(TileMenuTest, ActsOnTheSelectionOnlyWhenTheClickedTileIsInIt) {
    const QList<QUuid> ids = texts(4);
    model.selectOnly(ids[2]);
    model.click(ids[0], true, false);
    choose(ids[3], u"Copiar"_s);
    choose(ids[2], u"Pegar sin formato"_s);
    settle();
    ASSERT_EQ(feature.choices.size(), 2);
    EXPECT_EQ(feature.choices[0].ids, QList<QUuid>{ids[3]});
    EXPECT_EQ(feature.choices[1].ids, (QList<QUuid>{ids[0], ids[2]}));
    EXPECT_TRUE(feature.choices[1].plain);
    EXPECT_TRUE(feature.choices[1].paste);
    // Opening the menu changed nothing.
    EXPECT_EQ(model.selection(), (QSet<QUuid>{ids[0], ids[2]}));

    // Selected entries a search hides are left out.
    model.setQuery(u"texto 2"_s);
    EXPECT_EQ(TileMenuModel(model, *feature.store().item(ids[2])).ids(), QList<QUuid>{ids[2]});
}

TEST_F(TileMenuTest, OpenGroupByKinds) {
    const QList<QUuid> ids = open({
        Entry(u"https://a.example"_s, ItemKind::link),
        Entry(u"/tmp/a.txt"_s, ItemKind::file),
        Entry(u"ana@example.com"_s, ItemKind::email),
        Entry(u"sonido"_s, ItemKind::audio),
        Entry(u"texto"_s),
        Entry(QString(), ItemKind::text, {}, false, true),
    });
    const QUrl editor =
        QUrl::fromLocalFile(u"/usr/share/applications/org.gnome.TextEditor.desktop"_s);
    const QUrl viewer = QUrl::fromLocalFile(u"/usr/share/applications/visor.desktop"_s);
    feature.openers.insert(ids[1], {editor, viewer});
    launcher.setApplicationName(editor, u"Editor de texto"_s);

    const QStringList tail{u"-"_s, u"Eliminar"_s};
    const QStringList lists{u"Añadir a Favoritos"_s, u"Añadir a lista [Nueva lista…]"_s};
    EXPECT_EQ(describe(menuOf(ids[0])), (head + lists + QStringList{u"-"_s, u"Abrir"_s} + tail));
    EXPECT_EQ(describe(menuOf(ids[1])),
              (head + lists +
               QStringList{u"-"_s, u"Abrir"_s, u"Abrir con [Editor de texto, visor]"_s,
                           u"Mostrar en el gestor de archivos"_s} +
               tail));
    EXPECT_EQ(describe(menuOf(ids[2])),
              (head + lists + QStringList{u"-"_s, u"Redactar correo"_s} + tail));
    // The feature opens no sound: no "Abrir" that would do nothing.
    EXPECT_EQ(describe(menuOf(ids[3])), head + lists + tail);

    choose(ids[1], u"visor"_s);
    EXPECT_EQ(feature.openedWith, (QList<std::pair<QUuid, QUrl>>{{ids[1], viewer}}));
    choose(ids[2], u"Redactar correo"_s);
    EXPECT_EQ(feature.composed, QList<QUuid>{ids[2]});

    // A text tile in a selection with a file offers "Abrir" for the selection; a private
    // clicked tile never does.
    model.selectOnly(ids[4]);
    model.click(ids[1], true, false);
    model.click(ids[5], true, false);
    EXPECT_NE(find(menuOf(ids[4]), u"Abrir"_s), nullptr);
    EXPECT_EQ(find(menuOf(ids[4]), u"Abrir con"_s), nullptr);
    EXPECT_EQ(describe(menuOf(ids[5])), head + lists + tail);
}

TEST_F(TileMenuTest, LockedPrivateTileDisablesOnlyPasteCopyAndCut) {
    const QList<QUuid> ids = open({Entry(QString(), ItemKind::text, {}, false, true)});
    feature.setPrivateItemsAvailable(false);
    const QStringList locked{u"~Pegar"_s,  u"~Pegar sin formato"_s,
                             u"~Copiar"_s, u"~Copiar sin formato"_s,
                             u"~Cortar"_s, u"-"_s};
    EXPECT_EQ(describe(menuOf(ids[0])).mid(0, 6), locked);
    feature.setPrivateItemsAvailable(true);
    EXPECT_EQ(describe(menuOf(ids[0])).mid(0, 6), head);
}

TEST_F(TileMenuTest, FavouriteTitleFollowsTheClickedTileTheRuleTheSelection) {
    const QList<QUuid> ids = open({Entry(u"a"_s, ItemKind::text, {}, true), Entry(u"b"_s)});
    model.perform(PanelCommand::Kind::selectAll);
    choose(ids[0], u"Quitar de Favoritos"_s);
    EXPECT_TRUE(feature.store().item(ids[0])->isFavorite);
    EXPECT_TRUE(feature.store().item(ids[1])->isFavorite);
    choose(ids[0], u"Quitar de Favoritos"_s);
    EXPECT_FALSE(feature.store().item(ids[0])->isFavorite);
    EXPECT_FALSE(feature.store().item(ids[1])->isFavorite);
}

TEST_F(TileMenuTest, ListsSubmenuAndRemovingFromTheOpenList) {
    const ItemList trabajo{QUuid::createUuid(), u"Trabajo"_s, {}};
    const QList<QUuid> ids = open({Entry(u"a"_s), Entry(u"b"_s)}, {trabajo});
    EXPECT_EQ(describe(menuOf(ids[0]))[7], u"Añadir a lista [Trabajo, -, Nueva lista…]"_s);
    choose(ids[0], u"Trabajo"_s);
    choose(ids[0], u"Trabajo"_s);
    EXPECT_EQ(feature.store().list(trabajo.id)->itemIDs, QList<QUuid>{ids[0]});
    EXPECT_EQ(find(menuOf(ids[0]), u"Quitar de esta lista"_s), nullptr);

    model.setSection(HistorySection::list(trabajo.id));
    choose(ids[0], u"Quitar de esta lista"_s);
    EXPECT_TRUE(feature.store().list(trabajo.id)->itemIDs.isEmpty());
    EXPECT_TRUE(feature.store().item(ids[0]));

    model.setSection(HistorySection::history());
    choose(ids[1], u"Nueva lista…"_s);
    EXPECT_EQ(feature.store().lists().last().itemIDs, QList<QUuid>{ids[1]});
    EXPECT_EQ(model.editingList(), feature.store().lists().last().id);
}

TEST_F(TileMenuTest, DeleteAndCutGoThroughTheModel) {
    const QList<QUuid> ids = texts(2);
    choose(ids[1], u"Eliminar"_s);
    EXPECT_FALSE(feature.store().item(ids[1]));
    EXPECT_EQ(model.undoStack().size(), 1);
    choose(ids[0], u"Cortar"_s);
    settle();
    EXPECT_FALSE(feature.store().item(ids[0]));
}

struct SidebarTest : test::PanelModelTest {
    HistorySidebarModel sidebar{model};
    QStringList describe() const {
        QStringList lines;
        for (const HistorySidebarModel::Row& row : sidebar.rows()) {
            QString line = row.title;
            switch (row.kind) {
            case HistorySidebarModel::Row::Kind::header:
                line = u"# "_s + line;
                break;
            case HistorySidebarModel::Row::Kind::listsHeader:
                line = u"+ "_s + line;
                break;
            case HistorySidebarModel::Row::Kind::listEditor:
                line = u"✎ "_s + line;
                break;
            default:
                break;
            }
            if (row.isSelected) {
                line += u" *"_s;
            }
            lines.append(line);
        }
        return lines;
    }
};

TEST_F(SidebarTest, EmptyHistoryShowsOnlyTheFixedRows) {
    open({});
    EXPECT_EQ(describe(), (QStringList{u"Historial *"_s, u"Favoritos"_s, u"+ Listas"_s}));
}

TEST_F(SidebarTest, RowsForListsAppsAndKinds) {
    const ItemList trabajo{QUuid::createUuid(), u"Trabajo"_s, {}};
    const ItemList casa{QUuid::createUuid(), u"Casa"_s, {}};
    const QList<QUuid> ids =
        open({Entry(u"1"_s, ItemKind::link, u"Safari"_s), Entry(u"2"_s, ItemKind::text, u"notas"_s),
              Entry(u"3"_s, ItemKind::text, u"Safari"_s)},
             {trabajo, casa});
    feature.sourceIcons.insert(ids[0], "safari");
    model.setEditingList(casa.id);
    model.setSection(HistorySection::kind(ItemKind::link));
    EXPECT_EQ(describe(), (QStringList{u"Historial"_s, u"Favoritos"_s, u"+ Listas"_s, u"Trabajo"_s,
                                       u"✎ Casa"_s, u"# Por app"_s, u"notas"_s, u"Safari"_s,
                                       u"# Por tipo"_s, u"Texto"_s, u"Enlace *"_s}));
    const QList<HistorySidebarModel::Row> rows = sidebar.rows();
    EXPECT_EQ(rows[7].icon, QByteArray("safari"));
    EXPECT_EQ(rows[6].icon, std::nullopt);
    EXPECT_EQ(rows[9].symbol, u"text.alignleft"_s);
    EXPECT_EQ(rows[3].symbol, u"list.bullet"_s);

    sidebar.choose(rows[3]);
    EXPECT_EQ(model.section(), HistorySection::list(trabajo.id));
    EXPECT_TRUE(sidebar.rows()[3].isSelected);
    sidebar.deleteList(trabajo.id);
    EXPECT_EQ(model.section(), HistorySection::history());
}

TEST_F(SidebarTest, NameEditorSavesOnceAndEscapeSavesNothing) {
    const ItemList trabajo{QUuid::createUuid(), u"Trabajo"_s, {}};
    open({}, {trabajo});

    sidebar.rename(trabajo.id);
    ListNameEditor returned(model, trabajo.id);
    EXPECT_EQ(returned.name(), u"Trabajo"_s);
    returned.setName(u"  Oficina "_s);
    returned.commit();
    // The field then loses the keyboard: nothing more happens.
    returned.setName(u"Otra"_s);
    returned.commit();
    EXPECT_EQ(feature.store().list(trabajo.id)->name, u"Oficina"_s);
    EXPECT_EQ(feature.calls.count(u"renameList"_s), 1);
    EXPECT_EQ(model.editingList(), std::nullopt);

    sidebar.rename(trabajo.id);
    ListNameEditor escaped(model, trabajo.id);
    escaped.setName(u"Casa"_s);
    escaped.cancel();
    escaped.commit();
    EXPECT_EQ(feature.store().list(trabajo.id)->name, u"Oficina"_s);
    EXPECT_EQ(model.editingList(), std::nullopt);

    sidebar.rename(trabajo.id);
    ListNameEditor blank(model, trabajo.id);
    blank.setName(u"   "_s);
    blank.commit();
    EXPECT_EQ(feature.store().list(trabajo.id)->name, u"Oficina"_s);
    EXPECT_EQ(model.editingList(), std::nullopt);
}

TEST_F(SidebarTest, NewListFromTheHeaderOpensItsName) {
    open({});
    model.setShowSidebar(false);
    sidebar.newList();
    EXPECT_TRUE(model.showSidebar());
    EXPECT_EQ(describe().last(), u"✎ Lista nueva"_s);
}

} // namespace
} // namespace vellomira
