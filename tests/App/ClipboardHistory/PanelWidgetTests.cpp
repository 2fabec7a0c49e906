// The panel's widgets on Qt's offscreen platform, driven with the mouse and the keyboard as a
// user would, over the fake utility and the in-memory desktop.
#include "App/ClipboardHistory/FakeClipboardPanelFeature.h"
#include "App/ClipboardHistory/HistoryDragData.h"
#include "App/ClipboardHistory/HistoryGridView.h"
#include "App/ClipboardHistory/HistoryPanel.h"
#include "App/ClipboardHistory/HistoryPanelView.h"
#include "App/ClipboardHistory/HistoryPanelWindow.h"
#include "App/ClipboardHistory/HistorySearchField.h"
#include "App/ClipboardHistory/HistorySidebarView.h"
#include "App/ClipboardHistory/HistoryTilePainter.h"
#include "App/ClipboardHistory/ListNameField.h"
#include "App/ClipboardHistory/PanelControllerFixture.h"
#include "App/ClipboardHistory/PanelModelFixture.h"
#include "App/ClipboardHistory/SidebarListRow.h"
#include "App/ClipboardHistory/TextContrast.h"
#include "App/ClipboardHistory/TileImages.h"
#include "Host/Linux/PasteboardTypes.h"
#include "Host/Linux/QtScheduler.h"
#include "Host/Linux/ThreadWorkQueue.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QToolButton>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;
using test::Entry;

QByteArray png(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct PanelWidgetTest : ::testing::Test {
    test::FakeClipboardPanelFeature feature;
    test::MemoryPanelHosts host;
    std::unique_ptr<HistoryPanel> panel =
        std::make_unique<HistoryPanel>(feature, host.hosts(), PanelIcons{});
    HistoryPanelController& controller = panel->controller();
    HistoryPanelModel& model = controller.model();

    void TearDown() override { panel.reset(); }

    QList<QUuid> put(const QList<Entry>& entries, QList<ItemList> lists = {}) {
        auto [store, ids] = test::historyOf(entries, std::move(lists), host.clock->now());
        feature.setStore(std::move(store));
        return ids;
    }
    QList<QUuid> texts(int count) {
        QList<Entry> entries;
        for (int i = 0; i < count; ++i) {
            entries.append(Entry(u"texto %1"_s.arg(i)));
        }
        return put(entries);
    }
    HistoryPanelWindow* window() { return panel->window(); }
    HistoryPanelView* view() { return window()->view(); }
    HistoryGridView* grid() { return view()->grid(); }
    void open() {
        controller.show();
        ASSERT_NE(window(), nullptr);
        window()->resize(780, 520);
        QCoreApplication::processEvents();
    }
    QPoint centre(const QUuid& id) { return grid()->tileRect(id).center().toPoint(); }
    // Runs decoding and the main-thread tasks it posts.
    void settle() {
        for (bool progress = true; progress;) {
            progress = host.queues->drainAll() > 0;
            progress = host.scheduler->runPending() > 0 || progress;
        }
        QCoreApplication::processEvents();
    }
};

TEST_F(PanelWidgetTest, WindowOfThePanel) {
    texts(3);
    open();
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(window()->windowTitle(), u"Historial del portapapeles"_s);
    EXPECT_EQ(window()->minimumSize(), QSize(520, 340));
    EXPECT_FALSE(window()->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window()->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(grid()->hasFocus());

    ClipboardHistorySettings settings = feature.settings();
    settings.keepOnTop = true;
    feature.setSettings(settings);
    EXPECT_TRUE(window()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window()->isVisible());

    window()->close();
    EXPECT_FALSE(controller.isOpen());
    EXPECT_FALSE(window()->isVisible());
}

TEST_F(PanelWidgetTest, ClicksSelectAndDoubleClickChooses) {
    const QList<QUuid> ids = texts(4);
    open();
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, centre(ids[2]));
    EXPECT_EQ(model.selection(), QSet<QUuid>{ids[2]});
    // ⌘ is the Ctrl key.
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(ids[0]));
    EXPECT_EQ(model.selection(), (QSet<QUuid>{ids[0], ids[2]}));
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(ids[3]));
    EXPECT_EQ(model.selectedIDs(), (QList<QUuid>{ids[0], ids[1], ids[2], ids[3]}));

    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, centre(ids[1]));
    host.scheduler->runPending();
    ASSERT_EQ(feature.choices.size(), 1);
    EXPECT_EQ(feature.choices[0].ids, QList<QUuid>{ids[1]});
    EXPECT_FALSE(controller.isOpen());
}

