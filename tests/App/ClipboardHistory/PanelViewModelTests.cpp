#include "App/ClipboardHistory/HistoryGridLayout.h"
#include "App/ClipboardHistory/HistoryGridModel.h"
#include "App/ClipboardHistory/HistoryPanelViewModel.h"
#include "App/ClipboardHistory/PanelModelFixture.h"

#include <cmath>
#include <limits>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;
using test::Entry;
using Size = ClipboardHistorySettings::TileSize;
using Row = HistoryPanelViewModel::StatusRow;

const QString everywhere =
    u" El panel sigue disponible desde el icono de la bandeja del sistema."_s;

struct PanelViewTest : test::PanelModelTest {
    HistoryPanelViewModel view{model, feature};
    void setHotKey(std::optional<HotKeyCombo> hotKey) {
        ClipboardHistorySettings settings = feature.settings();
        settings.hotKey = hotKey;
        feature.setSettings(settings);
    }
};

TEST_F(PanelViewTest, EmptyStates) {
    const ItemList trabajo{QUuid::createUuid(), u"Trabajo"_s, {}};
    open({}, {trabajo});
    const QString nothing = u"Aún no hay nada aquí"_s;
    const QString label = feature.label(HotKeyCombo::default_);
    struct Case {
        const char* name;
        HistorySection section;
        QString query;
        HistoryPanelViewModel::EmptyState expected;
    };
    const Case cases[] = {
        {"history",
         HistorySection::history(),
         u"  "_s,
         {u"list.bullet.clipboard"_s, nothing,
          u"Copia algo con Ctrl+C y aparecerá aquí. Pulsa "_s + label +
              u" para abrir este panel desde cualquier app."_s}},
        {"favorites",
         HistorySection::favorites(),
         {},
         {u"list.bullet.clipboard"_s, nothing,
          u"Marca un elemento con Ctrl+D para tenerlo siempre a mano."_s}},
        {"list",
         HistorySection::list(trabajo.id),
         {},
         {u"list.bullet.clipboard"_s, nothing,
          u"Arrastra elementos a esta lista o usa su menú contextual."_s}},
        {"searchInAList",
         HistorySection::list(trabajo.id),
         u"x"_s,
         {u"magnifyingglass"_s, u"Sin resultados"_s,
          u"Prueba con otra palabra o cambia de sección."_s}},
        {"app",
         HistorySection::app(u"Safari"_s),
         {},
         {u"list.bullet.clipboard"_s, nothing, u"No hay elementos de este tipo ni de esta app."_s}},
        {"kind",
         HistorySection::kind(ItemKind::image),
         {},
         {u"list.bullet.clipboard"_s, nothing, u"No hay elementos de este tipo ni de esta app."_s}},
    };
    for (const Case& row : cases) {
        model.setSection(row.section);
        model.setQuery(row.query);
        EXPECT_EQ(view.emptyState(), row.expected) << row.name;
    }
    setHotKey(std::nullopt);
    model.setSection(HistorySection::history());
    model.setQuery(QString());
    EXPECT_EQ(
        view.emptyState().message,
        u"Copia algo con Ctrl+C y aparecerá aquí. Abre este panel desde el icono de la bandeja "
        u"del sistema."_s);
}

