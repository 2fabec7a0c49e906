#include "Host/Linux/IconThemes.h"
#include "Support/HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;

// Themes as a desktop installs them: the user's own folder first, then the system's, where the
// themes' indexes are.
class IconThemesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        theme(u"Tema"_s, "Padre",
              {{"48x48/apps", "Size=48\nType=Fixed"},
               {"128x128/apps", "Size=128\nType=Fixed"},
               {"256x256/apps", "Size=256\nType=Fixed"},
               {"scalable/apps", "Size=64\nType=Scalable\nMinSize=8\nMaxSize=512"},
               {"48x48@2/apps", "Size=48\nScale=2\nType=Fixed"},
               {"sin-tamano", "Type=Fixed"}});
        // A loop back to the user's theme ends where it began.
        theme(u"Padre"_s, "hicolor,Tema", {{"apps/256", "Size=256"}});
        theme(u"Adwaita"_s, "hicolor", {{"48x48/legacy", "Size=48"}});
        theme(u"hicolor"_s, "", {{"48x48/apps", "Size=48"}});
    }

    void theme(const QString& name, const QByteArray& inherits,
               const std::vector<std::pair<const char*, const char*>>& described) {
        QByteArray index =
            "[Icon Theme]\nName=" + name.toUtf8() + "\nInherits=" + inherits + "\nDirectories=";
        QByteArray groups;
        for (const auto& [folder, keys] : described) {
            index += QByteArray(folder) + ",";
            groups += "\n[" + QByteArray(folder) + "]\n" + keys + "\n";
            ASSERT_TRUE(QDir().mkpath(system + name + u'/' + QLatin1String(folder)));
        }
        write(system + name + u"/index.theme"_s, index + "\n" + groups);
    }

    static void write(const QString& path, const QByteArray& content) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QTemporaryDir root;
    const QString user = root.filePath(u"home/.icons/"_s);
    const QString system = root.filePath(u"data/icons/"_s);
    const QString pixmaps = root.filePath(u"data/pixmaps/"_s);
    const IconThemes::Folders folders{
        {root.filePath(u"home/.icons"_s), root.filePath(u"data/icons"_s)},
        {root.filePath(u"data/icons"_s), root.filePath(u"data/pixmaps"_s)}};
};

TEST_F(IconThemesTest, EachIconIsTakenFromTheFirstThemeThatHasItAtTheSizeThatSuitsARow) {
    for (const char* file : {"Tema/48x48/apps/grande.png", "Tema/128x128/apps/grande.png",
                             "Tema/256x256/apps/grande.png", "Tema/48x48/apps/vectorial.png",
                             "Tema/scalable/apps/vectorial.svg", "Tema/48x48/apps/doble.png",
                             "Tema/48x48@2/apps/doble.png", "Tema/48x48/apps/primero.png",
                             "Padre/apps/256/primero.png", "Padre/apps/256/padre.png",
                             "Adwaita/48x48/legacy/utilities-terminal.png",
                             "hicolor/48x48/apps/viejo.png", "hicolor/48x48/apps/viejo.xpm",
                             "Tema/48x48/apps/dispositivo.png", "Tema/sin-tamano/sin-tamano.png"}) {
        write(system + QLatin1String(file), file);
    }
    ASSERT_TRUE(test::makeLinkToZeros(system + u"Tema/128x128/apps/dispositivo.png"_s));
    // The user's folder of a theme whose index the system holds.
    write(user + u"Tema/48x48/apps/propio.png"_s, "propio");
    write(pixmaps + u"suelto.xpm"_s, "suelto");
    write(pixmaps + u"suelto.png"_s, "suelto");

    const IconThemes themes(folders, u"Tema"_s);
    EXPECT_EQ(themes.themes(), (QStringList{u"Tema"_s, u"Padre"_s, u"Adwaita"_s, u"hicolor"_s}));
    struct Case {
        const char* name;
        std::optional<QString> file;
    };
    const std::vector<Case> cases = {
        {"grande", system + u"Tema/128x128/apps/grande.png"_s},
        {"vectorial", system + u"Tema/scalable/apps/vectorial.svg"_s},
        {"doble", system + u"Tema/48x48@2/apps/doble.png"_s},
        {"primero", system + u"Tema/48x48/apps/primero.png"_s},
        {"padre", system + u"Padre/apps/256/padre.png"_s},
        {"utilities-terminal", system + u"Adwaita/48x48/legacy/utilities-terminal.png"_s},
        {"viejo", system + u"hicolor/48x48/apps/viejo.png"_s},
        {"propio", user + u"Tema/48x48/apps/propio.png"_s},
        {"suelto", pixmaps + u"suelto.png"_s},
        {"dispositivo", system + u"Tema/48x48/apps/dispositivo.png"_s},
        {"sin-tamano", std::nullopt},
        {"ninguno", std::nullopt},
        {"../Tema/48x48/apps/grande", std::nullopt},
    };
    // One by one, and all at once: the same files.
    QSet<QString> names;
    for (const Case& row : cases) {
        names.insert(QString::fromUtf8(row.name));
    }
    const QHash<QString, QString> all = themes.find(names);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(themes.find(QString::fromUtf8(row.name)), row.file);
        const auto found = all.constFind(QString::fromUtf8(row.name));
        EXPECT_EQ(found == all.cend() ? std::nullopt : std::optional<QString>(*found), row.file);
    }
}

TEST_F(IconThemesTest, WithoutATheme) {
    write(system + u"Adwaita/48x48/legacy/utilities-terminal.png"_s, "adwaita");
    for (const QString& unset : {QString(), u"hicolor"_s, u"no-instalado"_s}) {
        SCOPED_TRACE(unset.toStdString());
        const IconThemes themes(folders, unset);
        EXPECT_EQ(themes.themes(), (QStringList{u"Adwaita"_s, u"hicolor"_s}));
        EXPECT_EQ(themes.find(u"utilities-terminal"_s),
                  system + u"Adwaita/48x48/legacy/utilities-terminal.png"_s);
    }
}

TEST_F(IconThemesTest, TheStampChangesWhenAnIconIsAdded) {
    const IconThemes themes(folders, u"Tema"_s);
    const qint64 before = themes.stamp();
    EXPECT_EQ(themes.stamp(), before);
    write(system + u"hicolor/48x48/apps/nuevo.png"_s, "nuevo");
    EXPECT_NE(themes.stamp(), before);
}

} // namespace
} // namespace vellomira
