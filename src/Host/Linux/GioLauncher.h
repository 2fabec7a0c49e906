#pragma once

#include "Host/Launcher.h"

namespace vellomira {

// The desktop's own associations through GIO (desktop entries and mimeapps.list), and the
// freedesktop file-manager interface (org.freedesktop.FileManager1) for showing files; where no
// file manager offers it, the folder of the first file is opened instead.
class GioLauncher final : public Launcher {
public:
    bool open(const QUrl& url) override;
    bool open(const QList<QUrl>& urls, const QUrl& application) override;
    QList<QUrl> applicationsToOpen(const QUrl& url) override;
    void reveal(const QList<QUrl>& files) override;
    // The icon of the desktop entry of that id, or else of the entry a window of that class
    // matches (DesktopEntries): a file it names, or the theme icon of that name looked up in
    // the hicolor theme (largest size first) and the pixmaps folders of the data directories.
    std::optional<QByteArray> applicationIcon(const QString& identifier) override;
    std::optional<QString> applicationName(const QUrl& application) override;
    // The theme icon of the file's content type, from the Adwaita and hicolor themes.
    std::optional<QByteArray> fileIcon(const QString& path) override;
};

} // namespace vellomira