TEST_F(PanelViewTest, StatusRowsInOrder) {
    texts(1);
    EXPECT_TRUE(view.statusRows().isEmpty());

    feature.setPaused(true);
    EXPECT_EQ(view.statusRows(), (QList<Row>{{Row::Kind::paused, u"Captura en pausa"_s,
                                              u"pause.circle.fill"_s, u"Reanudar"_s}}));

    model.show(u"Copiado."_s, false, PanelMessage::Action::grantAccessibility);
    feature.setHotKeyStatus(HotKeyStatus::occupied());
    feature.setPrivateItemsAvailable(false);
    const QList<Row> rows = view.statusRows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1], (Row{Row::Kind::message, u"Copiado."_s, u"info.circle"_s,
                            u"Permitir que pegue por mí…"_s}));
    EXPECT_EQ(rows[2].kind, Row::Kind::hotKey);
    EXPECT_EQ(rows[2].symbol, u"keyboard.badge.ellipsis"_s);
    EXPECT_EQ(rows[2].button, u"Ajustes"_s);
    EXPECT_EQ(rows[3], (Row{Row::Kind::keychain,
                            u"No se puede leer la clave del depósito de claves del escritorio: los "
                            u"elementos privados no "
                            u"están disponibles."_s,
                            u"lock.slash"_s, std::nullopt}));

    model.show(u"No se pudo usar el elemento."_s, true, std::nullopt);
    EXPECT_EQ(view.statusRows()[1], (Row{Row::Kind::message, u"No se pudo usar el elemento."_s,
                                         u"exclamationmark.triangle"_s, std::nullopt}));
}

TEST_F(PanelViewTest, StatusButtons) {
    texts(1);
    QStringList calls;
    model.onGrantAccessibility = [&] {
        // The message is gone before the request starts.
        calls.append(model.message() ? u"grant with message"_s : u"grant"_s);
    };
    model.onHide = [&] { calls.append(u"hide"_s); };
    model.onOpenSettings = [&] { calls.append(u"settings"_s); };
    feature.setPaused(true);
    view.resume();
    EXPECT_FALSE(feature.isPaused());
    model.show(u"Copiado."_s, false, PanelMessage::Action::grantAccessibility);
    view.grantAccessibility();
    view.openSettings();
    EXPECT_EQ(calls, (QStringList{u"grant"_s, u"hide"_s, u"settings"_s}));
}

TEST_F(PanelViewTest, HotKeyProblemNamesTheCombinationOnlyWhenOccupied) {
    const QString general =
        u"El atajo global no está disponible. El panel sigue disponible desde el icono de la "
        u"bandeja del sistema."_s;
    feature.setHotKeyStatus(HotKeyStatus::occupied());
    EXPECT_EQ(view.hotKeyProblemText(), u"Otra app ya usa "_s +
                                            feature.label(HotKeyCombo::default_) +
                                            u". Elige otro atajo en Ajustes."_s + everywhere);
    setHotKey(std::nullopt);
    EXPECT_EQ(view.hotKeyProblemText(), general);
    setHotKey(HotKeyCombo::default_);
    feature.setHotKeyStatus(HotKeyStatus::unavailable());
    EXPECT_EQ(view.hotKeyProblemText(), general);
}

TEST_F(PanelViewTest, ToolbarAndViewOptions) {
    EXPECT_EQ(view.sidebarButtonLabel(), u"Ocultar barra lateral"_s);
    EXPECT_EQ(view.sidebarButtonHelp(), u"Ocultar barra lateral (Super+Ctrl+S)"_s);
    view.toggleSidebar();
    EXPECT_EQ(view.sidebarButtonLabel(), u"Mostrar barra lateral"_s);
    EXPECT_EQ(view.keepOnTopSymbol(), u"pin"_s);
    view.toggleKeepOnTop();
    EXPECT_EQ(view.keepOnTopSymbol(), u"pin.fill"_s);
    view.setTileSize(Size::large);
    view.setAlwaysShowInfo(true);
    view.setKeepOnTop(false);
    EXPECT_EQ(feature.settings().tileSize, Size::large);
    EXPECT_TRUE(feature.settings().alwaysShowInfo);
    EXPECT_FALSE(feature.settings().keepOnTop);
    EXPECT_EQ(HistoryPanelViewModel::tileSizeChoices()[0].title, u"Pequeño (Ctrl+\u2212)"_s);
    EXPECT_EQ(HistoryPanelViewModel::tileSizeChoices()[2].title, u"Grande (Ctrl++)"_s);
}

