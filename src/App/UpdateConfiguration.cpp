#include "App/UpdateConfiguration.h"

#include "App/BundleInfo.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace vellomira {

namespace {

// White space, line breaks and control or format characters anywhere make a feed address
// that could be read two ways.
bool hasSpaceOrControl(const QString& text) {
    for (const char32_t scalar : text.toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        if (QChar::isSpace(scalar) || scalar == 0x85 || category == QChar::Other_Control ||
            category == QChar::Other_Format) {
            return true;
        }
    }
    return false;
}

// The authority of "scheme://authority/path...": a user part there, even an empty one, is
// refused.
bool hasUserPart(const QString& address) {
    const qsizetype start = address.indexOf(QStringLiteral("://"));
    if (start < 0) {
        return false;
    }
    QString authority = address.mid(start + 3);
    for (const QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = authority.indexOf(end);
        if (at >= 0) {
            authority.truncate(at);
        }
    }
    return authority.contains(QLatin1Char('@'));
}

bool isFeedAcceptable(const QString& address) {
    if (hasSpaceOrControl(address) || address.contains(QLatin1Char('\\'))) {
        return false;
    }
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QStringLiteral("https")) {
        return false;
    }
    // QUrl keeps an empty query or fragment apart from none: "?" and "#" alone fail too.
    if (hasUserPart(address) || !url.userName().isEmpty() || !url.password().isEmpty() ||
        url.hasQuery() || url.hasFragment()) {
        return false;
    }
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    static const QRegularExpression hostPattern(
        QStringLiteral("^(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\\.)+[a-z]{2,63}$"));
    if (host.isEmpty() || !hostPattern.match(host).hasMatch()) {
        return false;
    }
    for (const char* suffix : {".local", ".localhost", ".internal", ".invalid", ".test"}) {
        if (host.endsWith(QLatin1String(suffix))) {
            return false;
        }
    }
    const int port = url.port();
    return port == -1 || (port >= 1 && port <= 65535);
}

bool isKeyAcceptable(const QString& key) {
    const QByteArray text = key.toLatin1();
    if (QString::fromLatin1(text) != key) {
        return false;
    }
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32) {
        return false;
    }
    // Only the canonical text of the 32 bytes: one with stray bits in its last character
    // decodes the same but is another text.
    return decoded.decoded.toBase64() == text;
}

} // namespace

bool UpdateConfiguration::isEnabled(const std::optional<QString>& bundleIdentifier,
                                    const QVariantMap& info) {
    if (bundleIdentifier != QStringLiteral("app.vellomira")) {
        return false;
    }
    const QVariant feed = info.value(BundleInfo::feedURLKey);
    if (feed.typeId() != QMetaType::QString || !isFeedAcceptable(feed.toString())) {
        return false;
    }
    const QVariant key = info.value(BundleInfo::publicKeyKey);
    return key.typeId() == QMetaType::QString && isKeyAcceptable(key.toString());
}

} // namespace vellomira
