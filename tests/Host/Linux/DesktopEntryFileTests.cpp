#include "Host/Linux/DesktopEntryFile.h"
#include "Support/ScopedEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;

TEST(DesktopEntryFileTest, EntriesAreReadAsTheDesktopReadsThem) {
    struct Case {
        const char* name;
        QByteArray text;
        DesktopEntryFile read;
    };
    const auto application = [](QString name, QString windowClass, QString icon, bool terminal) {
        return DesktopEntryFile{true, std::move(name), std::move(windowClass), std::move(icon),
                                terminal};
    };
    const DesktopEntryFile none;
    const std::vector<Case> cases = {
        {"the keys that name and show it",
         "[Desktop Entry]\nType=Application\nName=Terminal\nExec=sh\nIcon=utilities-terminal\n"
         "StartupWMClass=Konsole\nCategories=Qt;System;TerminalEmulator;\n",
         application(u"Terminal"_s, u"Konsole"_s, u"utilities-terminal"_s, true)},
        {"the name in the first language the entry has",
         "[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Texteditor\n"
         "Name[es]=Editor de texto\nName[es_ES]=Editor de textos\nExec=sh\n",
         application(u"Editor de textos"_s, {}, {}, false)},
        {"escapes undone, spaces around the sign and carriage returns passed over",
         "# A comment\r\n[Desktop Entry]\r\nType = Application\r\nName=\\sDos\\tpartes\\\\\r\n"
         "Exec=sh\r\n",
         application(u" Dos\tpartes\\"_s, {}, {}, false)},
        {"the keys of other groups, and a key given twice",
         "[Desktop Entry]\nType=Application\nName=Primero\nName=Segundo\nExec=sh\n"
         "[Desktop Action nueva]\nName=Nueva ventana\nIcon=otro\n",
         application(u"Segundo"_s, {}, {}, false)},
        {"a line that is no key: the desktop refuses the whole file",
         "[Desktop Entry]\nType=Application\nName=A\nnot a key\nExec=sh\n", none},
        {"an icon's extension dropped, an icon's path kept",
         "[Desktop Entry]\nType=Application\nName=A\nExec=sh\nIcon=app.png\n",
         application(u"A"_s, {}, u"app"_s, false)},
        {"an icon given by its path",
         "[Desktop Entry]\nType=Application\nName=A\nExec=sh\nIcon=/opt/a/icon.svg\n",
         application(u"A"_s, {}, u"/opt/a/icon.svg"_s, false)},
        {"no Exec at all (an application the session bus starts)",
         "[Desktop Entry]\nType=Application\nName=Servicio\n",
         application(u"Servicio"_s, {}, {}, false)},
        {"hidden", "[Desktop Entry]\nType=Application\nName=A\nExec=sh\nHidden=true\n", none},
        {"hidden, as GLib also reads it",
         "[Desktop Entry]\nType=Application\nName=A\nExec=sh\nHidden=1\n", none},
        {"a link, no application", "[Desktop Entry]\nType=Link\nName=A\nURL=https://a/\n", none},
        {"no Type", "[Desktop Entry]\nName=A\nExec=sh\n", none},
        {"no [Desktop Entry] group", "[Otra]\nType=Application\nName=A\nExec=sh\n", none},
        {"its program not installed",
         "[Desktop Entry]\nType=Application\nName=A\nExec=vellomira-no-such-program %U\n", none},
        {"its TryExec not installed",
         "[Desktop Entry]\nType=Application\nName=A\nTryExec=vellomira-no-such-program\n"
         "Exec=sh\n",
         none},
        {"an Exec whose quotes are not closed",
         "[Desktop Entry]\nType=Application\nName=A\nExec=\"sh -c x\n", none},
        {"not text at all",
         QByteArray("\x7f"
                    "ELF\0\1\2\3[Desktop",
                    13),
         none},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DesktopEntryFile::parse(row.text, {u"es_ES.UTF-8"_s, u"es_ES"_s, u"es"_s},
                                          &DesktopEntryFile::isInstalled),
                  row.read);
    }
}

TEST(DesktopEntryFileTest, TheProgramIsTheExecLinesFirstWordUnquoted) {
    struct Case {
        const char* exec;
        std::optional<QString> program;
    };
    const std::vector<Case> cases = {
        {"sh -c \"echo hola\" %U", u"sh"_s},
        {"  env FOO=1 programa", u"env"_s},
        {"\"/opt/Mi Programa/run\" %F", u"/opt/Mi Programa/run"_s},
        {"\"/opt/\\\"raro\\\"/run\"", u"/opt/\"raro\"/run"_s},
        {"'/opt/con espacio' --x", u"/opt/con espacio"_s},
        {"/opt/con\\ espacio/run", u"/opt/con espacio/run"_s},
        {"\"sin cerrar", std::nullopt},
        {"'sin cerrar", std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.exec);
        EXPECT_EQ(DesktopEntryFile::program(QString::fromUtf8(row.exec)), row.program);
    }
}

TEST(DesktopEntryFileTest, AProgramIsInstalledWhenAnExecutableFileIsFoundByPathOrAlongThePath) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString tool = folder.filePath(u"herramienta"_s);
    const QString plain = folder.filePath(u"texto"_s);
    for (const QString& path : {tool, plain}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::setPermissions(tool, QFile::ReadOwner | QFile::ExeOwner));
    test::ScopedEnvironment environment;
    environment.set("PATH", QFile::encodeName(folder.path()) + ":/usr/bin:/bin");

    EXPECT_TRUE(DesktopEntryFile::isInstalled(u"herramienta"_s));
    EXPECT_TRUE(DesktopEntryFile::isInstalled(tool));
    EXPECT_TRUE(DesktopEntryFile::isInstalled(u"sh"_s));
    EXPECT_FALSE(DesktopEntryFile::isInstalled(u"texto"_s));
    EXPECT_FALSE(DesktopEntryFile::isInstalled(plain));
    EXPECT_FALSE(DesktopEntryFile::isInstalled(folder.path()));
    EXPECT_FALSE(DesktopEntryFile::isInstalled(u"vellomira-no-such-program"_s));
    EXPECT_FALSE(DesktopEntryFile::isInstalled({}));
}

} // namespace
} // namespace vellomira
