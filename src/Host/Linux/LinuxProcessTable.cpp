#include "Host/Linux/LinuxProcessTable.h"

#include <QFile>

namespace vellomira::LinuxProcessTable {

namespace {

std::optional<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

namespace {

// "pid (comm) state ppid ...": the command name may itself hold spaces and parentheses, so the
// fields after it are found from the last closing parenthesis. The name, and the fields from
// the state on.
std::optional<std::pair<QByteArray, QList<QByteArray>>> readStat(qint32 pid, const QString& root) {
    if (pid <= 0) {
        return std::nullopt;
    }
    const std::optional<QByteArray> stat =
        readFile(root + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/stat"));
    if (!stat) {
        return std::nullopt;
    }
    const qsizetype close = stat->lastIndexOf(')');
    const qsizetype open = stat->indexOf('(');
    if (open < 0 || close < open) {
        return std::nullopt;
    }
    return std::pair(stat->mid(open + 1, close - open - 1),
                     stat->mid(close + 1).simplified().split(' '));
}

} // namespace

std::optional<AudioSystem::ProcessInfo> info(qint32 pid, const QString& root) {
    const auto stat = readStat(pid, root);
    if (!stat) {
        return std::nullopt;
    }
    const QList<QByteArray>& fields = stat->second;
    bool ok = false;
    const qint32 parent = fields.size() >= 2 ? fields[1].toInt(&ok) : 0;
    if (!ok) {
        return std::nullopt;
    }
    AudioSystem::ProcessInfo result;
    result.parentPID = parent;
    result.name = QString::fromUtf8(stat->first);
    return result;
}

std::optional<quint64> startTime(qint32 pid, const QString& root) {
    const auto stat = readStat(pid, root);
    // The 22nd field of the line, the 20th after the name.
    constexpr qsizetype field = 19;
    if (!stat || stat->second.size() <= field) {
        return std::nullopt;
    }
    bool ok = false;
    const quint64 time = stat->second[field].toULongLong(&ok);
    return ok ? std::optional(time) : std::nullopt;
}

} // namespace vellomira::LinuxProcessTable