TEST_F(PanelWidgetTest, KeysGoThroughTheControllerAndTypingMovesIntoTheSearch) {
    const QList<QUuid> ids = put({Entry(u"manzana"_s), Entry(u"pera"_s), Entry(u"melón"_s)});
    open();
    QTest::keyClick(grid(), Qt::Key_Right);
    EXPECT_EQ(model.focusID(), ids[1]);
    // A letter in the grid lands in the search field and filters.
    QTest::keyClick(grid(), Qt::Key_M, {}, 10);
    EXPECT_TRUE(view()->searchField()->hasFocus());
    EXPECT_EQ(view()->searchField()->text(), u"m"_s);
    EXPECT_EQ(model.query(), u"m"_s);
    QTest::keyClicks(view()->searchField(), u"el"_s);
    EXPECT_EQ(model.visible().size(), 1);
    // Space types in the field; Return chooses from it.
    QTest::keyClick(view()->searchField(), Qt::Key_Space);
    EXPECT_EQ(model.query(), u"mel "_s);
    QTest::keyClick(view()->searchField(), Qt::Key_Return);
    host.scheduler->runPending();
    ASSERT_EQ(feature.choices.size(), 1);
    EXPECT_EQ(feature.choices[0].ids, QList<QUuid>{ids[2]});
}

TEST_F(PanelWidgetTest, ScrollsTheFocusIntoView) {
    texts(60);
    open();
    for (int i = 0; i < 50; ++i) {
        QTest::keyClick(grid(), Qt::Key_Down);
    }
    const QRectF focus = grid()->tileRect(*model.focusID());
    EXPECT_GT(grid()->verticalScrollBar()->value(), 0);
    EXPECT_GE(focus.top(), 0);
    EXPECT_LE(focus.bottom(), grid()->viewport()->height());
}

TEST_F(PanelWidgetTest, EmptyStateAndStatusArea) {
    put({});
    open();
    EXPECT_EQ(view()->emptyTitle()->text(), u"Aún no hay nada aquí"_s);
    EXPECT_TRUE(view()->emptyTitle()->isVisible());
    EXPECT_FALSE(view()->statusArea()->isVisible());
    // It names the panel's hot key, as the keyboard layout in use labels it.
    const QString message = view()->emptyMessage()->text();
    ASSERT_TRUE(message.contains(u"Super+AltK9"_s)) << message.toStdString();
    feature.setKeyName(u"T"_s);
    EXPECT_EQ(view()->emptyMessage()->text(),
              QString(message).replace(u"Super+AltK9"_s, u"Super+AltT9"_s));

    feature.setPaused(true);
    EXPECT_TRUE(view()->statusArea()->isVisible());
    auto* resume = view()->statusArea()->findChild<QPushButton*>();
    ASSERT_NE(resume, nullptr);
    EXPECT_EQ(resume->text(), u"Reanudar"_s);
    resume->click();
    EXPECT_FALSE(feature.isPaused());
    QCoreApplication::processEvents();
    EXPECT_FALSE(view()->statusArea()->isVisible());

    model.show(u"Copiado."_s, false, PanelMessage::Action::grantAccessibility);
    QCoreApplication::processEvents();
    ASSERT_NE(view()->messageLabel(), nullptr);
    EXPECT_EQ(view()->messageLabel()->text(), u"Copiado."_s);
    int grants = 0;
    controller.onGrantAccessibility = [&] { ++grants; };
    for (QPushButton* button : view()->statusArea()->findChildren<QPushButton*>()) {
        if (button->text() == u"Permitir que pegue por mí…"_s && button->isVisible()) {
            button->click();
        }
    }
    EXPECT_EQ(grants, 1);
    EXPECT_EQ(model.message(), std::nullopt);
}

