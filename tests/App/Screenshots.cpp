// Draws every window of the program in each state people look at, with fixture data, and writes
// one PNG each into the directory given as the first argument. Pictures are for people to look
// at; no test compares them.
#include "App/AppDelegate.h"
#include "App/AppVolume/AppVolumeKeysSettingsView.h"
#include "App/AppVolume/AppVolumeSettingsBlock.h"
#include "App/AppVolume/EqualizerWidget.h"
#include "App/AppVolume/VolumePanel.h"
#include "App/AppVolume/VolumePanelView.h"
#include "App/AppVolume/VolumeRowWidget.h"
#include "App/Appearance.h"
#include "App/BuiltInFeatures.h"
#include "App/ClipboardHistory/ClipboardHistorySettingsView.h"
#include "App/ClipboardHistory/HistoryGridView.h"
#include "App/ClipboardHistory/HistoryPanel.h"
#include "App/ClipboardHistory/HistoryPanelView.h"
#include "App/ClipboardHistory/HistoryPanelWindow.h"
#include "App/ClipboardHistory/HistorySidebarView.h"
#include "App/ClipboardHistory/HotKeyRecorder.h"
#include "App/ClipboardHistory/PreviewWindow.h"
#include "App/ClipboardHistory/SidebarListRow.h"
#include "App/FeaturesPage.h"
#include "App/MainWindow.h"
#include "App/MemoryProgramHosts.h"
#include "App/RefusalWindow.h"
#include "App/StatusMenuModel.h"
#include "App/SymbolIcons.h"
#include "Features/ClipboardHistory/HistoryCoding.h"
#include "Host/Memory/MemoryAnnouncer.h"
#include "Host/Memory/MemoryPreviewPanel.h"
#include "Host/Memory/MemoryScreens.h"
#include "Host/Memory/MemorySystemEnvironment.h"
#include "Host/Memory/MemoryUserDefaults.h"
#include "Platform/AppVolume/AppVolumeFeature.h"
#include "Platform/ClipboardHistory/ClipboardHistoryFeature.h"

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QToolButton>
#include <QWindow>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace vellomira {
namespace {

struct Scene {
    test::MemoryProgramHosts desktop;
    test::MemoryClipboardHost& host = desktop.clipboard;
    std::shared_ptr<MemoryUserDefaults> defaults = std::make_shared<MemoryUserDefaults>();
    std::shared_ptr<MemorySystemEnvironment> environment =
        std::make_shared<MemorySystemEnvironment>();
    // The history panel's preview: one that only remembers, unless a scene draws the window.
    std::shared_ptr<PreviewPanel> preview = std::make_shared<MemoryPreviewPanel>();
    std::unique_ptr<AppDelegate> delegate;

    explicit Scene(bool onboarded = true) {
        defaults->setBool(u"vellomira.onboarding.completed"_s, onboarded);
    }

    // The five utilities as the program builds them, over the in-memory hosts.
    AppDelegate& launch() {
        AppDelegate::Services services;
        services.defaults = defaults;
        services.features = BuiltInFeatures::builder(desktop.hosts());
        services.environment = environment;
        services.scheduler = host.scheduler;
        services.clock = host.clock;
        services.sessionEvents = desktop.sessions;
        services.bundle = BundleInfo::current();
        auto screens = std::make_shared<MemoryScreens>();
        screens->setScreens({{DesktopRect{0, 0, 1280, 1100}, DesktopRect{0, 0, 1280, 1100}}});
        services.historyPanel.announcer = std::make_shared<MemoryAnnouncer>();
        services.historyPanel.launcher = host.launcher;
        services.historyPanel.screens = screens;
        services.historyPanel.applications = host.applications;
        services.historyPanel.preview = preview;
        services.historyPanel.sound = host.sound;
        services.historyPanel.workQueues = host.queues;
        services.historyPanel.calendar = HistoryCalendar{QTimeZone::utc(), Qt::Monday};
        services.hotKeys = host.hotKeys;
        delegate = std::make_unique<AppDelegate>(std::move(services));
        // A scene ends without the program's dialogs.
        delegate->showUnsavedAtQuit = [](const QStringList&) {};
        delegate->applicationDidFinishLaunching(false);
        delegate->openWindow();
        settle();
        return *delegate;
    }

    // The permission granted, for the utilities that drive other windows.
    void trust() {
        environment->trusted = true;
        host.system->trusted = true;
    }
    void enable(const char* id) {
        defaults->setBool(u"vellomira.features."_s + QString::fromUtf8(id) + u".enabled"_s, true);
    }
    AppModel& model() { return delegate->model(); }
    MainWindow& window() { return *delegate->window(); }

    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
    }

    ~Scene() {
        if (delegate) {
            delegate->applicationWillTerminate();
        }
    }
};

QString directory;
int written = 0;

void writePicture(const QPixmap& picture, const QString& name) {
    const QString path = directory + u"/"_s + name + u".png"_s;
    if (!picture.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return;
    }
    ++written;
}

void save(QWidget& widget, const QString& name) {
    Scene::settle();
    writePicture(widget.grab(), name);
}

// A part of the screen, as it shows: a window with a menu open over it.
void saveArea(const QRect& area, const QString& name) {
    Scene::settle();
    writePicture(QApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                           area.height()),
                 name);
}

// A window with the window manager's frame around it, as the screen shows it: its title is
// part of the picture.
void saveFramed(QWidget& window, const QString& name) {
    QElapsedTimer waited;
    waited.start();
    // Framed once the window manager has reparented it, and on the screen once it is exposed:
    // a window shown again keeps its earlier frame while it is still unmapped. A picture without
    // a frame is still taken after a while.
    const auto shows = [&window] {
        return window.frameGeometry() != window.geometry() && window.windowHandle() != nullptr &&
               window.windowHandle()->isExposed();
    };
    while (!shows() && waited.elapsed() < 3000) {
        Scene::settle();
        QThread::msleep(20);
    }
    // The window manager draws a title the window changed a moment later, with no event the
    // window sees.
    for (int i = 0; i < 10; ++i) {
        Scene::settle();
        QThread::msleep(20);
    }
    saveArea(window.frameGeometry(), name);
}

// Grows the window so that the whole features page shows in one picture.
void showWholePage(MainWindow& window) {
    window.resize(780, 500);
    Scene::settle();
    const int contentHeight = window.featuresPage()->sizeHint().height();
    window.resize(780, std::max(500, contentHeight + 110));
}

void onboarding() {
    Scene scene(false);
    AppDelegate& delegate = scene.launch();
    save(*delegate.window(), u"onboarding-welcome"_s);
    scene.window().windowModel().pressPrimary();
    save(*delegate.window(), u"onboarding-finish"_s);
}

