#include "App/UpdateConfiguration.h"

#include "App/BundleInfo.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <optional>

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

// URL syntax knows printable ASCII only: a host or path in other letters is an
// internationalised address, which the parser would quietly encode into another one.
bool isAscii(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x21 && c.unicode() <= 0x7e; });
}

// The authority of "scheme://authority/path...".
QString authorityOf(const QString& address) {
    const qsizetype start = address.indexOf(QStringLiteral("://"));
    if (start < 0) {
        return {};
    }
    QString authority = address.mid(start + 3);
    for (const QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = authority.indexOf(end);
        if (at >= 0) {
            authority.truncate(at);
        }
    }
    return authority;
}

// The port as written, read without overflow: the parser wraps a huge number round into a
// small one (2^64 + 443 reads as 443). None when the authority has no port.
std::optional<quint32> writtenPort(const QString& authority) {
    const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    if (colon < 0 || authority.indexOf(QLatin1Char(']'), colon) >= 0) {
        return std::nullopt;
    }
    const QString digits = authority.mid(colon + 1);
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    quint32 value = 0;
    for (const QChar digit : digits) {
        if (!digit.isDigit() || digit.unicode() > '9') {
            return 0;
        }
        value = std::min<quint32>(value * 10 + (digit.unicode() - '0'), 1'000'000);
    }
    return value;
}

bool isFeedAcceptable(const QString& address) {
    if (hasSpaceOrControl(address) || address.contains(QLatin1Char('\\')) || !isAscii(address)) {
        return false;
    }
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QStringLiteral("https")) {
        return false;
    }
    // QUrl keeps an empty query or fragment apart from none: "?" and "#" alone fail too.
    const QString authority = authorityOf(address);
    // A user part, even an empty one, is refused.
    if (authority.contains(QLatin1Char('@')) || !url.userName().isEmpty() ||
        !url.password().isEmpty() || url.hasQuery() || url.hasFragment()) {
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
    const std::optional<quint32> port = writtenPort(authority);
    if (port && (*port < 1 || *port > 65535)) {
        return false;
    }
    const int parsed = url.port();
    return parsed == -1 || (parsed >= 1 && parsed <= 65535);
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
