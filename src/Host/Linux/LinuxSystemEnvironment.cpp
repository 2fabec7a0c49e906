#include "Host/Linux/LinuxSystemEnvironment.h"

#include "Host/Linux/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vellomira {

namespace {

// Desktop entries escape at two levels: the Exec value's own quoting, and then the general
// string escapes of every value (a backslash becomes "\\").
QString unescapeValue(const QString& raw) {
    QString out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const QChar next = raw[++i];
        if (next == QLatin1Char('s')) {
            out += QLatin1Char(' ');
        } else if (next == QLatin1Char('n')) {
            out += QLatin1Char('\n');
        } else if (next == QLatin1Char('t')) {
            out += QLatin1Char('\t');
        } else if (next == QLatin1Char('r')) {
            out += QLatin1Char('\r');
        } else {
            out += next;
        }
    }
    return out;
}

struct Entry {
    std::optional<QString> exec;
    bool hidden = false;
};

std::optional<Entry> readEntry(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    Entry entry;
    bool inMainGroup = false;
    for (const QByteArray& rawLine : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = unescapeValue(line.mid(equals + 1).trimmed());
        if (key == QStringLiteral("Exec")) {
            entry.exec = value;
        } else if (key == QStringLiteral("Hidden")) {
            entry.hidden = value == QStringLiteral("true");
        }
    }
    return entry;
}

QString canonical(const QString& path) {
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(path) : resolved;
}

} // namespace

LinuxSystemEnvironment::LinuxSystemEnvironment(QString programPath, QString autostartDirectory)
    : programPath_(std::move(programPath)), autostartDirectory_(std::move(autostartDirectory)) {}

QString LinuxSystemEnvironment::standardAutostartDirectory() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/autostart");
}

bool LinuxSystemEnvironment::isX11Session() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return false;
    }
    return qEnvironmentVariable("XDG_SESSION_TYPE") != QStringLiteral("wayland");
}

QString LinuxSystemEnvironment::entryPath() const {
    return autostartDirectory_ + QLatin1Char('/') + QLatin1String(entryFileName);
}

std::optional<QString> LinuxSystemEnvironment::execLine(const QString& programPath) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : programPath) {
        if (c.category() == QChar::Other_Control) {
            return std::nullopt;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        if (c == QLatin1Char('%')) {
            quoted += QLatin1Char('%');
        }
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // The general string escape doubles every backslash the quoting produced.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted + QLatin1Char(' ') + QLatin1String(loginItemArgument);
}

std::optional<QString> LinuxSystemEnvironment::programOfExecLine(const QString& exec) {
    const QString line = exec.trimmed();
    QString program;
    qsizetype i = 0;
    if (line.startsWith(QLatin1Char('"'))) {
        for (i = 1; i < line.size(); ++i) {
            const QChar c = line[i];
            if (c == QLatin1Char('\\') && i + 1 < line.size()) {
                program += line[++i];
            } else if (c == QLatin1Char('"')) {
                break;
            } else {
                program += c;
            }
        }
        if (i == line.size()) {
            return std::nullopt; // no closing quote
        }
    } else {
        while (i < line.size() && !line[i].isSpace()) {
            program += line[i++];
        }
    }
    program.replace(QStringLiteral("%%"), QStringLiteral("%"));
    if (program.isEmpty()) {
        return std::nullopt;
    }
    return program;
}

LoginState LinuxSystemEnvironment::loginState() const {
    if (programPath_.isEmpty() || !QDir::isAbsolutePath(programPath_)) {
        return LoginState::unavailable;
    }
    if (!QFileInfo::exists(entryPath())) {
        return LoginState::disabled;
    }
    const std::optional<Entry> entry = readEntry(entryPath());
    if (entry && entry->hidden) {
        return LoginState::disabled;
    }
    const std::optional<QString> program =
        entry && entry->exec ? programOfExecLine(*entry->exec) : std::nullopt;
    if (program && canonical(*program) == canonical(programPath_)) {
        return LoginState::enabled;
    }
    return LoginState::notFound;
}

void LinuxSystemEnvironment::registerLogin() {
    const std::optional<QString> exec = execLine(programPath_);
    if (programPath_.isEmpty() || !exec) {
        throw SystemEnvironmentError("this program cannot start at login");
    }
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Vellomira\n"
                                         "Exec=") +
                          *exec +
                          QStringLiteral("\n"
                                         "NoDisplay=true\n"
                                         "X-GNOME-Autostart-enabled=true\n");
    QString error;
    if (!QDir().mkpath(autostartDirectory_) ||
        !AtomicFile::write(entryPath(), entry.toUtf8(), 0644, &error)) {
        throw SystemEnvironmentError("cannot write the autostart entry: " + error.toStdString());
    }
}

void LinuxSystemEnvironment::unregisterLogin() {
    QFile file(entryPath());
    if (file.exists() && !file.remove()) {
        throw SystemEnvironmentError("cannot remove the autostart entry: " +
                                     file.errorString().toStdString());
    }
}

} // namespace vellomira