void featuresPages() {
    {
        Scene scene;
        scene.launch();
        showWholePage(scene.window());
        save(scene.window(), u"features-all-off"_s);
    }
    {
        // Switched on outside an X11 session, then running in one.
        Scene scene;
        scene.enable("right-click-focus");
        scene.enable("clipboard-history");
        scene.launch();
        scene.model().setPage(AppModel::Page::category(u"windows"_s));
        save(scene.window(), u"features-windows-other-session"_s);
        scene.trust();
        scene.model().checkPermission();
        save(scene.window(), u"features-windows-running"_s);
    }
    {
        // Linux has no Finder: both rows say so and offer no switch, even switched on before.
        Scene scene;
        scene.enable("finder-cut");
        scene.trust();
        scene.launch();
        scene.model().setPage(AppModel::Page::category(u"files"_s));
        showWholePage(scene.window());
        save(scene.window(), u"features-files-unavailable"_s);
    }
    {
        // The right-click utility lost its tap for good; the others run.
        Scene scene;
        scene.enable("right-click-focus");
        scene.enable("clipboard-history");
        scene.enable("app-volume");
        scene.trust();
        scene.launch();
        scene.desktop.taps->disableAll(EventTaps::Option::active,
                                       InputEventType::tapDisabledByUserInput);
        scene.model().setKeyEnabled(false, FinderKey::f2);
        showWholePage(scene.window());
        save(scene.window(), u"features-all-running-one-failed"_s);
        scene.model().setPage(AppModel::Page::category(u"sound"_s));
        showWholePage(scene.window());
        save(scene.window(), u"features-sound"_s);
    }
    {
        // No sound server answers.
        Scene scene;
        scene.enable("app-volume");
        scene.desktop.audio->setAvailable(false);
        scene.launch();
        scene.model().setPage(AppModel::Page::category(u"sound"_s));
        showWholePage(scene.window());
        save(scene.window(), u"features-sound-unavailable"_s);
    }
    {
        Scene scene;
        scene.enable("clipboard-history");
        scene.launch();
        scene.host.advance(1.0);
        scene.host.pasteboard->copy({{{u"public.utf8-plain-text"_s, QByteArray("texto")}}});
        scene.host.advance(0.5);
        scene.host.files->failUnder(test::MemoryClipboardHost::root + u"/index.json"_s);
        scene.model().setFeatureEnabled(false, u"clipboard-history"_s);
        scene.model().setPage(AppModel::Page::category(u"clipboard"_s));
        save(scene.window(), u"features-clipboard-unsaved-changes"_s);
    }
}

void settingsPages() {
    {
        // As a user in an X11 session sees it (the read-me's picture).
        Scene scene;
        scene.trust();
        scene.launch();
        scene.model().setPage(AppModel::Page::settings());
        scene.window().resize(780, 900);
        save(scene.window(), u"settings-default"_s);
    }
    {
        // "Contactar soporte…" where no mail program is set.
        Scene scene;
        scene.host.launcher->setRefusing(true);
        scene.launch();
        scene.model().setPage(AppModel::Page::settings());
        scene.window().resize(780, 900);
        if (auto* contact = scene.window().findChild<QLabel*>(u"contact-support"_s)) {
            Q_EMIT contact->linkActivated(contact->text());
        }
        save(scene.window(), u"settings-contact-without-mail-program"_s);
    }
    {
        // Outside an X11 session, checked; an autostart entry that starts another copy.
        Scene scene;
        scene.environment->login = LoginState::notFound;
        scene.launch();
        scene.host.clock->setNow(Date::fromQDateTime(
            QDateTime(QDate(2024, 5, 6), QTime(9, 8, 7), QTimeZone::systemTimeZone())));
        scene.model().setPage(AppModel::Page::settings());
        scene.model().checkPermission();
        scene.window().resize(780, 1000);
        save(scene.window(), u"settings-other-session-checked"_s);
    }
    {
        Scene scene;
        scene.environment->trusted = true;
        scene.environment->login = LoginState::unavailable;
        scene.launch();
        scene.model().setPage(AppModel::Page::settings());
        scene.model().systemSettings().setStartAtLogin(true);
        scene.window().resize(780, 900);
        save(scene.window(), u"settings-x11-login-unavailable"_s);
    }
}

void menuAndAbout() {
    Scene scene;
    scene.enable("clipboard-history");
    AppDelegate& delegate = scene.launch();
    QMenu* menu = delegate.statusMenu();
    Q_EMIT menu->aboutToShow();
    menu->adjustSize();
    save(*menu, u"status-menu-history-running"_s);
    delegate.toggleHistoryPause();
    Q_EMIT menu->aboutToShow();
    menu->adjustSize();
    save(*menu, u"status-menu-history-paused"_s);

    QMessageBox box;
    box.setWindowTitle(u"Acerca de Vellomira"_s);
    box.setIconPixmap(SymbolIcons::applicationIcon().pixmap(64, 64));
    box.setText(u"<b>Vellomira</b><br>0.1.0 (1)"_s);
    box.setInformativeText(StatusMenuModel::aboutCredits());
    box.show();
    save(box, u"about"_s);
}

// A start refused from the desktop: a short message, and a long one with a path and a command;
// and what a program that runs cannot keep, told beside it in the same window.
void refusals() {
    for (const auto& [name, message] : std::initializer_list<std::pair<QString, QString>>{
             {u"refusal-not-answering"_s,
              u"Vellomira ya está abierto, pero no responde. Vuelve a intentarlo en un momento; "
              "si sigue sin responder, ciérralo y ábrelo de nuevo."_s},
             {u"refusal-lock-writable"_s,
              u"Vellomira no se abre: otros usuarios pueden escribir en "
              "/home/ana/.local/share/app.vellomira/app.vellomira.lock, que le dice si ya está "
              "abierto. Quítales el permiso (chmod go-w "
              "/home/ana/.local/share/app.vellomira/app.vellomira.lock) y vuelve a abrirlo."_s},
             {u"notice-settings-unwritable"_s,
              u"Vellomira no puede guardar nada en /home/ana/.config/vellomira: no tienes permiso "
              "para escribir ahí. Se abre con los ajustes que ya tenías, y los cambios que hagas "
              "no se guardarán."_s}}) {
        const std::unique_ptr<QMessageBox> window = RefusalWindow::make(message);
        window->show();
        saveFramed(*window, name);
    }
}

// ---- The clipboard history panel and its settings block

