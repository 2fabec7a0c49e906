#pragma once

#include "Host/Launcher.h"
#include "Host/Linux/IconThemes.h"

#include <memory>
#include <optional>

namespace vellomira {

class DesktopEntries;

// The desktop's own associations through GIO (desktop entries and mimeapps.list), and the
// freedesktop file-manager interface (org.freedesktop.FileManager1) for showing files; where no
// file manager offers it, the folder of the first file is opened instead.
class GioLauncher final : public Launcher {
public:
    // Applications' icons are the ones the index of desktop entries found; without an index
    // there are none.
    explicit GioLauncher(std::shared_ptr<DesktopEntries> entries = nullptr);
    ~GioLauncher() override;

    bool open(const QUrl& url) override;
    bool open(const QList<QUrl>& urls, const QUrl& application) override;
    std::optional<QUrl> defaultApplication(const QUrl& url) override;
    QList<QUrl> applicationsToOpen(const QUrl& url) override;
    void reveal(const QList<QUrl>& files) override;
    // The icon of the desktop entry of that id, or else of the entry a window of that class
    // matches, as the index found it (DesktopEntries): only that one file is read here.
    std::optional<QByteArray> applicationIcon(const QString& identifier) override;
    // Told after each change of the index.
    std::unique_ptr<Observation> observeApplications(std::function<void()> changed) override;
    std::optional<QString> applicationName(const QUrl& application) override;
    // The theme icon of the file's content type, looked up in the user's icon themes.
    std::optional<QByteArray> fileIcon(const QString& path) override;

private:
    std::shared_ptr<DesktopEntries> entries_;
    // Made at the first file icon.
    std::optional<IconThemes> fileIcons_;
};

} // namespace vellomira
