#include "Host/Linux/KeyFile.h"

namespace vellomira {

namespace {

QString unescaped(const QString& raw) {
    if (!raw.contains(QLatin1Char('\\'))) {
        return raw;
    }
    QString value;
    value.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
            value.append(c);
            continue;
        }
        switch (raw.at(++i).unicode()) {
        case 's':
            value.append(QLatin1Char(' '));
            break;
        case 'n':
            value.append(QLatin1Char('\n'));
            break;
        case 't':
            value.append(QLatin1Char('\t'));
            break;
        case 'r':
            value.append(QLatin1Char('\r'));
            break;
        case '\\':
            value.append(QLatin1Char('\\'));
            break;
        default:
            // Lists escape their separator ("\;"): the escape stays for the list's reader.
            value.append(QLatin1Char('\\'));
            value.append(raw.at(i));
        }
    }
    return value;
}

} // namespace

KeyFile::KeyFile(const QByteArray& text) {
    QHash<QString, QString>* group = nullptr;
    for (qsizetype start = 0, end = 0; start < text.size(); start = end + 1) {
        end = text.indexOf('\n', start);
        if (end < 0) {
            end = text.size();
        }
        const QByteArrayView line = QByteArrayView(text).sliced(start, end - start).trimmed();
        if (line.isEmpty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            if (line.back() == ']') {
                // A group met again adds to the one before, as GLib merges them.
                group = &groups_[QString::fromUtf8(line.sliced(1, line.size() - 2))];
            }
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (group == nullptr || equals <= 0) {
            continue;
        }
        const QString key = QString::fromUtf8(line.first(equals).trimmed());
        group->insert(key, QString::fromUtf8(line.sliced(equals + 1).trimmed()));
    }
}

std::optional<QString> KeyFile::value(const QString& group, const QString& key) const {
    const auto found = groups_.constFind(group);
    if (found == groups_.cend()) {
        return std::nullopt;
    }
    const auto raw = found->constFind(key);
    if (raw == found->cend()) {
        return std::nullopt;
    }
    return unescaped(*raw);
}

std::optional<QString> KeyFile::localized(const QString& group, const QString& key,
                                          const QStringList& languages) const {
    for (const QString& language : languages) {
        if (auto found = value(group, key + QLatin1Char('[') + language + QLatin1Char(']'))) {
            return found;
        }
    }
    return value(group, key);
}

bool KeyFile::isTrue(const QString& group, const QString& key) const {
    const std::optional<QString> found = value(group, key);
    return found && (*found == QLatin1String("true") || *found == QLatin1String("1"));
}

} // namespace vellomira