TEST_F(PanelWidgetTest, ToolbarButtons) {
    texts(1);
    open();
    EXPECT_EQ(view()->sidebarButton()->toolTip(), u"Ocultar barra lateral (Super+Ctrl+S)"_s);
    view()->sidebarButton()->click();
    EXPECT_FALSE(model.showSidebar());
    EXPECT_FALSE(view()->sidebar()->isVisible());
    EXPECT_EQ(view()->sidebarButton()->accessibleName(), u"Mostrar barra lateral"_s);
    view()->keepOnTopButton()->click();
    EXPECT_TRUE(feature.settings().keepOnTop);
    EXPECT_TRUE(view()->keepOnTopButton()->isChecked());

    QMenu* options = view()->viewOptionsButton()->menu();
    ASSERT_NE(options, nullptr);
    Q_EMIT options->aboutToShow();
    QStringList titles;
    for (QAction* action : options->actions()) {
        titles.append(action->text());
        if (action->text() == u"Grande (Ctrl++)"_s) {
            action->trigger();
        }
    }
    EXPECT_TRUE(titles.contains(u"Mostrar siempre la información"_s));
    EXPECT_TRUE(titles.contains(u"Mantener encima (Ctrl+Alt+K)"_s));
    EXPECT_EQ(feature.settings().tileSize, ClipboardHistorySettings::TileSize::large);
}

TEST_F(PanelWidgetTest, SidebarChoosesSectionsAndRenamesALists) {
    const ItemList trabajo{QUuid::createUuid(), u"Trabajo"_s, {}};
    put({Entry(u"uno"_s, ItemKind::link, u"Safari"_s)}, {trabajo});
    open();
    const auto button = [&](const QString& title) -> QAbstractButton* {
        for (QWidget* row : view()->sidebar()->rowWidgets()) {
            auto* candidate = qobject_cast<QAbstractButton*>(row);
            if (candidate != nullptr && candidate->text() == title) {
                return candidate;
            }
        }
        return nullptr;
    };
    ASSERT_NE(button(u"Enlace"_s), nullptr);
    button(u"Enlace"_s)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.section(), HistorySection::kind(ItemKind::link));
    button(u"Favoritos"_s)->click();
    EXPECT_EQ(view()->emptyMessage()->text(),
              u"Marca un elemento con Ctrl+D para tenerlo siempre a mano."_s);

    auto* row = qobject_cast<SidebarListRow*>(button(u"Trabajo"_s));
    ASSERT_NE(row, nullptr);
    row->rename();
    QCoreApplication::processEvents();
    ListNameField* field = nullptr;
    for (QWidget* widget : view()->sidebar()->rowWidgets()) {
        field = field ? field : qobject_cast<ListNameField*>(widget);
    }
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), u"Trabajo"_s);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, u"Casa"_s);
    QTest::keyClick(field, Qt::Key_Return);
    // The name is saved after the key, the rows rebuilt after that.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(feature.store().lists()[0].name, u"Casa"_s);
    EXPECT_EQ(model.editingList(), std::nullopt);
    EXPECT_NE(button(u"Casa"_s), nullptr);
    // The name field's keys never reach the panel's commands.
    EXPECT_TRUE(controller.isOpen());
}

// A dragged list of files is offered in the desktop's formats of the whole list, made when a
// drop asks for them: the drag starts on their names alone.
TEST(HistoryDragDataTest, AListOfFilesIsOfferedWhole) {
    for (const QByteArray& list :
         {QByteArray("file:///a/uno"),
          QByteArray("file:///a/uno\nfile:///a/dos%20y\nfile:///b/tres")}) {
        SCOPED_TRACE(list.toStdString());
        const Pasteboard::Item item{{PasteboardTypes::fileURLListType, list},
                                    {u"org.nspasteboard.source"_s, "app.vellomira"}};
        const HistoryDragData data(HistoryItemDrag::Payload{item, "ids", {}});
        const std::vector<std::pair<QString, QByteArray>> whole = PasteboardTypes::formats({item});
        QStringList names;
        for (const auto& [format, bytes] : whole) {
            names.append(format);
        }
        EXPECT_TRUE(names.contains(PasteboardTypes::uriListFormat));
        EXPECT_EQ(data.formats(), names);
        for (const auto& [format, bytes] : whole) {
            EXPECT_EQ(data.data(format), bytes) << format.toStdString();
        }
    }
}