QByteArray picture(QSize size, const std::function<void(QPainter&, QRect)>& draw) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, image.rect());
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray landscape() {
    return picture(QSize(360, 240), [](QPainter& painter, QRect rect) {
        QLinearGradient sky(0, 0, 0, rect.height());
        sky.setColorAt(0, QColor(0x7a, 0xb8, 0xf5));
        sky.setColorAt(1, QColor(0xf6, 0xd3, 0x9a));
        painter.fillRect(rect, sky);
        painter.setBrush(QColor(0xf9, 0xe0, 0x6b));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint(260, 80), 34, 34);
        painter.setBrush(QColor(0x3d, 0x7a, 0x4f));
        painter.drawPolygon(QPolygon({QPoint(0, 240), QPoint(120, 110), QPoint(230, 240)}));
        painter.setBrush(QColor(0x2f, 0x5e, 0x3f));
        painter.drawPolygon(QPolygon({QPoint(140, 240), QPoint(270, 130), QPoint(360, 240)}));
    });
}

QByteArray badge(QColor color, const QString& letter) {
    return picture(QSize(64, 64), [&](QPainter& painter, QRect rect) {
        painter.setBrush(color);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(rect.adjusted(2, 2, -2, -2), 14, 14);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(36);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(rect, Qt::AlignCenter, letter);
    });
}

// A history of every kind, as the utility saved it earlier: its index, pictures and icons.
void putHistory(Scene& scene, bool sealedWithoutKey = false) {
    test::MemoryClipboardHost& host = scene.host;
    const Date now = host.clock->now();
    struct Made {
        ClipboardItem item;
        std::optional<QByteArray> thumbnail;
    };
    QList<Made> made;
    const auto add = [&](ItemKind kind, const QString& text, ItemDetail detail, double minutes,
                         const QString& app, const QString& bundle) -> ClipboardItem& {
        ClipboardItem::Fields fields;
        fields.id = QUuid::createUuid();
        fields.kind = kind;
        fields.detail = detail;
        fields.text = text;
        fields.sourceBundleID = bundle;
        fields.sourceName = app;
        fields.copiedAt = now.addingSeconds(-60 * minutes);
        fields.fingerprint = fields.id.toString();
        fields.pasteboardTypes = {{u"public.utf8-plain-text"_s}};
        made.append({ClipboardItem::make(std::move(fields)), std::nullopt});
        return made.last().item;
    };
    add(ItemKind::text,
        u"Quedamos el jueves a las 18:30 en la cafetería de la plaza. Trae los planos impresos "
        u"y el presupuesto revisado."_s,
        ItemDetail::lines(2), 1.5, u"Mensajes"_s, u"org.gnome.Chatty"_s);
    add(ItemKind::code,
        u"for (const auto& entrada : historial) {\n    if (entrada.esFavorita) {\n        "
        u"mostrar(entrada);\n    }\n}"_s,
        ItemDetail::lines(5), 4, u"Editor de texto"_s, u"org.gnome.TextEditor"_s);
    ClipboardItem& link = add(ItemKind::link, u"https://www.example.org/guia/atajos-de-teclado"_s,
                              ItemDetail::none(), 12, u"Firefox"_s, u"firefox"_s);
    link.linkTitle = u"Guía de atajos de teclado"_s;
    made.last().thumbnail = badge(QColor(0xe6, 0x60, 0x00), u"e"_s);
    add(ItemKind::color, u"#3478F6"_s,
        ItemDetail::color(ColorValue{0x34 / 255.0, 0x78 / 255.0, 0xF6 / 255.0, 1}), 30, u"Figma"_s,
        u"figma"_s);
    add(ItemKind::image, QString(), ItemDetail::pixels(3024, 2016), 60 * 26, u"Fotos"_s,
        u"org.gnome.Shotwell"_s);
    made.last().thumbnail = landscape();
    add(ItemKind::files,
        u"/home/ana/Documentos/presupuesto.ods\n/home/ana/Documentos/planos.pdf\n"
        u"/home/ana/Documentos/fotos-obra.zip\n/home/ana/Documentos/contrato.odt"_s,
        ItemDetail::fileCount(4), 60 * 50, u"Archivos"_s, u"org.gnome.Nautilus"_s);
    add(ItemKind::email, u"ana.garcia@example.com"_s, ItemDetail::none(), 60 * 24 * 9, u"Correo"_s,
        u"org.gnome.Evolution"_s);
    add(ItemKind::table, u"Mes\tIngresos\tGastos\nEnero\t1200\t950"_s, ItemDetail::table(2, 3),
        60 * 24 * 40, u"Hoja de cálculo"_s, u"libreoffice-calc"_s);
    made[0].item.isFavorite = true;
    if (sealedWithoutKey) {
        // A private copy sealed under a key the keyring no longer has.
        ClipboardItem& secret = add(ItemKind::text, QString(), ItemDetail::none(), 0.5,
                                    u"Contraseñas"_s, u"org.gnome.seahorse.Application"_s);
        secret.isPrivate = true;
        secret.text.clear();
        secret.kind = ItemKind::other;
        made.move(made.size() - 1, 0);
    }

    QList<ClipboardItem> items;
    for (const Made& entry : std::as_const(made)) {
        items.append(entry.item);
        const QString id = QString::fromLatin1(HistoryCoding::uuidText(entry.item.id));
        host.files->putFile(test::MemoryClipboardHost::root + u"/items/"_s + id + u"/0.bin"_s,
                            entry.item.text.toUtf8());
        if (entry.thumbnail) {
            host.files->putFile(test::MemoryClipboardHost::root + u"/thumbs/"_s + id + u".png"_s,
                                *entry.thumbnail);
            host.images->addImage(*entry.thumbnail, QSize(64, 64));
        }
    }
    const ItemList work{QUuid::createUuid(), u"Trabajo"_s, {items[0].id, items[5].id}};
    const ItemList recipes{QUuid::createUuid(), u"Recetas"_s, {}};
    host.files->putFile(test::MemoryClipboardHost::root + u"/index.json"_s,
                        HistoryIndex::make(items, {work, recipes}).encoded());
    const QList<std::pair<QString, QColor>> apps{
        {u"org.gnome.Chatty"_s, QColor(0x33, 0xa0, 0x5a)},
        {u"org.gnome.TextEditor"_s, QColor(0x55, 0x6e, 0x8f)},
        {u"firefox"_s, QColor(0xe6, 0x60, 0x00)},
        {u"figma"_s, QColor(0xa2, 0x59, 0xff)},
        {u"org.gnome.Shotwell"_s, QColor(0x1b, 0x8a, 0xc9)},
        {u"org.gnome.Nautilus"_s, QColor(0x5a, 0x6b, 0x7b)},
        {u"org.gnome.Evolution"_s, QColor(0x2a, 0x7b, 0xde)},
        {u"libreoffice-calc"_s, QColor(0x18, 0xa3, 0x03)},
    };
    for (const auto& [bundle, color] : apps) {
        host.launcher->setIcon(
            bundle, badge(color, bundle.section(QLatin1Char('.'), -1).left(1).toUpper()));
    }
}

