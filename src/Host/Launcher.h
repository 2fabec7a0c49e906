#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace vellomira {

// Opening files and links the way the desktop does: with the user's default application, with
// a chosen one, or by showing files in the file manager. Applications are named by the URL of
// their desktop entry. Main thread only, but for defaultApplication, open(urls, application) and
// reveal, which any thread may call: for a copied list of thousands of files each takes a while
// (every file's type is read, every file is handed over). Nothing here waits for the
// application.
class Launcher {
public:
    virtual ~Launcher() = default;

    // Opens a file or link with its default application; false when there is none or it could
    // not be started.
    virtual bool open(const QUrl& url) = 0;

    // Opens the URLs with the given application; false when it could not be started.
    virtual bool open(const QList<QUrl>& urls, const QUrl& application) = 0;

    // The application that opens the URL when it is opened by itself: its file's type, or its
    // scheme, decides; nothing when none does.
    virtual std::optional<QUrl> defaultApplication(const QUrl& url) = 0;

    // The applications that can open the URL, the default one first.
    virtual QList<QUrl> applicationsToOpen(const QUrl& url) = 0;

    // Shows the files selected in a file-manager window.
    virtual void reveal(const QList<QUrl>& files) = 0;

    // The icon file (PNG, SVG, ...) of the installed application with this identifier (a
    // desktop-entry id here, a bundle identifier in the design); nothing when no such
    // application or icon is found.
    virtual std::optional<QByteArray> applicationIcon(const QString& identifier) = 0;

    // Watching what the applications installed answer: `changed` is called on the main thread
    // each time they, or what is known of them, changed, so that an icon applicationIcon did
    // not find, or found before the applications were known, is asked for again. Nothing where
    // the launcher cannot tell. Destroying the observation stops it.
    class Observation {
    public:
        virtual ~Observation() = default;
    };
    virtual std::unique_ptr<Observation> observeApplications(std::function<void()> changed) {
        (void)changed;
        return nullptr;
    }

    // The name the desktop shows for the application of a URL that applicationsToOpen gave;
    // nothing when it has none.
    virtual std::optional<QString> applicationName(const QUrl& application) = 0;

    // The icon file the desktop shows for the file at this path, by its type; nothing when
    // none is found.
    virtual std::optional<QByteArray> fileIcon(const QString& path) = 0;
};

} // namespace vellomira
