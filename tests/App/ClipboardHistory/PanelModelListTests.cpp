#include "App/ClipboardHistory/PanelModelFixture.h"

#include <thread>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;
using test::Entry;

struct ListTest : test::PanelModelTest {
    QStringList listNames() const {
        QStringList names;
        for (const ItemList& list : feature.store().lists()) {
            names.append(list.name);
        }
        return names;
    }
    ItemList list(const QString& name) const { return ItemList{QUuid::createUuid(), name, {}}; }
};

TEST_F(ListTest, FreshNames) {
    struct Case {
        const char* name;
        QStringList existing;
        QString fresh;
    };
    const Case cases[] = {
        {"none", {}, u"Lista nueva"_s},
        {"firstTaken", {u"Lista nueva"_s}, u"Lista nueva 2"_s},
        {"firstAndSecondTaken", {u"Lista nueva"_s, u"Lista nueva 2"_s}, u"Lista nueva 3"_s},
        {"onlySecondTaken", {u"Lista nueva 2"_s}, u"Lista nueva"_s},
        {"gapIsFilled", {u"Lista nueva"_s, u"Lista nueva 3"_s}, u"Lista nueva 2"_s},
        {"caseCounts", {u"lista nueva"_s}, u"Lista nueva"_s},
    };
    for (const Case& row : cases) {
        QList<ItemList> lists;
        for (const QString& name : row.existing) {
            lists.append(list(name));
        }
        open({}, lists);
        model.newList();
        EXPECT_EQ(listNames().last(), row.fresh) << row.name;
    }
}

TEST_F(ListTest, NewListShowsTheSidebarAndEditsItsName) {
    const QList<QUuid> ids = texts(3);
    model.setShowSidebar(false);
    model.setSection(HistorySection::favorites());
    model.newList({ids[2], QUuid::createUuid(), ids[0]});
    EXPECT_TRUE(model.showSidebar());
    EXPECT_EQ(model.section(), HistorySection::favorites());
    ASSERT_EQ(feature.store().lists().size(), 1);
    const ItemList created = feature.store().lists().first();
    EXPECT_EQ(model.editingList(), created.id);
    EXPECT_EQ(created.itemIDs, (QList<QUuid>{ids[2], ids[0]}));
}

TEST_F(ListTest, FinishingARename) {
    const ItemList trabajo = list(u"Trabajo"_s);
    const ItemList casa = list(u"Casa"_s);
    open({}, {trabajo, casa});
    model.setEditingList(trabajo.id);
    model.finishRenaming(trabajo.id, u"  \n "_s);
    EXPECT_EQ(listNames(), (QStringList{u"Trabajo"_s, u"Casa"_s}));
    EXPECT_EQ(model.editingList(), std::nullopt);

    model.setEditingList(casa.id);
    model.finishRenaming(trabajo.id, u"  Oficina \t"_s);
    EXPECT_EQ(listNames(), (QStringList{u"Oficina"_s, u"Casa"_s}));
    // Editing of another list stays open.
    EXPECT_EQ(model.editingList(), casa.id);
}

TEST_F(ListTest, DeletingTheOpenListReturnsToTheHistory) {
    const ItemList trabajo = list(u"Trabajo"_s);
    const ItemList casa = list(u"Casa"_s);
    open({Entry{u"uno"_s}}, {trabajo, casa});
    model.setSection(HistorySection::list(casa.id));
    model.deleteList(trabajo.id);
    EXPECT_EQ(model.section(), HistorySection::list(casa.id));
    model.deleteList(casa.id);
    EXPECT_EQ(model.section(), HistorySection::history());
    EXPECT_EQ(model.visible().size(), 1);
    EXPECT_TRUE(feature.store().lists().isEmpty());
}

TEST_F(ListTest, DragOffersEachTypeOnceAndTheInternalIDs) {
    const QList<QUuid> ids = texts(3);
    const QString text = u"public.utf8-plain-text"_s;
    const QString html = u"public.html"_s;
    feature.payloads.insert(ids[0], {{{text, "uno"}}});
    feature.payloads.insert(ids[1], {{{html, "<b>dos</b>"}, {text, "dos"}}});
    feature.payloads.insert(ids[2], {{{text, "tres"}}});
    model.selectOnly(ids[2]);
    model.click(ids[0], true, false);

    // A tile outside the selection drags itself alone.
    HistoryItemDrag::Payload alone = model.dragProvider(ids[1]);
    EXPECT_EQ(feature.pasteboardRequests.last(), QList<QUuid>{ids[1]});
    EXPECT_EQ(alone.internal, ids[1].toByteArray(QUuid::WithoutBraces).toUpper());

    // A selected tile drags the whole selection in grid order.
    HistoryItemDrag::Payload all = model.dragProvider(ids[2]);
    EXPECT_EQ(feature.pasteboardRequests.last(), (QList<QUuid>{ids[0], ids[2]}));
    EXPECT_EQ(all.representations, (std::vector<Pasteboard::Representation>{{text, "uno"}}));
    EXPECT_EQ(HistoryItemDrag::decode(all.internal), (QList<QUuid>{ids[0], ids[2]}));
    EXPECT_FALSE(all.internal.endsWith('\n'));

    // The drag starts from the first file of a list; only a drop reads the entries whole.
    EXPECT_EQ(feature.pasteboardFirstFiles, (QList<bool>{true, true}));
    EXPECT_EQ(all.whole(), (std::vector<Pasteboard::Representation>{{text, "uno"}}));
    EXPECT_EQ(feature.pasteboardRequests.last(), (QList<QUuid>{ids[0], ids[2]}));
    EXPECT_EQ(feature.pasteboardFirstFiles.last(), false);
}