TEST_F(PanelWidgetTest, DraggedTilesLandOnALists) {
    const ItemList trabajo{QUuid::createUuid(), u"Trabajo"_s, {}};
    const QList<QUuid> ids = put({Entry(u"uno"_s), Entry(u"dos"_s)}, {trabajo});
    feature.payloads.insert(
        ids[1], {{{u"public.utf8-plain-text"_s, "dos"}, {u"public.html"_s, "<b>dos</b>"}}});
    open();
    HistoryDragData data(model.dragProvider(ids[1]));
    // Other programs see the entry's own types only.
    EXPECT_EQ(data.formats(),
              (QStringList{u"text/plain;charset=utf-8"_s, u"text/plain"_s, u"text/html"_s}));
    EXPECT_EQ(data.data(u"text/html"_s), QByteArray("<b>dos</b>"));
    EXPECT_FALSE(data.formats().contains(HistoryDragData::internalFormat));
    EXPECT_EQ(HistoryItemDrag::decode(data.data(HistoryDragData::internalFormat)),
              QList<QUuid>{ids[1]});

    SidebarListRow* row = nullptr;
    for (QWidget* widget : view()->sidebar()->rowWidgets()) {
        row = row ? row : qobject_cast<SidebarListRow*>(widget);
    }
    ASSERT_NE(row, nullptr);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(row, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(row->isDropTarget());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(row, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(row->isDropTarget());
    settle();
    EXPECT_EQ(feature.store().list(trabajo.id)->itemIDs, QList<QUuid>{ids[1]});

    // Text dragged from another program is refused.
    QMimeData foreign;
    foreign.setText(u"hola"_s);
    QDragEnterEvent other(QPoint(5, 5), Qt::CopyAction, &foreign, Qt::LeftButton, {});
    QCoreApplication::sendEvent(row, &other);
    EXPECT_FALSE(other.isAccepted());
}

TEST_F(PanelWidgetTest, ContextMenuOfATile) {
    const QList<QUuid> ids = texts(2);
    open();
    QContextMenuEvent event(QContextMenuEvent::Mouse, centre(ids[1]),
                            grid()->viewport()->mapToGlobal(centre(ids[1])));
    QCoreApplication::sendEvent(grid()->viewport(), &event);
    QMenu* menu = grid()->openMenu();
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction* action : menu->actions()) {
        titles.append(action->isSeparator() ? u"-"_s : action->text());
    }
    EXPECT_EQ(titles,
              (QStringList{u"Pegar"_s, u"Pegar sin formato"_s, u"Copiar"_s, u"Copiar sin formato"_s,
                           u"Cortar"_s, u"-"_s, u"Añadir a Favoritos"_s, u"Añadir a lista"_s,
                           u"-"_s, u"Eliminar"_s}));
    menu->actions().last()->trigger();
    EXPECT_FALSE(feature.store().item(ids[1]));
    EXPECT_EQ(model.selection(), QSet<QUuid>{ids[0]});
    menu->close();
}

TEST_F(PanelWidgetTest, PicturesAreDecodedOffTheMainThread) {
    const QList<QUuid> ids = put({Entry(QString(), ItemKind::image)});
    feature.thumbnails.insert(ids[0], png(QSize(400, 300), Qt::red));
    open();
    grid()->viewport()->grab();
    const QString key = HistoryPanelModel::thumbnailKey(ids[0]);
    // Asked for while painting, decoded on the queue, then drawn.
    EXPECT_GT(host.queues->queue(TileImages::queueLabel)->pendingCount(), 0);
    int ready = 0;
    QObject::connect(&panel->images(), &TileImages::imageReady,
                     [&](const QString& which) { ready += which == key; });
    settle();
    EXPECT_EQ(ready, 1);
    const QImage shot = grid()->viewport()->grab().toImage();
    const QRectF tile = grid()->tileRect(ids[0]);
    EXPECT_EQ(shot.pixelColor(tile.center().toPoint()), QColor(Qt::red));

    // Closing lets go of them.
    controller.hide();
    EXPECT_TRUE(panel->images()
                    .image(key, feature.thumbnails[ids[0]], QSize(10, 10), TileImages::Scaling::fit)
                    .isNull());
}

TEST_F(PanelWidgetTest, APanelGoneWhileAPictureDecodesLeavesNothingBehind) {
    const QList<QUuid> ids = put({Entry(QString(), ItemKind::image)});
    // Big enough to be still decoding when the panel goes.
    feature.thumbnails.insert(ids[0], png(QSize(4000, 3000), Qt::red));
    // The panel is the only holder of its scheduler, and decodes on a thread of its own.
    HistoryPanelHosts hosts = host.hosts();
    hosts.scheduler = std::make_shared<QtScheduler>();
    hosts.workQueues = std::make_shared<ThreadWorkQueueFactory>();
    auto own = std::make_unique<HistoryPanel>(feature, std::move(hosts), PanelIcons{});
    own->controller().show();
    own->window()->resize(780, 520);
    own->window()->view()->grid()->viewport()->grab();
    // The decoding thread ends before the scheduler it reports through is let go of.
    own.reset();
    QCoreApplication::processEvents();
}

TEST_F(PanelWidgetTest, TilesAndListsForAssistiveTechnologies) {
    const ItemList trabajo{QUuid::createUuid(), u"Trabajo"_s, {}};
    const QList<QUuid> ids =
        put({Entry(u"uno"_s, ItemKind::text, u"Notas"_s, true), Entry(u"dos"_s)}, {trabajo});
    open();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 2);
    QAccessibleInterface* first = list->child(0);
    EXPECT_EQ(first->role(), QAccessible::Button);
    EXPECT_EQ(first->text(QAccessible::Name), u"Texto, uno, Notas, ahora, Favorito"_s);
    EXPECT_TRUE(first->state().selected);
    EXPECT_FALSE(list->child(1)->state().selected);
    EXPECT_EQ(list->indexOfChild(list->child(1)), 1);
    EXPECT_EQ(list->child(0), first);

    QAccessibleActionInterface* actions = first->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(),
              (QStringList{QAccessibleActionInterface::pressAction(), u"Quitar de Favoritos"_s}));
    actions->doAction(u"Quitar de Favoritos"_s);
    EXPECT_FALSE(feature.store().item(ids[0])->isFavorite);
    list->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    host.scheduler->runPending();
    ASSERT_EQ(feature.choices.size(), 1);
    EXPECT_EQ(feature.choices[0].ids, QList<QUuid>{ids[1]});

    controller.show();
    QCoreApplication::processEvents();
    SidebarListRow* row = nullptr;
    for (QWidget* widget : view()->sidebar()->rowWidgets()) {
        row = row ? row : qobject_cast<SidebarListRow*>(widget);
    }
    ASSERT_NE(row, nullptr);
    QAccessibleInterface* rowElement = QAccessible::queryAccessibleInterface(row);
    EXPECT_TRUE(rowElement->actionInterface()->actionNames().contains(u"Renombrar"_s));
    rowElement->actionInterface()->doAction(u"Eliminar lista"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(feature.store().lists().isEmpty());
}

