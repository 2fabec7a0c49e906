#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vellomira {

// Icons found as the desktop finds them, by the freedesktop icon theme rules: in the user's
// theme, then in the themes it inherits from, then in Adwaita (the theme GTK programs fall back
// on whatever theme is set, and the one a session that sets none shows), then in hicolor, then
// loose in the base folders and the pixmaps folders. Within a theme the size a row of the
// program shows best is taken: the smallest picture of at least 96 pixels, else a scalable one,
// else the largest. Everything here reads the disk: not for the main thread's hot path.
class IconThemes {
public:
    struct Folders {
        // Where themes are kept, in order.
        QStringList bases;
        // Folders of icons outside any theme.
        QStringList loose;

        // ~/.icons and "icons" in each data directory; those folders and "pixmaps" in each
        // data directory for loose icons.
        static Folders of(const QStringList& dataDirectories, const QString& home);
    };

    // Reads the themes' index.theme files and which of their folders there are.
    IconThemes(Folders folders, const QString& theme);

    // One icon's file, its name tried folder by folder: for a few names.
    std::optional<QString> find(const QString& name) const;
    // The files of many icons at once, every folder listed once: for many names.
    QHash<QString, QString> find(const QSet<QString>& names) const;

    // Changes when an icon is added to or removed from the themes' folders, or a folder is
    // made: what was not found may be found now.
    qint64 stamp() const;

    // The themes looked in, in order.
    QStringList themes() const;

private:
    // One folder of pictures of a theme, as its index.theme describes it.
    struct Folder {
        QString path;
        // How well its size suits (lower is better), then its place in the lookup order.
        int rank = 0;
        int order = 0;
    };
    struct Theme {
        QString name;
        std::vector<Folder> folders;
    };
    struct Candidate {
        int rank = 0;
        int order = 0;
        QString path;
    };

    void addTheme(const QString& name, const Folders& folders, QSet<QString>& seen);
    static void consider(std::optional<Candidate>& best, const Folder& folder, int extension,
                         const QString& path);

    std::vector<Theme> themes_;
    std::vector<Folder> loose_;
    // Every folder whose changes the stamp follows.
    QStringList watched_;
};

} // namespace vellomira
