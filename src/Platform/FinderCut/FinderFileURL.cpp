#include "Platform/FinderCut/FinderFileURL.h"

namespace vellomira::FinderFileURL {

std::optional<QUrl> normalized(const QUrl& url) {
    if (!url.isValid() || !url.isLocalFile()) {
        return std::nullopt;
    }
    const QString path = url.toLocalFile();
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return QUrl::fromLocalFile(path).adjusted(QUrl::NormalizePathSegments);
}

std::optional<QUrl> fromValue(const AccessibilityValue& value) {
    if (const std::optional<QUrl> url = value.toURL()) {
        return normalized(*url);
    }
    if (const std::optional<QString> text = value.toString()) {
        return fromText(*text);
    }
    return std::nullopt;
}

std::optional<QUrl> fromText(const QString& text) {
    return normalized(QUrl(text, QUrl::StrictMode));
}

QString lastPathComponent(const QUrl& url) {
    QString path = url.path();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString absoluteString(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

} // namespace vellomira::FinderFileURL
