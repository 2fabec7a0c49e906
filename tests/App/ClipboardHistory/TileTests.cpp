#include "App/ClipboardHistory/HistoryGridModel.h"
#include "App/ClipboardHistory/HistoryTileContent.h"
#include "App/ClipboardHistory/PanelModelFixture.h"

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;
using test::Entry;
using Preview = HistoryTileContent::Preview;
using Size = ClipboardHistorySettings::TileSize;

struct TileTest : test::PanelModelTest {
    HistoryTileContent tile(const Entry& entry, TileState state = {}) {
        const QUuid id = open({entry}).first();
        return HistoryTileContent::make(*feature.store().item(id), state, model, clock.now(),
                                        QTimeZone::utc());
    }
};

TEST_F(TileTest, PreviewsByKind) {
    const QString longText = QString(u"a"_s).repeated(600);
    const QString link = u"https://example.org/"_s + longText;
    // Only the start of a link of megabytes is laid out; a pair of surrogates stays whole.
    const QString longLink = u"https://example.org/"_s + QString(u"b"_s).repeated(10000);
    const QString emojiLink = u"https://x"_s + QString(u"😀"_s).repeated(3000);
    struct Case {
        const char* name;
        Entry entry;
        Preview preview;
        QString text;
        bool monospaced;
        int lineLimit;
        QString symbol;
    };
    const Case cases[] = {
        {"text", Entry(u"  hola\n"_s), Preview::text, u"hola"_s, false, 6, {}},
        {"textIsCut", Entry(longText), Preview::text, longText.left(480), false, 6, {}},
        {"code", Entry(u"int x;"_s, ItemKind::code), Preview::text, u"int x;"_s, true, 6, {}},
        {"email", Entry(u"ana@example.com"_s, ItemKind::email), Preview::iconWithText,
         u"ana@example.com"_s, false, 4, u"envelope"_s},
        {"emptyEmail",
         Entry(QString(), ItemKind::email),
         Preview::iconWithText,
         {},
         false,
         4,
         u"envelope"_s},
        {"emptyTable",
         Entry(QString(), ItemKind::table),
         Preview::iconWithText,
         {},
         true,
         4,
         u"tablecells"_s},
        {"snippetIsCut", Entry(longText, ItemKind::table), Preview::iconWithText,
         longText.left(360), true, 4, u"tablecells"_s},
        {"emptyAudio", Entry(QString(), ItemKind::audio), Preview::iconWithText, u"Audio"_s, false,
         4, u"waveform"_s},
        {"emptyEvent", Entry(QString(), ItemKind::calendarEvent), Preview::iconWithText,
         u"Evento de calendario"_s, false, 4, u"calendar"_s},
        {"appContentNamesItsApp", Entry(u"x"_s, ItemKind::appContent, u"Figma"_s),
         Preview::iconWithText, u"Contenido de Figma"_s, false, 4, u"shippingbox"_s},
        {"appContentWithoutApp", Entry(u"x"_s, ItemKind::appContent), Preview::iconWithText,
         u"Contenido de otra app"_s, false, 4, u"shippingbox"_s},
        {"imageWithoutThumbnail", Entry(QString(), ItemKind::image), Preview::iconWithText,
         u"Imagen"_s, false, 4, u"photo"_s},
        {"screenshotWithText", Entry(u" captura "_s, ItemKind::screenshot), Preview::iconWithText,
         u"captura"_s, false, 4, u"camera.viewfinder"_s},
        {"linkIsWhole", Entry(link, ItemKind::link), Preview::link, link, false, 6, u"link"_s},
        {"longLinkIsCut", Entry(longLink, ItemKind::link), Preview::link,
         longLink.left(4096) + u"…"_s, false, 6, u"link"_s},
        {"longLinkIsCutBetweenCharacters", Entry(emojiLink, ItemKind::link), Preview::link,
         emojiLink.left(4095) + u"…"_s, false, 6, u"link"_s},
        {"colorWithoutColourDetail",
         Entry(u"#ff0000"_s, ItemKind::color),
         Preview::color,
         u"#ff0000"_s,
         true,
         1,
         {}},
    };
    for (const Case& row : cases) {
        const HistoryTileContent content = tile(row.entry);
        EXPECT_EQ(content.preview, row.preview) << row.name;
        EXPECT_EQ(content.text, row.text) << row.name;
        EXPECT_EQ(content.monospaced, row.monospaced) << row.name;
        EXPECT_EQ(content.lineLimit, row.lineLimit) << row.name;
        if (!row.symbol.isEmpty()) {
            EXPECT_EQ(content.symbol, row.symbol) << row.name;
        }
        EXPECT_FALSE(content.swatch) << row.name;
    }
}

