#include "Host/Linux/GioLauncher.h"

#include "Host/Linux/DesktopEntries.h"
#include "Host/Linux/RegularFile.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace vellomira {

namespace {

const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");

// The content type GIO files a URL under: a file's own type, or the scheme's handler type.
QByteArray contentType(const QUrl& url) {
    if (!url.isLocalFile()) {
        return "x-scheme-handler/" + url.scheme().toLower().toUtf8();
    }
    const QByteArray path = QFileInfo(url.toLocalFile()).absoluteFilePath().toUtf8();
    GFile* file = g_file_new_for_path(path.constData());
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                        G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    QByteArray type;
    if (info != nullptr) {
        type = g_file_info_get_content_type(info);
        g_object_unref(info);
    } else {
        gchar* guessed = g_content_type_guess(path.constData(), nullptr, 0, nullptr);
        type = guessed;
        g_free(guessed);
    }
    g_object_unref(file);
    return type;
}

bool fileManagerIsReachable() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (bus == nullptr) {
        return false;
    }
    if (bus->isServiceRegistered(fileManagerService)) {
        return true;
    }
    const QDBusReply<QStringList> activatable = bus->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(fileManagerService);
}

} // namespace

bool GioLauncher::open(const QUrl& url) {
    if (!url.isValid()) {
        return false;
    }
    const QByteArray uri = url.toEncoded();
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(uri.constData(), nullptr, &error);
    g_clear_error(&error);
    return launched != FALSE;
}

bool GioLauncher::open(const QList<QUrl>& urls, const QUrl& application) {
    if (!application.isLocalFile() || urls.isEmpty()) {
        return false;
    }
    const QByteArray entry = application.toLocalFile().toUtf8();
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.constData());
    if (info == nullptr) {
        return false;
    }
    QList<QByteArray> encoded;
    GList* uris = nullptr;
    for (const QUrl& url : urls) {
        encoded.append(url.toEncoded());
    }
    for (const QByteArray& uri : encoded) {
        uris = g_list_append(uris, const_cast<char*>(uri.constData()));
    }
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch_uris(G_APP_INFO(info), uris, nullptr, &error);
    g_clear_error(&error);
    g_list_free(uris);
    g_object_unref(info);
    return launched != FALSE;
}

std::optional<QUrl> GioLauncher::defaultApplication(const QUrl& url) {
    if (!url.isValid()) {
        return std::nullopt;
    }
    // The handler g_app_info_launch_default_for_uri would start: the file's type decides, or
    // the scheme for a link.
    const QByteArray uri = url.toEncoded();
    GFile* file = g_file_new_for_uri(uri.constData());
    GAppInfo* info = g_file_query_default_handler(file, nullptr, nullptr);
    g_object_unref(file);
    std::optional<QUrl> application;
    if (info != nullptr && G_IS_DESKTOP_APP_INFO(info)) {
        if (const char* entry = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info))) {
            application = QUrl::fromLocalFile(QString::fromUtf8(entry));
        }
    }
    if (info != nullptr) {
        g_object_unref(info);
    }
    return application;
}

QList<QUrl> GioLauncher::applicationsToOpen(const QUrl& url) {
    QList<QUrl> applications;
    if (!url.isValid()) {
        return applications;
    }
    const QByteArray type = contentType(url);
    if (type.isEmpty()) {
        return applications;
    }
    const auto add = [&](GAppInfo* info) {
        if (info == nullptr || !G_IS_DESKTOP_APP_INFO(info)) {
            return;
        }
        const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info));
        if (file != nullptr) {
            const QUrl entry = QUrl::fromLocalFile(QString::fromUtf8(file));
            if (!applications.contains(entry)) {
                applications.append(entry);
            }
        }
    };
    GAppInfo* preferred = g_app_info_get_default_for_type(type.constData(), FALSE);
    add(preferred);
    if (preferred != nullptr) {
        g_object_unref(preferred);
    }
    GList* all = g_app_info_get_all_for_type(type.constData());
    for (GList* node = all; node != nullptr; node = node->next) {
        add(G_APP_INFO(node->data));
    }
    g_list_free_full(all, g_object_unref);
    return applications;
}

