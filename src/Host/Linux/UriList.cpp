#include "Host/Linux/UriList.h"

#include "Support/HexDigit.h"

#include <QUrl>

namespace vellomira {

namespace {

// Everything up to the first NUL: what programs that read the list as a C string take of it.
QByteArray uriListText(const QByteArray& data) {
    const qsizetype end = data.indexOf('\0');
    return end < 0 ? data : data.left(end);
}

// A file URI with an empty host whose path holds nothing but what RFC 3986 allows there: valid
// whatever QUrl would say, which is asked only of the other lines. File managers write their
// lists so, and QUrl takes a second for a list of a million files.
bool isPlainFileUri(QByteArrayView line) {
    static constexpr QByteArrayView prefix = "file:///";
    static constexpr QByteArrayView allowed = "-._~!$&'()*+,;=:@/";
    if (!line.startsWith(prefix)) {
        return false;
    }
    for (qsizetype i = prefix.size(); i < line.size(); ++i) {
        const char c = line[i];
        const bool alphanumeric =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alphanumeric || allowed.contains(c)) {
            continue;
        }
        if (c == '%' && i + 2 < line.size() && hexDigitValue(line[i + 1]) >= 0 &&
            hexDigitValue(line[i + 2]) >= 0) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

// An absolute URI as RFC 3986 spells it. Strict parsing turns away what a tolerant one would
// encode into a URI: a space, a lone CR, a control character.
bool isAbsoluteUri(const QByteArray& line) {
    if (isPlainFileUri(line)) {
        return true;
    }
    const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty();
}

// The URIs of the lines of `text` from `start` on, read in place.
std::vector<QByteArray> uriLines(const QByteArray& text, qsizetype start,
                                 const std::function<bool()>& abandoned = {}) {
    std::vector<QByteArray> uris;
    for (qsizetype read = 0; start <= text.size(); ++read) {
        if (read % 4096 == 0 && abandoned && abandoned()) {
            break;
        }
        qsizetype end = text.indexOf('\n', start);
        end = end < 0 ? text.size() : end;
        // Trimming takes the CR of a CRLF ending with it.
        const QByteArray line =
            QByteArrayView(text).sliced(start, end - start).trimmed().toByteArray();
        if (!line.isEmpty() && !line.startsWith('#') && isAbsoluteUri(line)) {
            uris.push_back(line);
        }
        start = end + 1;
    }
    return uris;
}

} // namespace

std::vector<QByteArray> UriList::uris(const QByteArray& list,
                                      const std::function<bool()>& abandoned) {
    return uriLines(uriListText(list), 0, abandoned);
}

bool UriList::isFileUri(const QByteArray& uri) {
    // A URI's scheme, which QUrl would read in lower case, is what comes before its colon.
    return uri.size() >= 5 && qstrnicmp(uri.constData(), "file:", 5) == 0;
}

std::optional<UriList::CopiedFiles> UriList::copiedFiles(const QByteArray& data) {
    const QByteArray text = uriListText(data);
    qsizetype firstEnd = text.indexOf('\n');
    firstEnd = firstEnd < 0 ? text.size() : firstEnd;
    const QByteArray operation = text.first(firstEnd).trimmed();
    if (operation != "copy" && operation != "cut") {
        return std::nullopt;
    }
    CopiedFiles files{operation, uriLines(text, firstEnd + 1)};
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