HistoryItemDrag::DroppedItem dropped(std::optional<QByteArray> data) {
    return HistoryItemDrag::DroppedItem{
        true, [data](std::function<void(std::optional<QByteArray>)> done) {
            // Providers answer on a thread of their own.
            std::thread([done, data] { done(data); }).join();
        }};
}

TEST_F(ListTest, DropsOntoALists) {
    const ItemList trabajo = list(u"Trabajo"_s);
    const QList<QUuid> ids = open({Entry{u"uno"_s}, Entry{u"dos"_s}}, {trabajo});
    const QByteArray payload = "\n" + ids[1].toByteArray(QUuid::WithoutBraces).toUpper() +
                               "\nno-es-un-id\n" + ids[0].toByteArray(QUuid::WithoutBraces);

    const HistoryItemDrag::DroppedItem foreign{false, {}};
    EXPECT_FALSE(model.handleDrop({foreign}, trabajo.id));

    EXPECT_TRUE(model.handleDrop({foreign, dropped(payload)}, trabajo.id));
    // Nothing is added before the main thread gets to it.
    EXPECT_TRUE(feature.addCalls.isEmpty());
    settle();
    ASSERT_EQ(feature.addCalls.size(), 1);
    EXPECT_EQ(feature.store().list(trabajo.id)->itemIDs, (QList<QUuid>{ids[1], ids[0]}));

    // Dropped again: nothing new; without data or with broken text: nothing asked at all.
    EXPECT_TRUE(model.handleDrop({dropped(payload), dropped(std::nullopt), dropped("\xff\xfe")},
                                 trabajo.id));
    settle();
    EXPECT_EQ(feature.addCalls.size(), 2);
    EXPECT_EQ(feature.store().list(trabajo.id)->itemIDs.size(), 2);
}

TEST_F(ListTest, DropFinishesAfterThePanelClosed) {
    const ItemList trabajo = list(u"Trabajo"_s);
    const QList<QUuid> ids = open({Entry{u"uno"_s}}, {trabajo});
    std::function<void(std::optional<QByteArray>)> later;
    const HistoryItemDrag::DroppedItem slow{
        true, [&](std::function<void(std::optional<QByteArray>)> done) { later = done; }};
    EXPECT_TRUE(model.handleDrop({slow}, trabajo.id));
    model.deactivate();
    later(HistoryItemDrag::encode({ids[0]}));
    settle();
    EXPECT_EQ(feature.store().list(trabajo.id)->itemIDs, QList<QUuid>{ids[0]});
}

TEST_F(ListTest, PicturesAreCachedOnlyWhenThereIsOne) {
    const QList<QUuid> ids = open({Entry{u"/home/ana/a.txt\n/home/ana/b.txt"_s, ItemKind::files},
                                   Entry{u"\n\n"_s, ItemKind::file}, Entry{u"sin"_s}});
    feature.thumbnails.insert(ids[0], "png");
    feature.sourceIcons.insert(ids[0], "icon");
    launcher.setFileIcon(u"/home/ana/a.txt"_s, "file");

    EXPECT_EQ(model.thumbnail(ids[0]), QByteArray("png"));
    EXPECT_EQ(model.thumbnail(ids[0]), QByteArray("png"));
    EXPECT_EQ(feature.thumbnailCalls, 1);
    EXPECT_EQ(model.thumbnail(ids[2]), std::nullopt);
    EXPECT_EQ(model.thumbnail(ids[2]), std::nullopt);
    EXPECT_EQ(feature.thumbnailCalls, 3);

    EXPECT_EQ(model.sourceIcon(ids[0]), QByteArray("icon"));
    model.sourceIcon(ids[0]);
    EXPECT_EQ(feature.sourceIconCalls, 1);

    EXPECT_EQ(model.fileIcon(*feature.store().item(ids[0])), QByteArray("file"));
    model.fileIcon(*feature.store().item(ids[0]));
    EXPECT_EQ(launcher.fileIconLookupCount(), 1);
    EXPECT_EQ(model.fileIcon(*feature.store().item(ids[1])), std::nullopt);
    EXPECT_EQ(launcher.fileIconLookupCount(), 1);
}

TEST_F(ListTest, PrivateTextIsReadOncePerOpening) {
    const QList<QUuid> ids = open({Entry{QString(), ItemKind::text, {}, false, true}});
    feature.revealed.insert(ids[0], u"secreto"_s);
    for (int repaint = 0; repaint < 5; ++repaint) {
        EXPECT_EQ(model.revealedText(ids[0]), u"secreto"_s);
    }
    EXPECT_EQ(feature.revealCalls, 1);
    model.deactivate();
    model.activate(true);
    model.revealedText(ids[0]);
    EXPECT_EQ(feature.revealCalls, 2);
}

} // namespace
} // namespace vellomira