TEST_F(TileTest, LineLimitsAndHeightsFollowTheTileSize) {
    struct Case {
        Size size;
        int height;
        int text;
        int icon;
    };
    for (const Case& row : {Case{Size::small, 112, 4, 2}, Case{Size::medium, 140, 6, 4},
                            Case{Size::large, 190, 9, 7}}) {
        TileState state;
        state.size = row.size;
        EXPECT_EQ(tile(Entry(u"t"_s), state).lineLimit, row.text);
        EXPECT_EQ(tile(Entry(u"e"_s, ItemKind::email), state).lineLimit, row.icon);
        EXPECT_EQ(tile(Entry(u"t"_s), state).height, row.height);
    }
}

TEST_F(TileTest, PicturesComeFromTheModelsCaches) {
    Entry image(u"x"_s, ItemKind::image);
    const QUuid imageID = open({image}).first();
    feature.thumbnails.insert(imageID, "png");
    const HistoryTileContent withPicture = HistoryTileContent::make(
        *feature.store().item(imageID), {}, model, clock.now(), QTimeZone::utc());
    EXPECT_EQ(withPicture.preview, Preview::image);
    EXPECT_EQ(withPicture.picture, QByteArray("png"));
    EXPECT_EQ(withPicture.pictureKey, HistoryPanelModel::thumbnailKey(imageID));

    Entry link(u"https://example.org"_s, ItemKind::link);
    link.linkTitle = u"Ejemplo"_s;
    const HistoryTileContent titled = tile(link);
    EXPECT_EQ(titled.preview, Preview::link);
    EXPECT_EQ(titled.linkTitle, u"Ejemplo"_s);
    EXPECT_EQ(titled.text, u"https://example.org"_s);
    EXPECT_EQ(titled.picture, std::nullopt);
    EXPECT_EQ(titled.symbol, u"link"_s);
    EXPECT_EQ(tile(Entry(u"https://example.org"_s, ItemKind::link)).lineLimit, 6);

    Entry color(u"#ff0000"_s, ItemKind::color);
    color.detail = ItemDetail::color(ColorValue{1, 0, 0, 1});
    EXPECT_EQ(tile(color).swatch, (ColorValue{1, 0, 0, 1}));
}

