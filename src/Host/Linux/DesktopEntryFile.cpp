#include "Host/Linux/DesktopEntryFile.h"

#include "Host/Linux/KeyFile.h"

#include <QFile>
#include <glib.h>

namespace vellomira {

namespace {

const QString entryGroup = QStringLiteral("Desktop Entry");

// Theme icons are named without an extension; GLib drops one that an entry gives anyway.
QString iconName(QString icon) {
    if (icon.startsWith(QLatin1Char('/'))) {
        return icon;
    }
    for (const char* extension : {".png", ".svg", ".xpm"}) {
        if (icon.endsWith(QLatin1String(extension))) {
            icon.chop(4);
            break;
        }
    }
    return icon;
}

} // namespace

std::optional<QString> DesktopEntryFile::program(const QString& exec) {
    // The shell's quoting, undone as GLib undoes it for the desktop's own launch.
    gchar** words = nullptr;
    if (!g_shell_parse_argv(exec.toUtf8().constData(), nullptr, &words, nullptr)) {
        return exec.trimmed().isEmpty() ? std::optional<QString>(QString()) : std::nullopt;
    }
    QString first = QString::fromUtf8(words[0]);
    g_strfreev(words);
    return first;
}

bool DesktopEntryFile::isInstalled(const QString& program) {
    if (program.isEmpty()) {
        return false;
    }
    gchar* found = g_find_program_in_path(QFile::encodeName(program).constData());
    const bool installed = found != nullptr;
    g_free(found);
    return installed;
}

DesktopEntryFile DesktopEntryFile::parse(const QByteArray& text, const QStringList& languages,
                                         const ProgramCheck& isInstalled) {
    DesktopEntryFile entry;
    const KeyFile file(text);
    if (file.value(entryGroup, QStringLiteral("Type")) != QStringLiteral("Application") ||
        file.isTrue(entryGroup, QStringLiteral("Hidden"))) {
        return entry;
    }
    const QString tryExec = file.value(entryGroup, QStringLiteral("TryExec")).value_or(QString());
    if (!tryExec.isEmpty() && !isInstalled(tryExec)) {
        return entry;
    }
    const QString exec = file.value(entryGroup, QStringLiteral("Exec")).value_or(QString());
    if (!exec.isEmpty()) {
        const std::optional<QString> started = program(exec);
        if (!started || !isInstalled(*started)) {
            return entry;
        }
    }
    entry.isApplication = true;
    entry.name = file.localized(entryGroup, QStringLiteral("Name"), languages).value_or(QString());
    entry.startupWMClass =
        file.value(entryGroup, QStringLiteral("StartupWMClass")).value_or(QString());
    entry.icon = iconName(file.value(entryGroup, QStringLiteral("Icon")).value_or(QString()));
    const QString categories =
        file.value(entryGroup, QStringLiteral("Categories")).value_or(QString());
    entry.isTerminal =
        categories.split(QLatin1Char(';')).contains(QStringLiteral("TerminalEmulator"));
    return entry;
}

} // namespace vellomira
