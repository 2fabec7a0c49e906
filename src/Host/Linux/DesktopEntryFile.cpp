#include "Host/Linux/DesktopEntryFile.h"

#include "Host/Linux/KeyFile.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomira {

namespace {

const QString entryGroup = QStringLiteral("Desktop Entry");

bool isExecutableFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    return ::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(native.constData(), X_OK) == 0;
}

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
    QString word;
    qsizetype i = 0;
    while (i < exec.size() && exec.at(i).isSpace()) {
        ++i;
    }
    for (; i < exec.size() && !exec.at(i).isSpace(); ++i) {
        const QChar c = exec.at(i);
        if (c == QLatin1Char('\'')) {
            const qsizetype end = exec.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0) {
                return std::nullopt;
            }
            word += exec.mid(i + 1, end - i - 1);
            i = end;
        } else if (c == QLatin1Char('"')) {
            // Within double quotes a backslash keeps only the characters the shell gives a
            // meaning there.
            for (++i;; ++i) {
                if (i == exec.size()) {
                    return std::nullopt;
                }
                const QChar inner = exec.at(i);
                if (inner == QLatin1Char('"')) {
                    break;
                }
                if (inner == QLatin1Char('\\') && i + 1 < exec.size() &&
                    QStringLiteral("\"\\$`").contains(exec.at(i + 1))) {
                    word += exec.at(++i);
                } else {
                    word += inner;
                }
            }
        } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
            word += exec.at(++i);
        } else {
            word += c;
        }
    }
    return word;
}

bool DesktopEntryFile::isInstalled(const QString& program) {
    if (program.isEmpty()) {
        return false;
    }
    if (program.contains(QLatin1Char('/'))) {
        return isExecutableFile(program);
    }
    const QByteArray path = qgetenv("PATH");
    // GLib's search path when none is set.
    const QString folders =
        path.isNull() ? QStringLiteral("/bin:/usr/bin:.") : QString::fromLocal8Bit(path);
    for (QString folder : folders.split(QLatin1Char(':'))) {
        if (folder.isEmpty()) {
            folder = QStringLiteral(".");
        }
        if (isExecutableFile(folder + QLatin1Char('/') + program)) {
            return true;
        }
    }
    return false;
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
