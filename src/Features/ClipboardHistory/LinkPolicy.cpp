#include "Features/ClipboardHistory/LinkPolicy.h"

#include "Features/ClipboardHistory/TextCharacters.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <netinet/in.h>

namespace vellomira::LinkPolicy {

namespace {

bool isDotsAndDigits(const QString& host) {
    return std::ranges::all_of(host, [](QChar c) { return c == u'.' || c.isNumber(); });
}

// inet_aton reads every IPv4 form: dotted, fewer parts, one number, octal and hexadecimal.
std::optional<std::array<int, 4>> parseIPv4(const QString& host) {
    const QByteArray ascii = host.toLatin1();
    if (ascii.contains('\0') || ascii.size() != host.size()) {
        return std::nullopt;
    }
    in_addr address{};
    if (inet_aton(ascii.constData(), &address) == 0) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address.s_addr);
    return std::array<int, 4>{bytes[0], bytes[1], bytes[2], bytes[3]};
}

bool isPublicIPv4Bytes(std::span<const std::uint8_t> bytes) {
    const std::array<int, 4> octets{bytes[0], bytes[1], bytes[2], bytes[3]};
    return isPublicIPv4(octets);
}

bool isPublicIPv6(std::span<const std::uint8_t> b) {
    const auto zeros = [&](std::size_t from, std::size_t to) {
        return std::all_of(b.begin() + from, b.begin() + to, [](std::uint8_t v) { return v == 0; });
    };
    // ::ffff:a.b.c.d
    if (zeros(0, 10) && b[10] == 0xff && b[11] == 0xff) {
        return isPublicIPv4Bytes(b.subspan(12, 4));
    }
    // 64:ff9b::a.b.c.d, the NAT64 prefix
    if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xff && b[3] == 0x9b && zeros(4, 12)) {
        return isPublicIPv4Bytes(b.subspan(12, 4));
    }
    // 2002:a.b.c.d::/48, 6to4
    if (b[0] == 0x20 && b[1] == 0x02) {
        return isPublicIPv4Bytes(b.subspan(2, 4));
    }
    // Global unicast is 2000::/3; loopback, unspecified, the IPv4-compatible forms,
    // link-local, unique-local, site-local and multicast all lie outside it.
    if ((b[0] & 0xe0) != 0x20) {
        return false;
    }
    // 2001::/23 holds Teredo, benchmarking and other special-purpose blocks; 2001:db8::/32
    // is documentation.
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] < 0x02) {
        return false;
    }
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8) {
        return false;
    }
    return true;
}

QString decodePage(const QByteArray& html) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(html);
    if (utf8.hasError()) {
        return QString::fromLatin1(html);
    }
    return text;
}

QRegularExpression caseless(const char* pattern) {
    return QRegularExpression(QString::fromLatin1(pattern),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::UseUnicodePropertiesOption);
}

} // namespace

bool isPublicIPv4(std::span<const int> octets) {
    if (octets.size() != 4 ||
        std::ranges::any_of(octets, [](int octet) { return octet < 0 || octet > 255; })) {
        return false;
    }
    const int a = octets[0];
    const int b = octets[1];
    if (a == 0 || a == 10 || a == 127) {
        return false;
    }
    if (a == 100 && b >= 64 && b <= 127) {
        return false;
    }
    if (a == 169 && b == 254) {
        return false;
    }
    if (a == 172 && b >= 16 && b <= 31) {
        return false;
    }
    if (a == 192 && b == 168) {
        return false;
    }
    return a < 224;
}

bool isPublicAddress(std::span<const std::uint8_t> address) {
    if (address.size() == 4) {
        return isPublicIPv4Bytes(address);
    }
    if (address.size() == 16) {
        return isPublicIPv6(address);
    }
    return false;
}

bool isPublicAddress(const QString& address) {
    const QByteArray ascii = address.toLatin1();
    if (ascii.contains('\0') || ascii.size() != address.size()) {
        return false;
    }
    std::uint8_t bytes[16];
    if (inet_pton(AF_INET, ascii.constData(), bytes) == 1) {
        return isPublicAddress(std::span<const std::uint8_t>(bytes, 4));
    }
    if (inet_pton(AF_INET6, ascii.constData(), bytes) == 1) {
        return isPublicAddress(std::span<const std::uint8_t>(bytes, 16));
    }
    return false;
}