TEST(GridLayoutTest, ColumnCounts) {
    struct Case {
        double width;
        int small;
        int medium;
        int large;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {373, 2, 1, 1},      {374, 2, 2, 1},       {514, 3, 2, 2},   {766, 5, 4, 3},
        {100, 1, 1, 1},      {0, 1, 1, 1},         {-500, 1, 1, 1},  {NAN, 1, 1, 1},
        {infinity, 1, 1, 1}, {-infinity, 1, 1, 1}, {1e300, 1, 1, 1},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(HistoryGridLayout::columnCount(row.width, Size::small), row.small) << row.width;
        EXPECT_EQ(HistoryGridLayout::columnCount(row.width, Size::medium), row.medium) << row.width;
        EXPECT_EQ(HistoryGridLayout::columnCount(row.width, Size::large), row.large) << row.width;
    }
}

struct GridLayoutModelTest : test::PanelModelTest {};

TEST_F(GridLayoutModelTest, GridTellsTheModelItsColumns) {
    texts(1);
    HistoryGridModel grid(model);
    EXPECT_EQ(grid.layOut(766), 4);
    EXPECT_EQ(model.columns(), 4);
    EXPECT_EQ(grid.layOut(std::numeric_limits<double>::quiet_NaN()), 1);
    EXPECT_EQ(model.columns(), 1);
}

TEST_F(GridLayoutModelTest, LayoutVisitsOnlyWhatIsInView) {
    // Today: 5 entries, yesterday: 3; four medium columns at 766 points.
    QList<Entry> entries;
    for (int i = 0; i < 5; ++i) {
        entries.append(Entry(u"hoy %1"_s.arg(i), ItemKind::text, {}, false, false, 60));
    }
    for (int i = 0; i < 3; ++i) {
        entries.append(Entry(u"ayer %1"_s.arg(i), ItemKind::text, {}, false, false, 86400));
    }
    const QList<QUuid> ids = open(entries);
    HistoryGridLayout layout;
    layout.layOut(model.groups(), 766, Size::medium, 20);
    EXPECT_EQ(layout.columns(), 4);
    EXPECT_DOUBLE_EQ(layout.tileWidth(), (766 - 24 - 30) / 4.0);
    // Header, two rows of 140 with 10 between, 14, header, one row, padding on both ends.
    EXPECT_DOUBLE_EQ(layout.contentHeight(), 12 + 20 + 6 + 290 + 14 + 20 + 6 + 140 + 12);

    QStringList seen;
    layout.visit(
        0, 60, [&](const HistoryGridLayout::Header& header) { seen.append(header.title); },
        [&](const HistoryGridLayout::Tile& tile) { seen.append(tile.item->text); });
    EXPECT_EQ(seen, (QStringList{u"Hoy"_s, u"hoy 0"_s, u"hoy 1"_s, u"hoy 2"_s, u"hoy 3"_s}));
    seen.clear();
    layout.visit(
        200, 360, [&](const HistoryGridLayout::Header& header) { seen.append(header.title); },
        [&](const HistoryGridLayout::Tile& tile) { seen.append(tile.item->text); });
    EXPECT_EQ(seen, (QStringList{u"hoy 4"_s, u"Ayer"_s}));

    const QRectF second = *layout.rectOf(ids[1]);
    EXPECT_EQ(layout.itemAt(second.center())->id, ids[1]);
    EXPECT_EQ(layout.itemAt(QPointF(second.right() + 5, second.center().y())), nullptr);
    const QRectF yesterday = *layout.rectOf(ids[6]);
    EXPECT_DOUBLE_EQ(yesterday.top(), 12 + 20 + 6 + 290 + 14 + 20 + 6);
    EXPECT_EQ(layout.rectOf(QUuid::createUuid()), std::nullopt);

    // Scrolling shows a tile with the least movement, and leaves one in view alone.
    EXPECT_DOUBLE_EQ(HistoryGridLayout::scrollToShow(0, 200, yesterday), yesterday.bottom() - 200);
    EXPECT_DOUBLE_EQ(HistoryGridLayout::scrollToShow(400, 200, second), second.top());
    EXPECT_DOUBLE_EQ(HistoryGridLayout::scrollToShow(10, 400, second), 10);
}

} // namespace
} // namespace vellomira