struct PanelScene {
    Scene scene;
    HistoryPanelController* controller = nullptr;

    // `preview`: the window Space opens, when the scene draws it.
    explicit PanelScene(bool withHistory = true, bool withPrivate = true,
                        bool sealedWithoutKey = false,
                        std::shared_ptr<PreviewPanel> preview = nullptr) {
        if (preview) {
            scene.preview = std::move(preview);
        }
        scene.enable("clipboard-history");
        scene.environment->trusted = true;
        scene.defaults->setString(u"vellomira.features.clipboard-history.ignorePrivate"_s,
                                  u"false"_s);
        if (withHistory) {
            putHistory(scene, sealedWithoutKey);
        }
        AppDelegate& delegate = scene.launch();
        delegate.window()->hide();
        controller = &delegate.historyPanel()->controller();
        if (withPrivate) {
            // A password manager's copy, kept sealed.
            scene.host.pasteboard->copy({{{u"public.utf8-plain-text"_s, QByteArray("Kx9#tr3-Vm")},
                                          {u"org.nspasteboard.ConcealedType"_s, QByteArray()}}});
            scene.host.advance(0.5);
        }
    }
    ClipboardHistoryFeature& feature() { return *scene.delegate->clipboardFeature(); }
    HistoryPanelModel& model() { return controller->model(); }
    HistoryPanelWindow& window() { return *scene.delegate->historyPanel()->window(); }
    void open() {
        controller->show();
        window().resize(900, 620);
        settle();
    }
    // Pictures decode on their queue and come back through the scheduler.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            Scene::settle();
            scene.host.settle();
        }
        window().view()->grid()->viewport()->grab();
        for (int i = 0; i < 4; ++i) {
            scene.host.settle();
            Scene::settle();
        }
    }
    void shoot(const QString& name) {
        settle();
        save(window(), name);
    }
    QUuid idOf(ItemKind kind) {
        for (const ClipboardItem* item : model().visible()) {
            if (item->kind == kind) {
                return item->id;
            }
        }
        return QUuid();
    }
};

void historyPanel() {
    {
        PanelScene panel(false, false);
        panel.open();
        panel.shoot(u"panel-empty-history"_s);
    }
    {
        PanelScene panel;
        panel.open();
        panel.shoot(u"panel-every-kind"_s);
        for (const auto& [size, name] :
             {std::pair{ClipboardHistorySettings::TileSize::small, u"panel-tiles-small"_s},
              std::pair{ClipboardHistorySettings::TileSize::medium, u"panel-tiles-medium"_s},
              std::pair{ClipboardHistorySettings::TileSize::large, u"panel-tiles-large"_s}}) {
            panel.feature().update([size](ClipboardHistorySettings& s) { s.tileSize = size; });
            panel.shoot(name);
        }
        panel.feature().update([](ClipboardHistorySettings& s) {
            s.tileSize = ClipboardHistorySettings::TileSize::medium;
            s.alwaysShowInfo = true;
        });
        panel.shoot(u"panel-always-show-info"_s);

        // The private copy selected while ⌥ is held shows its text.
        const QUuid secret = panel.model().visible().first()->id;
        panel.model().selectOnly(secret);
        panel.model().setOptionHeld(true);
        panel.shoot(u"panel-private-revealed"_s);
        panel.model().setOptionHeld(false);

        panel.model().setQuery(u"atajos"_s);
        panel.shoot(u"panel-search-results"_s);
        panel.model().setQuery(u"zanahoria"_s);
        panel.shoot(u"panel-search-none"_s);
        panel.model().setQuery(QString());

        const ItemList work = panel.feature().store().lists().first();
        panel.model().setSection(HistorySection::list(work.id));
        panel.shoot(u"panel-sidebar-list"_s);
        panel.model().setSection(HistorySection::history());
        panel.model().newList();
        panel.shoot(u"panel-sidebar-renaming"_s);
        panel.model().finishRenaming(*panel.model().editingList(), u"Ideas"_s);

        // The menu of the link tile, and its open-with submenu.
        const QUuid link = panel.idOf(ItemKind::link);
        const QUrl firefox = QUrl::fromLocalFile(u"/usr/share/applications/firefox.desktop"_s);
        const QUrl chromium = QUrl::fromLocalFile(u"/usr/share/applications/chromium.desktop"_s);
        panel.scene.host.launcher->setApplications(
            QUrl(u"https://www.example.org/guia/atajos-de-teclado"_s), {firefox, chromium});
        panel.scene.host.launcher->setApplicationName(firefox, u"Firefox"_s);
        panel.scene.host.launcher->setApplicationName(chromium, u"Chromium"_s);
        panel.model().selectOnly(link);
        HistoryGridView* grid = panel.window().view()->grid();
        const QPoint at = grid->tileRect(link).center().toPoint();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &event);
        QMenu* menu = grid->openMenu();
        if (menu != nullptr) {
            menu->adjustSize();
            save(*menu, u"panel-tile-menu"_s);
            for (QAction* action : menu->actions()) {
                if (action->menu() != nullptr && action->text() == u"Abrir con"_s) {
                    action->menu()->adjustSize();
                    save(*action->menu(), u"panel-open-with-menu"_s);
                }
            }
            menu->close();
        }

        panel.feature().setPaused(true);
        panel.shoot(u"panel-status-paused"_s);
        panel.feature().setPaused(false);
        panel.model().show(
            u"Copiado. Pulsa Ctrl+V para pegarlo: fuera de una sesión X11, Vellomira no puede "
            u"pegar por ti."_s,
            false, std::nullopt);
        panel.shoot(u"panel-status-message"_s);
        panel.model().clearMessage();
        // Another program takes the hot key: the utility starts again without it.
        panel.scene.model().setFeatureEnabled(false, u"clipboard-history"_s);
        panel.scene.host.hotKeys->occupy(9, 6);
        panel.scene.model().setFeatureEnabled(true, u"clipboard-history"_s);
        panel.open();
        panel.shoot(u"panel-status-hot-key"_s);
    }
    {
        // The key of private entries is gone from the keyring.
        PanelScene panel(true, false, true);
        panel.open();
        panel.model().selectOnly(panel.model().visible().first()->id);
        panel.shoot(u"panel-status-keychain-private-locked"_s);
    }
}

// ---- The preview window that Space opens over the history panel