void GioLauncher::reveal(const QList<QUrl>& files) {
    if (files.isEmpty()) {
        return;
    }
    if (fileManagerIsReachable()) {
        QStringList uris;
        for (const QUrl& file : files) {
            uris.append(QString::fromUtf8(file.toEncoded()));
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            fileManagerService, QStringLiteral("/org/freedesktop/FileManager1"), fileManagerService,
            QStringLiteral("ShowItems"));
        call << uris << QString();
        // Not waited for: the file manager may take its time to start.
        QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
        return;
    }
    if (files.front().isLocalFile()) {
        open(QUrl::fromLocalFile(QFileInfo(files.front().toLocalFile()).absolutePath()));
    }
}

namespace {

// Icons are read on the main thread, from folders and desktop entries anyone may have written:
// a pipe or a device named as an icon is never opened, and no icon is larger than this.
constexpr qint64 maximumIconBytes = 16 << 20;

std::optional<QByteArray> readIconFile(const QString& path) {
    std::optional<QByteArray> bytes = RegularFile::read(path, maximumIconBytes);
    if (!bytes || bytes->isEmpty()) {
        return std::nullopt;
    }
    return bytes;
}

// The names GIO gives an icon, most specific first; a file icon gives its path.
QStringList iconNames(GIcon* icon) {
    QStringList names;
    if (icon != nullptr && G_IS_FILE_ICON(icon)) {
        gchar* path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
        if (path != nullptr) {
            names.append(QString::fromUtf8(path));
            g_free(path);
        }
    } else if (icon != nullptr && G_IS_THEMED_ICON(icon)) {
        const gchar* const* list = g_themed_icon_get_names(G_THEMED_ICON(icon));
        for (; list != nullptr && *list != nullptr; ++list) {
            names.append(QString::fromUtf8(*list));
        }
    }
    return names;
}

class EntriesObservation final : public Launcher::Observation {
public:
    explicit EntriesObservation(std::shared_ptr<void> token) : token_(std::move(token)) {}

private:
    std::shared_ptr<void> token_;
};

} // namespace

GioLauncher::GioLauncher(std::shared_ptr<DesktopEntries> entries) : entries_(std::move(entries)) {}

GioLauncher::~GioLauncher() = default;

std::optional<QByteArray> GioLauncher::applicationIcon(const QString& identifier) {
    if (!entries_) {
        return std::nullopt;
    }
    // An identifier that names no entry may be a window's class, as the history kept them
    // before windows were matched to their entries.
    const std::optional<DesktopEntries::Entry> entry = entries_->forName(identifier);
    if (!entry || entry->iconFile.isEmpty()) {
        return std::nullopt;
    }
    return readIconFile(entry->iconFile);
}

std::unique_ptr<Launcher::Observation>
GioLauncher::observeApplications(std::function<void()> changed) {
    if (!entries_) {
        return nullptr;
    }
    return std::make_unique<EntriesObservation>(entries_->observe(std::move(changed)));
}

std::optional<QString> GioLauncher::applicationName(const QUrl& application) {
    if (!application.isLocalFile()) {
        return std::nullopt;
    }
    const QByteArray entry = application.toLocalFile().toUtf8();
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.constData());
    if (info == nullptr) {
        return std::nullopt;
    }
    std::optional<QString> name;
    if (const char* display = g_app_info_get_display_name(G_APP_INFO(info))) {
        name = QString::fromUtf8(display);
    }
    g_object_unref(info);
    if (name && name->isEmpty()) {
        return std::nullopt;
    }
    return name;
}

std::optional<QByteArray> GioLauncher::fileIcon(const QString& path) {
    const QByteArray type = contentType(QUrl::fromLocalFile(path));
    if (type.isEmpty()) {
        return std::nullopt;
    }
    GIcon* icon = g_content_type_get_icon(type.constData());
    const QStringList names = iconNames(icon);
    if (icon != nullptr) {
        g_object_unref(icon);
    }
    if (!fileIcons_) {
        const DesktopEntries::Places places =
            entries_ ? entries_->places() : DesktopEntries::Places::session({});
        fileIcons_.emplace(places.icons, places.iconTheme);
    }
    for (const QString& name : names) {
        if (const std::optional<QString> file = fileIcons_->find(name)) {
            if (auto bytes = readIconFile(*file)) {
                return bytes;
            }
        }
    }
    return std::nullopt;
}

} // namespace vellomira