bool allowsFetch(const QUrl& url) {
    if (url.scheme().toLower() != u"https") {
        return false;
    }
    QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty()) {
        return false;
    }
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        host = host.sliced(1, host.size() - 2);
    }
    if (host.contains(u':')) {
        return false;
    }
    while (host.endsWith(u'.')) {
        host.chop(1);
    }
    if (host == u"localhost" || host.endsWith(u".localhost") || host.endsWith(u".local") ||
        host.endsWith(u".internal")) {
        return false;
    }
    if (const auto octets = parseIPv4(host)) {
        return isPublicIPv4(*octets);
    }
    if (isDotsAndDigits(host)) {
        return false;
    }
    return host.contains(u'.');
}

QString decodeEntities(const QString& text) {
    static const std::array<std::pair<QString, QString>, 7> references{{
        {QStringLiteral("&amp;"), QStringLiteral("&")},
        {QStringLiteral("&lt;"), QStringLiteral("<")},
        {QStringLiteral("&gt;"), QStringLiteral(">")},
        {QStringLiteral("&quot;"), QStringLiteral("\"")},
        {QStringLiteral("&#39;"), QStringLiteral("'")},
        {QStringLiteral("&apos;"), QStringLiteral("'")},
        {QStringLiteral("&nbsp;"), QStringLiteral(" ")},
    }};
    QString result = text;
    for (const auto& [reference, replacement] : references) {
        result.replace(reference, replacement, Qt::CaseSensitive);
    }
    return result;
}

std::optional<QString> title(const QByteArray& html) {
    static const QRegularExpression element = caseless(R"(<title[^>]*>([\s\S]*?)</title>)");
    static const QRegularExpression tags = caseless(R"(^<title[^>]*>|</title>$)");
    const QRegularExpressionMatch match = element.match(decodePage(html));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QString text = match.captured(0);
    text.remove(tags);
    text = decodeEntities(text);
    const QStringList words =
        text.split(QRegularExpression(QStringLiteral(R"(\s+)"),
                                      QRegularExpression::UseUnicodePropertiesOption),
                   Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return std::nullopt;
    }
    return TextCharacters::prefix(words.join(u' '), maximumTitleLength);
}

std::optional<QUrl> iconURL(const QByteArray& html, const QUrl& base) {
    static const QRegularExpression linkTag = caseless(R"(<link\b[^>]*>)");
    static const QRegularExpression iconRelation = caseless(R"(rel\s*=\s*["']?[^"'>]*icon)");
    static const QRegularExpression reference = caseless(R"(href\s*=\s*["']?[^"'\s>]+)");
    static const QRegularExpression referencePrefix = caseless(R"(^href\s*=\s*["']?)");

    const QString page = decodePage(html);
    for (auto tags = linkTag.globalMatch(page); tags.hasNext();) {
        const QString tag = tags.next().captured(0);
        if (!iconRelation.match(tag).hasMatch()) {
            continue;
        }
        const QRegularExpressionMatch href = reference.match(tag);
        if (!href.hasMatch()) {
            continue;
        }
        QString target = href.captured(0);
        target.remove(referencePrefix);
        const QUrl relative(decodeEntities(target), QUrl::StrictMode);
        if (!relative.isValid()) {
            continue;
        }
        const QUrl absolute = base.resolved(relative);
        if (absolute.isValid() && absolute.scheme() == u"https") {
            return absolute;
        }
    }
    if (base.host().isEmpty()) {
        return std::nullopt;
    }
    QUrl fallback;
    fallback.setScheme(QStringLiteral("https"));
    fallback.setHost(base.host());
    fallback.setPort(base.port());
    fallback.setPath(QStringLiteral("/favicon.ico"));
    return fallback;
}

} // namespace vellomira::LinkPolicy