// The program's preview window over the in-memory desktop. The utility writes a text or a
// picture it previews to the in-memory disk, which the window, reading the real one, cannot
// open: such a file is copied to a real folder first and the window is given the copy, under
// the entry's own title. Copied files name real files already and pass as they are.
class RealDiskPreview final : public PreviewPanel {
public:
    explicit RealDiskPreview(QString folder) : folder_(std::move(folder)) {}
    // The in-memory disk of the program's scene, made after this window was handed to it.
    void readFrom(std::shared_ptr<MemoryFileSystem> memory) { memory_ = std::move(memory); }

    bool isVisible() const override { return window_.isVisible(); }
    void show(const PreviewFiles& files, std::function<void()> onEnded,
              const Placement& placement) override {
        window_.show(onDisk(files), std::move(onEnded), placement);
    }
    void update(const PreviewFiles& files, qsizetype grownAt, qsizetype grownBy) override {
        window_.update(onDisk(files), grownAt, grownBy);
    }
    void close() override { window_.close(); }
    PreviewWindow* window() const { return window_.window(); }

private:
    PreviewFiles onDisk(const PreviewFiles& files) const {
        if (files.size() != 1 || !memory_) {
            return files;
        }
        const QString path = files.at(0).toLocalFile();
        const std::optional<QByteArray> bytes = memory_->read(path);
        if (!bytes) {
            return files;
        }
        const QString copy = folder_ + u"/"_s + QFileInfo(path).fileName();
        QFile file(copy);
        if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size()) {
            return files;
        }
        PreviewFiles copied(QList<QUrl>{QUrl::fromLocalFile(copy)});
        copied.setTitle(files.title(0));
        return copied;
    }

    std::shared_ptr<MemoryFileSystem> memory_;
    QString folder_;
    LazyPreviewWindow window_;
};

// Real files for a copy from the file manager: a picture, a text and a spreadsheet, which the
// window shows as a picture, as text and by its name.
QList<QUrl> putRealFiles(const QDir& folder) {
    const QList<std::pair<QString, QByteArray>> made{
        {u"vacaciones.png"_s, landscape()},
        {u"notas.txt"_s,
         QByteArray("Lista para el viernes:\n- Recoger las llaves del piso\n- Llamar al "
                    "fontanero antes de las 12\n- Comprar pintura blanca (2 botes)\n")},
        {u"presupuesto.ods"_s, QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10)},
    };
    QList<QUrl> urls;
    for (const auto& [name, bytes] : made) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(bytes);
        }
        urls.append(QUrl::fromLocalFile(folder.filePath(name)));
    }
    return urls;
}

struct PreviewScene {
    QTemporaryDir disk;
    std::shared_ptr<RealDiskPreview> preview;
    PanelScene panel;

    PreviewScene()
        : preview(std::make_shared<RealDiskPreview>(disk.path())),
          panel(false, false, false, preview) {
        preview->readFrom(panel.scene.host.files);
    }

    void copy(std::vector<Pasteboard::Item> items) {
        panel.scene.host.pasteboard->copy(std::move(items));
        panel.scene.host.advance(0.5);
    }
    void copyFiles(const QList<QUrl>& files) {
        std::vector<Pasteboard::Item> items;
        items.reserve(std::size_t(files.size()));
        for (const QUrl& file : files) {
            items.push_back({{u"public.file-url"_s, file.toEncoded()}});
        }
        copy(std::move(items));
    }
    // Space on the entry's tile, as the user presses it after a click on the tile, with only
    // the panel's own events run: what the utility reads on its queues waits for the scene to
    // settle. The panel takes the keyboard once the window manager activates it.
    PreviewWindow* press(const QUuid& entry) {
        HistoryPanelWindow& window = panel.window();
        window.activateWindow();
        QElapsedTimer waited;
        waited.start();
        while (QApplication::activeWindow() != &window && waited.elapsed() < 3000) {
            Scene::settle();
            QThread::msleep(20);
        }
        panel.model().selectOnly(entry);
        HistoryGridView* grid = window.view()->grid();
        grid->setFocus(Qt::MouseFocusReason);
        Scene::settle();
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, u" "_s);
            QApplication::sendEvent(grid, &space);
        }
        Scene::settle();
        PreviewWindow* shown = preview->window();
        if (shown == nullptr || !shown->isVisible()) {
            std::fprintf(stderr, "Space opened no preview\n");
            return nullptr;
        }
        return shown;
    }
    // The right arrow, which moves the preview on to the next file.
    static void next(PreviewWindow& window, int times) {
        for (int i = 0; i < times; ++i) {
            QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            QApplication::sendEvent(&window, &right);
        }
    }
    void closePreview() {
        preview->close();
        Scene::settle();
    }
};

void previewWindow() {
    PreviewScene scene;
    PanelScene& panel = scene.panel;
    panel.open();

    scene.copy({{{u"public.utf8-plain-text"_s,
                  QByteArray("Receta de la abuela: tortilla de patatas\n\n"
                             "Ingredientes (4 personas):\n"
                             "- 6 huevos\n- 4 patatas medianas\n- 1 cebolla\n"
                             "- Aceite de oliva y sal\n\n"
                             "Pela y corta las patatas en láminas finas. Fríelas a fuego lento "
                             "con la cebolla hasta que estén tiernas, escúrrelas y mézclalas con "
                             "los huevos batidos. Cuaja la tortilla por un lado, dale la vuelta "
                             "con un plato y déjala un minuto más.\n")}}});
    if (PreviewWindow* window = scene.press(panel.idOf(ItemKind::text))) {
        saveFramed(*window, u"preview-text"_s);
        scene.closePreview();
    }

    const QByteArray photo = landscape();
    panel.scene.host.images->addImage(photo, QSize(360, 240));
    scene.copy({{{u"public.png"_s, photo}}});
    if (PreviewWindow* window = scene.press(panel.idOf(ItemKind::image))) {
        saveFramed(*window, u"preview-image"_s);
        scene.closePreview();
    }

    // Three files copied in the file manager: the first shows, the arrows move between them.
    const QString documents = scene.disk.filePath(u"Documentos"_s);
    QDir().mkpath(documents);
    scene.copyFiles(putRealFiles(QDir(documents)));
    const QUuid few = panel.idOf(ItemKind::files);
    if (PreviewWindow* window = scene.press(few)) {
        saveFramed(*window, u"preview-files-first"_s);
        PreviewScene::next(*window, 2);
        saveFramed(*window, u"preview-files-last"_s);
        scene.closePreview();
    }

    // A whole folder of 100,000 files: the first file shows at once, alone, and the rest of the
    // list joins it once the utility's queue has read it.
    const QString folder = scene.disk.filePath(u"escaneos"_s);
    QDir().mkpath(folder);
    QList<QUrl> many;
    many.reserve(100000);
    for (int i = 1; i <= 100000; ++i) {
        many.append(QUrl::fromLocalFile(folder + u"/escaneo-%1.png"_s.arg(i, 6, 10, QChar(u'0'))));
    }
    // The scans the pictures show are on the disk; the others need not be.
    for (int i = 0; i < 2; ++i) {
        QFile scan(many.at(i).toLocalFile());
        if (scan.open(QIODevice::WriteOnly)) {
            scan.write(landscape());
        }
    }
    scene.copyFiles(many);
    QUuid manyEntry;
    for (const ClipboardItem* item : panel.model().visible()) {
        if (item->kind == ItemKind::files && item->id != few) {
            manyEntry = item->id;
            break;
        }
    }
    if (PreviewWindow* window = scene.press(manyEntry)) {
        saveFramed(*window, u"preview-long-list-first-file"_s);
        panel.settle();
        saveFramed(*window, u"preview-long-list-whole"_s);
        PreviewScene::next(*window, 1);
        saveFramed(*window, u"preview-long-list-second-file"_s);
        scene.closePreview();
    }
}

