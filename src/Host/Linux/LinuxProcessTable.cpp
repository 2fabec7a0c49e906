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

std::optional<AudioSystem::ProcessInfo> info(qint32 pid, const QString& root) {
    if (pid <= 0) {
        return std::nullopt;
    }
    const QString directory = root + QLatin1Char('/') + QString::number(pid);
    const std::optional<QByteArray> stat = readFile(directory + QStringLiteral("/stat"));
    if (!stat) {
        return std::nullopt;
    }
    // "pid (comm) state ppid ...": the command name may itself hold spaces and parentheses, so
    // the fields after it are found from the last closing parenthesis.
    const qsizetype close = stat->lastIndexOf(')');
    const qsizetype open = stat->indexOf('(');
    if (open < 0 || close < open) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = stat->mid(close + 1).simplified().split(' ');
    bool ok = false;
    const qint32 parent = fields.size() >= 2 ? fields[1].toInt(&ok) : 0;
    if (!ok) {
        return std::nullopt;
    }
    AudioSystem::ProcessInfo result;
    result.parentPID = parent;
    result.name = QString::fromUtf8(stat->mid(open + 1, close - open - 1));
    return result;
}

} // namespace vellomira::LinuxProcessTable
