#include "Host/Linux/UriList.h"

#include <QUrl>

namespace vellomira {

namespace {

// Everything up to the first NUL: what programs that read the list as a C string take of it.
QByteArray uriListText(const QByteArray& data) {
    const qsizetype end = data.indexOf('\0');
    return end < 0 ? data : data.left(end);
}

// An absolute URI as RFC 3986 spells it. Strict parsing turns away what a tolerant one would
// encode into a URI: a space, a lone CR, a control character.
bool isAbsoluteUri(const QByteArray& line) {
    const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty();
}

std::vector<QByteArray> uriLines(const QList<QByteArray>& lines) {
    std::vector<QByteArray> uris;
    for (const QByteArray& raw : lines) {
        // Trimming takes the CR of a CRLF ending with it.
        const QByteArray line = raw.trimmed();
        if (!line.isEmpty() && !line.startsWith('#') && isAbsoluteUri(line)) {
            uris.push_back(line);
        }
    }
    return uris;
}

} // namespace

std::vector<QByteArray> UriList::uris(const QByteArray& list) {
    return uriLines(uriListText(list).split('\n'));
}

std::optional<UriList::CopiedFiles> UriList::copiedFiles(const QByteArray& data) {
    QList<QByteArray> lines = uriListText(data).split('\n');
    const QByteArray operation = lines.takeFirst().trimmed();
    if (operation != "copy" && operation != "cut") {
        return std::nullopt;
    }
    CopiedFiles files{operation, uriLines(lines)};
    if (files.uris.empty()) {
        return std::nullopt;
    }
    return files;
}

QByteArray UriList::copiedFilesData(const CopiedFiles& files) {
    QByteArray data = files.operation;
    for (const QByteArray& uri : files.uris) {
        data += '\n' + uri;
    }
    return data;
}

} // namespace vellomira