void clipboardSettings() {
    PanelScene panel(true, false);
    AppDelegate& delegate = *panel.scene.delegate;
    delegate.openWindow();
    panel.scene.model().setPage(AppModel::Page::category(u"clipboard"_s));
    MainWindow& window = panel.scene.window();
    window.resize(780, 1000);
    Scene::settle();
    // The page replaces its content as it changes; the block shown is the visible one.
    const auto shown = [&window]() -> ClipboardHistorySettingsView* {
        for (auto* block : window.findChildren<ClipboardHistorySettingsView*>()) {
            if (block->isVisible()) {
                return block;
            }
        }
        return nullptr;
    };
    ClipboardHistorySettingsView* block = shown();
    if (block == nullptr) {
        return;
    }
    block->moreButton()->click();
    save(window, u"settings-clipboard-recorder-idle"_s);
    block = shown();
    block->recorder()->button()->click();
    save(window, u"settings-clipboard-recorder-recording"_s);
    block->recorder()->model().stop();
    block = shown();
    block->clearButton()->click();
    if (QMessageBox* question = block->confirmation()) {
        saveFramed(*question, u"settings-clipboard-empty-question"_s);
        question->reject();
    }
}

// The mixer's settings views in its row of the features page, each in its states; each picture
// is of the block alone, which stands near the foot of a long page.
struct MixerSettingsScene {
    Scene scene;

    // `prepare` sets up what an earlier run left and what the desktop holds before the launch.
    explicit MixerSettingsScene(const std::function<void(Scene&)>& prepare = {}) {
        scene.enable("app-volume");
        AudioSystem::Device headphones;
        headphones.uid = u"headphones"_s;
        headphones.name = u"Auriculares"_s;
        headphones.volumes = {{0, 0.5f}};
        headphones.mutes = {{0, false}};
        headphones.channels = 2;
        headphones.sampleRate = 48000;
        scene.desktop.audio->addDevice(AudioSystem::Direction::output, headphones);
        scene.desktop.audio->setAlertVolumeReading(75);
        if (prepare) {
            prepare(scene);
        }
        scene.launch();
        scene.model().setPage(AppModel::Page::category(u"sound"_s));
        scene.window().resize(780, 1400);
        settle();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            scene.host.settle();
            Scene::settle();
        }
    }
    AppVolumeFeature& feature() {
        return *dynamic_cast<AppVolumeFeature*>(
            scene.model().controller().registry().feature(u"app-volume"_s));
    }
    // The block shown now: the page makes it again as the program's state changes.
    AppVolumeSettingsBlock* block() {
        for (auto* block : scene.window().findChildren<AppVolumeSettingsBlock*>()) {
            if (block->isVisible()) {
                return block;
            }
        }
        return nullptr;
    }
    void shoot(const QString& name) {
        settle();
        if (AppVolumeSettingsBlock* shown = block()) {
            save(*shown, name);
        }
    }
};

void mixerSettings() {
    {
        // Running, the alert volume read, nothing bound, ignored or hidden yet.
        MixerSettingsScene mixer;
        mixer.shoot(u"settings-mixer-default"_s);
        // The alert volume under a drag, not yet written.
        if (AppVolumeSettingsBlock* block = mixer.block()) {
            block->keys()->model().dragAlert(40.5);
        }
        mixer.shoot(u"settings-mixer-alert-dragging"_s);
        // Two hot keys bound, the third recording.
        mixer.feature().setHotKey(HotKeyCombo{126, HotKeyCombo::Modifiers(6)},
                                  AppVolumeHotKeyAction::up);
        mixer.feature().setHotKey(HotKeyCombo{125, HotKeyCombo::Modifiers(6)},
                                  AppVolumeHotKeyAction::down);
        if (AppVolumeSettingsBlock* block = mixer.block()) {
            block->keys()->model().endAlertDrag();
            block->keys()->recorder(AppVolumeHotKeyAction::mute)->button()->click();
        }
        mixer.shoot(u"settings-mixer-hot-keys-recording"_s);
        // The key pressed is the history panel's, Super+Alt+V.
        if (AppVolumeSettingsBlock* block = mixer.block()) {
            block->keys()
                ->recorder(AppVolumeHotKeyAction::mute)
                ->model()
                .handle(9, 0x40000 | 0x80000);
        }
        mixer.shoot(u"settings-mixer-hot-keys-own"_s);
    }
    {
        // Another program holds the panel's combination and the one pressed for mute; the
        // alert volume cannot be read.
        MixerSettingsScene mixer([](Scene& scene) {
            scene.host.hotKeys->occupy(46, 6);
            scene.host.hotKeys->occupy(46, 7);
            scene.desktop.audio->setAlertVolumeReading(std::nullopt);
        });
        if (AppVolumeSettingsBlock* block = mixer.block()) {
            HotKeyRecorder* recorder = block->keys()->recorder(AppVolumeHotKeyAction::mute);
            recorder->button()->click();
            recorder->model().handle(46, 0x40000 | 0x80000 | 0x100000);
        }
        mixer.shoot(u"settings-mixer-hot-keys-taken"_s);
    }
    {
        // A priority with a device that is away, applications ignored and devices hidden.
        MixerSettingsScene mixer([](Scene& scene) {
            const QString prefix = u"vellomira.features.app-volume."_s;
            scene.defaults->setString(prefix + u"priority"_s,
                                      u"[{\"uid\":\"usb-dac\",\"name\":\"DAC USB\"},"
                                      u"{\"uid\":\"headphones\",\"name\":\"Auriculares\"}]"_s);
            scene.defaults->setString(prefix + u"ignored"_s,
                                      u"{\"com.spotify.client\":\"Spotify\","
                                      u"\"org.videolan.vlc\":\"VLC media player\","
                                      u"\"org.gnome.Epiphany\":\"Web\","
                                      u"\"org.example.Editor\":\"Ámbar\"}"_s);
            scene.defaults->setString(prefix + u"hiddenDevices"_s,
                                      u"{\"hdmi\":\"HDMI del monitor\","
                                      u"\"mic\":\"Micrófono de la webcam\"}"_s);
        });
        mixer.shoot(u"settings-mixer-priority-ignored-hidden"_s);
    }
}