TEST_F(TileTest, FilesNameTheFirstThree) {
    const HistoryTileContent five =
        tile(Entry(u"/a/uno.txt\n/a/dos.txt\n\n/a/tres/\n/a/cuatro\n/a/cinco"_s, ItemKind::files));
    EXPECT_EQ(five.preview, Preview::files);
    EXPECT_EQ(five.fileNames, (QStringList{u"uno.txt"_s, u"dos.txt"_s, u"tres"_s}));
    EXPECT_EQ(five.moreFiles, u"y 2 más"_s);
    EXPECT_EQ(five.symbol, u"doc.on.doc"_s);
    const HistoryTileContent three = tile(Entry(u"/a\n/b\n/c"_s, ItemKind::files));
    EXPECT_EQ(three.moreFiles, std::nullopt);

    // The kept text of many files is cut, here within the fifth path: the count tells the rest.
    Entry many(u"/a/uno\n/a/dos\n/a/tres\n/a/cuatro\n/a/cin"_s, ItemKind::files);
    many.detail = ItemDetail::fileCount(100'000);
    const HistoryTileContent cut = tile(many);
    EXPECT_EQ(cut.fileNames, (QStringList{u"uno"_s, u"dos"_s, u"tres"_s}));
    EXPECT_EQ(cut.moreFiles, u"y 99997 más"_s);
}

TEST_F(TileTest, PrivateEntriesShowTheirTextOnlyWhenRevealed) {
    Entry secret(QString(), ItemKind::text, u"1Password"_s, false, true);
    secret.detail = ItemDetail::lines(3);
    const QUuid id = open({secret}).first();
    const ClipboardItem item = *feature.store().item(id);
    TileState state;
    state.alwaysShowInfo = true;

    const auto make = [&] {
        return HistoryTileContent::make(item, state, model, clock.now(), QTimeZone::utc());
    };
    HistoryTileContent hidden = make();
    EXPECT_EQ(hidden.preview, Preview::privateHidden);
    EXPECT_EQ(hidden.text, u"••••••"_s);
    EXPECT_EQ(hidden.privateLabel, u"Privado"_s);
    EXPECT_EQ(hidden.infoBadge, std::nullopt);
    EXPECT_EQ(feature.revealCalls, 0);

    // Revealing with nothing to reveal keeps the bullets.
    state.revealPrivate = true;
    EXPECT_EQ(make().preview, Preview::privateHidden);

    feature.setPrivateItemsAvailable(false);
    model.deactivate();
    model.activate(true);
    EXPECT_EQ(make().privateLabel, u"Privado · No disponible"_s);

    feature.revealed.insert(id, u"  clave  \n"_s);
    model.deactivate();
    model.activate(true);
    const HistoryTileContent shown = make();
    EXPECT_EQ(shown.preview, Preview::privateRevealed);
    EXPECT_EQ(shown.text, u"clave"_s);
    EXPECT_TRUE(shown.monospaced);

    EXPECT_TRUE(HistoryTileContent::accessibilityDescription(item, clock.now(), QTimeZone::utc())
                    .startsWith(u"Privado, contenido oculto, 1Password"_s));
}

TEST_F(TileTest, BadgeStarShortcutAndFrame) {
    Entry entry(u"uno\ndos"_s);
    entry.detail = ItemDetail::lines(2);
    TileState state;
    HistoryTileContent plain = tile(entry, state);
    EXPECT_EQ(plain.infoBadge, std::nullopt);
    EXPECT_FALSE(plain.showsStar);
    EXPECT_EQ(plain.shortcutBadge, std::nullopt);
    EXPECT_EQ(plain.borderWidth, 0.5);

    state.hovering = true;
    state.shortcut = 3;
    state.isSelected = true;
    HistoryTileContent hovered = tile(entry, state);
    EXPECT_EQ(hovered.infoBadge, u"2 líneas"_s);
    EXPECT_TRUE(hovered.showsStar);
    EXPECT_FALSE(hovered.isFavorite);
    EXPECT_EQ(hovered.starHelp, u"Añadir a Favoritos"_s);
    EXPECT_EQ(hovered.shortcutBadge, u"Ctrl+3"_s);
    EXPECT_EQ(hovered.borderWidth, 1.5);

    state = TileState{};
    state.isFocused = true;
    state.alwaysShowInfo = true;
    Entry favourite(u"x"_s, ItemKind::text, {}, true);
    favourite.detail = ItemDetail::lines(1);
    HistoryTileContent focused = tile(favourite, state);
    EXPECT_EQ(focused.borderWidth, 2.5);
    EXPECT_FALSE(focused.isSelected);
    EXPECT_TRUE(focused.showsStar);
    EXPECT_EQ(focused.starHelp, u"Quitar de Favoritos"_s);
    EXPECT_EQ(focused.infoBadge, u"1 línea"_s);
}

TEST_F(TileTest, SpokenDescription) {
    const auto spoken = [&](Entry entry) {
        entry.age = 3600;
        const QUuid id = open({entry}).first();
        return HistoryTileContent::accessibilityDescription(*feature.store().item(id), clock.now(),
                                                            QTimeZone::utc());
    };
    Entry text(u"  primera\n\n segunda\r\ntercera "_s, ItemKind::text, u"Notas"_s, true);
    text.detail = ItemDetail::lines(3);
    EXPECT_EQ(spoken(text),
              u"Texto, primera  segunda tercera, 3 líneas, Notas, hace 1 h, Favorito"_s);
    Entry link(u"https://example.org"_s, ItemKind::link);
    link.linkTitle = QString(u"T"_s).repeated(80);
    EXPECT_EQ(spoken(link), u"Enlace, "_s + QString(u"T"_s).repeated(60) + u", hace 1 h"_s);
    EXPECT_EQ(spoken(Entry(QString(), ItemKind::appContent)), u"Contenido de otra app, hace 1 h"_s);
    EXPECT_EQ(spoken(Entry(u"x"_s, ItemKind::appContent, u"Figma"_s)),
              u"Contenido de Figma, x, Figma, hace 1 h"_s);
}

TEST_F(TileTest, GridTellsEachTileItsState) {
    const QList<QUuid> ids = open({Entry(QString(), ItemKind::text, {}, false, true), Entry(u"b"_s),
                                   Entry(QString(), ItemKind::text, {}, false, true)});
    HistoryGridModel grid(model);
    model.setOptionHeld(true);
    model.click(ids[1], true, false);
    const auto state = [&](int i) { return grid.tileState(*feature.store().item(ids[i]), false); };
    // Only a private entry that is selected while ⌥ is held may show its text.
    EXPECT_TRUE(state(0).revealPrivate);
    EXPECT_FALSE(state(1).revealPrivate);
    EXPECT_FALSE(state(2).revealPrivate);
    EXPECT_TRUE(state(1).isFocused);
    EXPECT_TRUE(state(1).isSelected);
    EXPECT_EQ(state(2).shortcut, 3);
    model.setOptionHeld(false);
    EXPECT_FALSE(state(0).revealPrivate);
}

TEST_F(TileTest, DoubleClickChoosesThatTileAlone) {
    const QList<QUuid> ids = texts(3);
    HistoryGridModel grid(model);
    model.perform(PanelCommand::Kind::selectAll);
    grid.doubleClick(ids[1]);
    settle();
    EXPECT_EQ(model.selection(), QSet<QUuid>{ids[1]});
    ASSERT_EQ(feature.choices.size(), 1);
    EXPECT_EQ(feature.choices[0].ids, QList<QUuid>{ids[1]});
    EXPECT_TRUE(feature.choices[0].paste);

    ClipboardHistorySettings settings;
    settings.chooseAction = ClipboardHistorySettings::ChooseAction::copy;
    feature.setSettings(settings);
    grid.doubleClick(ids[2]);
    settle();
    EXPECT_FALSE(feature.choices.last().paste);
}

TEST_F(TileTest, FavouriteActionOfATile) {
    const QList<QUuid> ids = open({Entry(u"a"_s, ItemKind::text, {}, true), Entry(u"b"_s)});
    HistoryGridModel grid(model);
    EXPECT_EQ(grid.favoriteActionTitle(*feature.store().item(ids[0])), u"Quitar de Favoritos"_s);
    EXPECT_EQ(grid.favoriteActionTitle(*feature.store().item(ids[1])), u"Añadir a Favoritos"_s);
    grid.toggleFavorite(ids[0]);
    grid.toggleFavorite(ids[1]);
    EXPECT_FALSE(feature.store().item(ids[0])->isFavorite);
    EXPECT_TRUE(feature.store().item(ids[1])->isFavorite);
    // An entry gone from the history asks to set the mark, which changes nothing.
    const QUuid gone = QUuid::createUuid();
    grid.toggleFavorite(gone);
    EXPECT_EQ(feature.favoriteCalls.last(), (std::pair<bool, QList<QUuid>>{true, {gone}}));
}

} // namespace
} // namespace vellomira