TEST(TileImagesTest, DecodesAtTheSizeDrawn) {
    const QImage fit = TileImages::decode(png(QSize(400, 200), Qt::blue), QSize(100, 100),
                                          TileImages::Scaling::fit);
    EXPECT_EQ(fit.size(), QSize(100, 50));
    const QImage fill = TileImages::decode(png(QSize(400, 200), Qt::blue), QSize(100, 100),
                                           TileImages::Scaling::fill);
    EXPECT_EQ(fill.size(), QSize(200, 100));
    // Small pictures are never made larger; broken bytes make none.
    EXPECT_EQ(
        TileImages::decode(png(QSize(10, 10), Qt::blue), QSize(100, 100), TileImages::Scaling::fit)
            .size(),
        QSize(10, 10));
    EXPECT_TRUE(
        TileImages::decode("no es una imagen", QSize(10, 10), TileImages::Scaling::fit).isNull());
}

// A fine checker of red and blue in a two-colour or a palette picture must shrink to purple,
// not to a noise of black and white.
TEST(TileImagesTest, PicturesOfTwoColoursOrAPaletteKeepTheirColoursWhenShrunk) {
    for (const QImage::Format format : {QImage::Format_Mono, QImage::Format_Indexed8}) {
        SCOPED_TRACE(format);
        QImage checker(400, 400, format);
        checker.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
        for (int y = 0; y < checker.height(); ++y) {
            for (int x = 0; x < checker.width(); ++x) {
                checker.setPixel(x, y, (x + y) % 2);
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(checker.save(&buffer, "png"));
        for (const TileImages::Scaling scaling :
             {TileImages::Scaling::fit, TileImages::Scaling::fill}) {
            const QImage tile = TileImages::decode(bytes, QSize(60, 60), scaling);
            ASSERT_EQ(tile.size(), QSize(60, 60));
            for (const QPoint point : {QPoint(30, 30), QPoint(5, 50), QPoint(59, 0)}) {
                const QColor color = tile.pixelColor(point);
                EXPECT_NEAR(color.red(), 128, 40) << point.x() << "," << point.y();
                EXPECT_NEAR(color.blue(), 128, 40) << point.x() << "," << point.y();
                EXPECT_LT(color.green(), 30) << point.x() << "," << point.y();
            }
        }
    }
}

// The tile drawn with and without one of its parts: the part is where the two differ, its
// background the colour found most there, its text the colour that stands out most from it.
double renderedContrast(const HistoryTilePainter& painter, const QColor& grid,
                        const HistoryTileContent& with, const HistoryTileContent& without) {
    const QSize size(220, with.height);
    const auto render = [&](const HistoryTileContent& content) {
        QImage image(size * 2, QImage::Format_RGB32);
        image.setDevicePixelRatio(2);
        image.fill(Qt::magenta);
        QPainter p(&image);
        // The grid under the tiles.
        p.fillRect(QRect(QPoint(), size), grid);
        painter.paint(p, QRectF(QPoint(), size), content, 2);
        return image;
    };
    const QImage shown = render(with);
    const QImage bare = render(without);
    QRect part;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != bare.pixel(x, y)) {
                part |= QRect(x, y, 1, 1);
            }
        }
    }
    if (part.isEmpty()) {
        return 0;
    }
    QHash<QRgb, int> counts;
    for (int y = part.top(); y <= part.bottom(); ++y) {
        for (int x = part.left(); x <= part.right(); ++x) {
            ++counts[shown.pixel(x, y)];
        }
    }
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > counts.value(background)) {
            background = it.key();
        }
    }
    double best = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        best = std::max(best, TextContrast::ratio(QColor(it.key()), QColor(background)));
    }
    return best;
}