// A desktop's dark theme, as its platform theme hands the program its colours.
QPalette darkPalette() {
    QPalette palette;
    const QColor window(0x2b, 0x2b, 0x2e);
    const QColor text(0xe8, 0xe8, 0xea);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4f));
    palette.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x44));
    palette.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x33));
    palette.setColor(QPalette::Dark, QColor(0x1a, 0x1a, 0x1c));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    QColor placeholder = text;
    placeholder.setAlphaF(0.5f);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x84));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x84));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x84));
    return palette;
}

// The mixer panel over applications that play on the in-memory sound server.
struct MixerPanelScene {
    Scene scene;
    AppVolumeFeature* mixer = nullptr;

    explicit MixerPanelScene(bool explained = true) {
        scene.enable("app-volume");
        if (explained) {
            scene.defaults->setString(u"vellomira.features.app-volume.permissionExplained"_s,
                                      u"true"_s);
        }
        AudioSystem::Device headphones;
        headphones.uid = u"headphones"_s;
        headphones.name = u"Auriculares USB"_s;
        headphones.volumes = {{0, 0.8f}};
        headphones.mutes = {{0, false}};
        headphones.channels = 2;
        headphones.transport = 0x75736220; // 'usb '
        headphones.sampleRate = 44100;
        headphones.sampleRateRanges = {{44100, 48000}, {96000, 96000}};
        scene.desktop.audio->addDevice(AudioSystem::Direction::output, headphones);
        AudioSystem::Device microphone = headphones;
        microphone.uid = u"microphone"_s;
        microphone.name = u"Micrófono integrado"_s;
        microphone.transport = 0x626c746e; // 'bltn'
        scene.desktop.audio->addDevice(AudioSystem::Direction::input, microphone);
        scene.desktop.audio->changeDefault(AudioSystem::Direction::input, microphone.uid);
        scene.launch();
        mixer = qobject_cast<AppVolumeFeature*>(
            dynamic_cast<QObject*>(scene.model().controller().registry().feature(u"app-volume"_s)));
    }
    void play(qint32 pid, const QString& id, const QString& name) {
        scene.host.applications->launch({id, name, pid});
        scene.desktop.audio->play(pid, id, name);
        scene.host.settle();
    }
    VolumePanelController& controller() { return *scene.delegate->volumePanel(); }
    VolumePanel& window() { return *dynamic_cast<VolumePanel*>(controller().panel()); }
    // The keyboard on one control of the panel, as Tab leaves it there.
    void focus(QWidget* control) {
        window().activateWindow();
        QApplication::setActiveWindow(&window());
        control->setFocus(Qt::TabFocusReason);
        settle();
    }
    void open() {
        controller().show();
        settle();
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            Scene::settle();
            scene.host.advance(0.1);
        }
    }
    void shoot(const QString& name) {
        settle();
        save(window(), name);
    }
};

// The mark around the slider of the selected row, on its tint, and around a symbol button of
// another row.
void mixerFocusMarks(const QString& suffix) {
    const QString music = u"org.example.Musica"_s;
    const QString browser = u"org.example.Navegador"_s;
    MixerPanelScene panel;
    panel.play(301, music, u"Música"_s);
    panel.play(302, browser, u"Navegador"_s);
    panel.open();
    panel.controller().model().perform(AppVolumeCommand::selectNext);
    panel.settle();
    const QString selected = panel.controller().model().list().selectedID().value_or(QString());
    const QString other = selected == music ? browser : music;
    if (VolumeRowWidget* row = panel.window().view()->rowWidget(selected)) {
        panel.focus(row->slider());
        panel.shoot(u"mixer-focus-slider"_s + suffix);
    }
    if (VolumeRowWidget* row = panel.window().view()->rowWidget(other)) {
        panel.focus(row->muteButton());
        panel.shoot(u"mixer-focus-button"_s + suffix);
    }
}