// The time and the Ctrl+n badge read on every tile, selected or not, light or dark, whatever
// secondary colour the desktop's palette gives.
TEST(TilePainterTest, FooterTextKeepsItsContrastAsDrawn) {
    QPalette light = QApplication::style()->standardPalette();
    light.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    dark.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 128));
    QFont font = QApplication::font();
    font.setPixelSize(13);
    HistoryTileContent tile;
    tile.text = u"Texto copiado"_s;
    tile.time = u"hace 5 min"_s;
    tile.shortcutBadge = u"Ctrl+1"_s;
    for (const auto& [paletteName, palette] :
         {std::pair{"light", light}, std::pair{"dark", dark}}) {
        const HistoryTilePainter painter(palette, font, PanelIcons{}, {});
        for (const bool selected : {false, true}) {
            SCOPED_TRACE(std::string(paletteName) + (selected ? ", selected" : ""));
            tile.isSelected = selected;
            HistoryTileContent noTime = tile;
            noTime.time.clear();
            HistoryTileContent noBadge = tile;
            noBadge.shortcutBadge.reset();
            const QColor grid = palette.color(QPalette::Window);
            EXPECT_GE(renderedContrast(painter, grid, tile, noTime), TextContrast::secondary);
            EXPECT_GE(renderedContrast(painter, grid, tile, noBadge), TextContrast::secondary);
        }
    }
}

TEST(TilePainterTest, TextIsCutAtItsLastShownLine) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    const QFontMetricsF metrics(font);
    const QString code = u"for (x) {\n    if (y) {\n        z();\n    }\n}"_s;
    struct Case {
        const char* name;
        QString text;
        QSizeF area;
        int lines;
        QStringList shown;
    };
    const Case cases[] = {
        // The lines left out are not run into the last one shown, and its indent stays.
        {"lineLimit",
         code,
         QSizeF(1000, 1000),
         3,
         {u"for (x) {"_s, u"    if (y) {"_s, u"        z();…"_s}},
        {"height",
         code,
         QSizeF(1000, metrics.height() * 2.5),
         9,
         {u"for (x) {"_s, u"    if (y) {…"_s}},
        {"allFits", u"uno\ndos"_s, QSizeF(1000, 1000), 6, {u"uno"_s, u"dos"_s}},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(HistoryTilePainter::shownLines(row.text, font, row.area, row.lines), row.shown)
            << row.name;
    }

    // A wrapped line that is cut keeps to the width.
    const QSizeF narrow(metrics.horizontalAdvance(u"palabra"_s) * 1.5, 1000);
    const QStringList wrapped =
        HistoryTilePainter::shownLines(u"palabra palabra palabra palabra"_s, font, narrow, 2);
    ASSERT_EQ(wrapped.size(), 2);
    EXPECT_EQ(wrapped[0], u"palabra"_s);
    EXPECT_TRUE(wrapped[1].endsWith(u"…"_s)) << wrapped[1].toStdString();
    EXPECT_LE(metrics.horizontalAdvance(wrapped[1]), narrow.width());
}

} // namespace
} // namespace vellomira