void mixerPanel() {
    const QString music = u"org.example.Musica"_s;
    const QString browser = u"org.example.Navegador"_s;
    const QString call = u"us.zoom.xos"_s;
    {
        MixerPanelScene panel;
        panel.open();
        panel.shoot(u"mixer-no-applications"_s);
    }
    {
        MixerPanelScene panel(false);
        panel.play(301, music, u"Música"_s);
        panel.open();
        panel.mixer->setPercent(60, music);
        panel.shoot(u"mixer-explanation"_s);
        panel.mixer->acceptExplanation();
        panel.settle();
        if (const auto tap = panel.scene.desktop.audio->runningTap(301)) {
            panel.scene.desktop.audio->refuseCapture(*tap);
        }
        panel.scene.host.advance(3);
        panel.shoot(u"mixer-denied"_s);
    }
    {
        MixerPanelScene panel;
        panel.play(301, music, u"Música"_s);
        panel.play(302, browser, u"Navegador web con un nombre bastante largo"_s);
        panel.play(303, call, u"Zoom"_s);
        panel.play(304, {}, u"mpv"_s);
        panel.open();
        for (const auto& [density, name] :
             {std::pair{AppVolumeDensity::compact, u"mixer-applications-compact"_s},
              std::pair{AppVolumeDensity::comfortable, u"mixer-applications-comfortable"_s},
              std::pair{AppVolumeDensity::spacious, u"mixer-applications-spacious"_s}}) {
            panel.mixer->setDensity(density);
            panel.shoot(name);
        }
        panel.mixer->setDensity(AppVolumeDensity::comfortable);
        panel.mixer->setPercent(40, music);
        panel.mixer->toggleMute(music);
        panel.mixer->setPercent(50, browser);
        panel.mixer->setBoost(3, browser);
        panel.mixer->setPercent(80, call);
        panel.controller().model().perform(AppVolumeCommand::selectNext);
        panel.shoot(u"mixer-muted-and-boosted"_s);

        panel.controller().model().toggleEqualizer(browser);
        panel.mixer->setBands({5, 4, 3, 1, -1, -1, 1, 3, 4, 5}, browser);
        panel.shoot(u"mixer-equalizer-built-in"_s);
        panel.mixer->saveUserPreset(u"Mi tarde"_s, {2, 2, 1, 0, 0, 0, 1, 2, 3, 3});
        panel.mixer->setBands({2, 2, 1, 0, 0, 0, 1, 2, 3, 3}, browser);
        panel.shoot(u"mixer-equalizer-user"_s);
        panel.mixer->setBand(4, -7, browser);
        panel.shoot(u"mixer-equalizer-custom"_s);
        if (VolumeRowWidget* row = panel.window().view()->rowWidget(browser)) {
            if (EqualizerWidget* equalizer = row->equalizer()) {
                equalizer->beginSaving();
                panel.shoot(u"mixer-equalizer-name-editor"_s);
            }
        }
        panel.controller().model().toggleEqualizer(browser);
        panel.shoot(u"mixer-output-devices"_s);
        panel.controller().model().toggleInspector(u"headphones"_s);
        panel.shoot(u"mixer-inspector"_s);
        panel.controller().model().perform(AppVolumeCommand::switchTab);
        panel.shoot(u"mixer-input-devices"_s);
    }
    {
        // One application on the default output, another put on the speakers by hand in
        // another volume control: its output button takes the accent colour, and its output
        // menu checks the speakers instead of "Predeterminada".
        MixerPanelScene panel;
        AudioSystem::Device speakers;
        speakers.uid = u"speakers"_s;
        speakers.name = u"Altavoces integrados"_s;
        speakers.volumes = {{0, 0.6f}};
        speakers.mutes = {{0, false}};
        speakers.channels = 2;
        speakers.transport = 0x626c746e; // 'bltn'
        speakers.sampleRate = 48000;
        speakers.sampleRateRanges = {{48000, 48000}};
        panel.scene.desktop.audio->addDevice(AudioSystem::Direction::output, speakers);
        panel.scene.desktop.audio->changeDefault(AudioSystem::Direction::output, u"headphones"_s);
        panel.play(301, music, u"Música"_s);
        panel.play(302, browser, u"Navegador"_s);
        panel.scene.desktop.audio->moveByHand(302, speakers.uid);
        panel.scene.host.settle();
        panel.open();
        panel.shoot(u"mixer-output-by-hand"_s);
        if (VolumeRowWidget* row = panel.window().view()->rowWidget(browser)) {
            // Opened as a click on the button opens it, without the click's wait for a choice.
            QToolButton* button = row->outputButton();
            QMenu* menu = row->outputMenu();
            menu->popup(button->mapToGlobal(QPoint(0, button->height())));
            panel.settle();
            saveArea(panel.window().frameGeometry().united(menu->geometry()),
                     u"mixer-output-by-hand-menu"_s);
            menu->close();
        }
    }
    // The keyboard on a row's controls, on a light desktop and on a dark one.
    mixerFocusMarks(u""_s);
    {
        const QPalette light = QApplication::palette();
        QApplication::setPalette(Appearance::readable(darkPalette()));
        mixerFocusMarks(u"-dark"_s);
        QApplication::setPalette(light);
    }
    {
        // The sound server went away while the panel was open.
        MixerPanelScene panel;
        panel.play(301, music, u"Música"_s);
        panel.open();
        panel.scene.desktop.audio->setConnected(false);
        panel.scene.host.advance(3);
        panel.shoot(u"mixer-server-gone"_s);
    }
    {
        // Devices whose names are longer than the panel is wide, in the inspector: with rates to
        // choose from, and with the one rate it has.
        MixerPanelScene panel;
        AudioSystem::Device interface;
        interface.uid = u"scarlett"_s;
        interface.name =
            u"Salida analógica estéreo de la interfaz de audio Focusrite Scarlett 2i2 de 3.ª "
            u"generación"_s;
        interface.volumes = {{0, 0.6f}};
        interface.mutes = {{0, false}};
        interface.channels = 2;
        interface.transport = 0x75736220; // 'usb '
        interface.sampleRate = 48000;
        interface.sampleRateRanges = {{44100, 48000}, {96000, 96000}};
        panel.scene.desktop.audio->addDevice(AudioSystem::Direction::output, interface);
        AudioSystem::Device monitor = interface;
        monitor.uid = u"hdmi"_s;
        monitor.name = u"Salida digital HDMI del monitor externo conectado a la tarjeta gráfica "
                       u"integrada"_s;
        monitor.transport = 0x68646d69; // 'hdmi'
        monitor.sampleRateRanges = {{48000, 48000}};
        panel.scene.desktop.audio->addDevice(AudioSystem::Direction::output, monitor);
        panel.scene.host.settle();
        panel.open();
        panel.controller().model().toggleInspector(interface.uid);
        panel.shoot(u"mixer-inspector-long-name"_s);
        panel.controller().model().toggleInspector(monitor.uid);
        panel.shoot(u"mixer-inspector-long-name-one-rate"_s);
    }
    {
        // More applications than the panel's height holds: it scrolls, and only the rows in
        // view and around it have widgets.
        MixerPanelScene panel;
        for (int i = 0; i < 300; ++i) {
            panel.scene.desktop.audio->play(1000 + i, {},
                                            u"Reproductor %1"_s.arg(i, 3, 10, QChar(u'0')));
        }
        panel.scene.host.settle();
        panel.open();
        panel.shoot(u"mixer-many-applications"_s);
        if (QScrollBar* bar = panel.window().view()->scrollArea()->verticalScrollBar()) {
            bar->setValue(bar->maximum() / 2);
        }
        panel.shoot(u"mixer-many-applications-scrolled"_s);
    }
    {
        MixerPanelScene panel;
        panel.play(301, music, u"Música"_s);
        panel.open();
        panel.scene.desktop.audio->failNextTaps(3, AudioSystemError::Kind::failed);
        panel.mixer->setBand(2, 6, music);
        panel.settle();
        panel.shoot(u"mixer-failure"_s);
    }
}

} // namespace
} // namespace vellomira

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vellomira::Appearance::apply(app);
    QApplication::setQuitOnLastWindowClosed(false);
    vellomira::directory = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"screenshots"_s;
    QDir().mkpath(vellomira::directory);
    vellomira::onboarding();
    vellomira::featuresPages();
    vellomira::settingsPages();
    vellomira::menuAndAbout();
    vellomira::refusals();
    vellomira::historyPanel();
    vellomira::previewWindow();
    vellomira::clipboardSettings();
    vellomira::mixerSettings();
    vellomira::mixerPanel();
    std::printf("%d pictures in %s\n", vellomira::written, qPrintable(vellomira::directory));
    return vellomira::written > 0 ? 0 : 1;
}
