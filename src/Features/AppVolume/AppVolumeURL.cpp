#include "Features/AppVolume/AppVolumeURL.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace vellomira::AppVolumeURL {

namespace {

// Our own splitter of RFC 3986 components: URL classes normalise what this grammar must keep
// apart.

bool isAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelimiter(char c) {
    return QByteArrayView("!$&'()*+,;=").contains(c);
}
// Characters a path segment may hold besides percent escapes.
bool isPathCharacter(char c) {
    return isUnreserved(c) || isSubDelimiter(c) || c == ':' || c == '@';
}

int hexValue(char c) {
    if (isDigit(c)) {
        return c - '0';
    }
    return (c | 0x20) - 'a' + 10;
}

// Every character is allowed by `allowed` or starts a well-formed percent escape.
template <typename Allowed>
bool wellFormed(QByteArrayView part, Allowed allowed) {
    for (qsizetype i = 0; i < part.size(); ++i) {
        if (part[i] == '%') {
            if (i + 2 >= part.size() || !isHex(part[i + 1]) || !isHex(part[i + 2])) {
                return false;
            }
            i += 2;
        } else if (!allowed(part[i])) {
            return false;
        }
    }
    return true;
}

// Percent-decoded text; none when the decoded bytes are not UTF-8.
std::optional<QString> decoded(QByteArrayView part) {
    QByteArray bytes;
    bytes.reserve(part.size());
    for (qsizetype i = 0; i < part.size(); ++i) {
        if (part[i] == '%') {
            bytes.append(static_cast<char>(hexValue(part[i + 1]) * 16 + hexValue(part[i + 2])));
            i += 2;
        } else {
            bytes.append(part[i]);
        }
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

struct QueryItem {
    QString name;
    std::optional<QString> value;
};

struct Components {
    QString path;
    // None when the URL has no "?"; "?" alone is a query of one nameless item.
    std::optional<std::vector<QueryItem>> query;
};

std::optional<std::vector<QueryItem>> splitQuery(QByteArrayView query) {
    std::vector<QueryItem> items;
    for (const QByteArrayView item : QByteArray(query.toByteArray()).split('&')) {
        const qsizetype equals = item.indexOf('=');
        const auto name = decoded(equals < 0 ? item : item.first(equals));
        if (!name) {
            return std::nullopt;
        }
        QueryItem parsed{*name, std::nullopt};
        if (equals >= 0) {
            parsed.value = decoded(item.sliced(equals + 1));
            if (!parsed.value) {
                return std::nullopt;
            }
        }
        items.push_back(std::move(parsed));
    }
    return items;
}

// Splits and checks everything but the path and query rules: scheme, host, and the absence
// of user, password, port and fragment.
std::optional<Components> split(const QString& url) {
    for (const QChar c : url) {
        if (c.unicode() > 0x7F) {
            return std::nullopt;
        }
    }
    const QByteArray text = url.toLatin1();
    const QByteArrayView all(text);

    const qsizetype colon = all.indexOf(':');
    if (colon <= 0) {
        return std::nullopt;
    }
    const QByteArrayView scheme = all.first(colon);
    if (!isAlpha(scheme[0])) {
        return std::nullopt;
    }
    for (const char c : scheme) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
    }
    if (scheme.toByteArray().toLower() != "vellomira") {
        return std::nullopt;
    }

    QByteArrayView rest = all.sliced(colon + 1);
    if (rest.contains('#')) {
        return std::nullopt;
    }
    std::optional<QByteArrayView> query;
    if (const qsizetype mark = rest.indexOf('?'); mark >= 0) {
        query = rest.sliced(mark + 1);
        rest = rest.first(mark);
    }
    if (!rest.startsWith("//")) {
        return std::nullopt;
    }
    rest = rest.sliced(2);
    const qsizetype slash = rest.indexOf('/');
    const QByteArrayView authority = slash < 0 ? rest : rest.first(slash);
    const QByteArrayView path = slash < 0 ? QByteArrayView() : rest.sliced(slash);

    // A user, a password or a port (even an empty one) each need one of these.
    if (!wellFormed(authority, [](char c) { return isUnreserved(c) || isSubDelimiter(c); })) {
        return std::nullopt;
    }
    const auto host = decoded(authority);
    if (!host || *host != QLatin1String("mixer")) {
        return std::nullopt;
    }

    if (!wellFormed(path, [](char c) { return isPathCharacter(c) || c == '/'; })) {
        return std::nullopt;
    }
    Components components;
    const auto decodedPath = decoded(path);
    if (!decodedPath) {
        return std::nullopt;
    }
    components.path = *decodedPath;
    if (query) {
        if (!wellFormed(*query,
                        [](char c) { return isPathCharacter(c) || c == '/' || c == '?'; })) {
            return std::nullopt;
        }
        components.query = splitQuery(*query);
        if (!components.query) {
            return std::nullopt;
        }
    }
    return components;
}

constexpr qsizetype maximumLength = 255;

bool isAppID(const QString& value) {
    if (value.isEmpty() || value.size() > maximumLength) {
        return false;
    }
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                             (u >= '0' && u <= '9') || u == '.' || u == '-' || u == '_';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

// Length in user-perceived characters.
bool isDeviceUID(const QString& value) {
    if (value.isEmpty()) {
        return false;
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, value);
    qsizetype count = 0;
    while (graphemes.toNextBoundary() >= 0) {
        if (++count > maximumLength) {
            return false;
        }
    }
    return true;
}

// Plain decimal digits only: no sign, blank, point or exponent.
std::optional<int> number(const QString& value, int lowest, int highest) {
    if (value.isEmpty()) {
        return std::nullopt;
    }
    std::int64_t result = 0;
    for (const QChar c : value) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        result = result * 10 + (c.unicode() - '0');
        // Every range is small, so anything above it (up to values no 64-bit integer holds)
        // is already out of range here.
        if (result > highest) {
            return std::nullopt;
        }
    }
    if (result < lowest) {
        return std::nullopt;
    }
    return static_cast<int>(result);
}

struct Parameter {
    const char* name;
    bool repeatable;
};

// The values of each allowed name in query order; none when a name is not allowed, an item
// has no value, or a name that is not repeatable does not occur exactly once.
template <std::size_t Count>
std::optional<std::array<QStringList, Count>>
parameters(const std::optional<std::vector<QueryItem>>& query,
           const std::array<Parameter, Count>& allowed) {
    std::array<QStringList, Count> values;
    for (const QueryItem& item : query.value_or(std::vector<QueryItem>{})) {
        if (!item.value) {
            return std::nullopt;
        }
        bool known = false;
        for (std::size_t i = 0; i < Count; ++i) {
            if (item.name == QLatin1String(allowed[i].name)) {
                values[i].append(*item.value);
                known = true;
            }
        }
        if (!known) {
            return std::nullopt;
        }
    }
    for (std::size_t i = 0; i < Count; ++i) {
        if (!allowed[i].repeatable && values[i].size() != 1) {
            return std::nullopt;
        }
    }
    return values;
}

// The app id and the values of the command's one other parameter.
struct AppParameter {
    QString app;
    QStringList values;
};

std::optional<AppParameter> appAnd(const std::optional<std::vector<QueryItem>>& query,
                                   const char* name, bool repeatable) {
    const auto values = parameters<2>(query, {{{"app", false}, {name, repeatable}}});
    if (!values || !isAppID((*values)[0][0])) {
        return std::nullopt;
    }
    return AppParameter{(*values)[0][0], (*values)[1]};
}

std::optional<AppVolumeURLCommand::MuteState> muteState(const QString& value) {
    using State = AppVolumeURLCommand::MuteState;
    if (value == QLatin1String("on")) {
        return State::on;
    }
    if (value == QLatin1String("off")) {
        return State::off;
    }
    if (value == QLatin1String("toggle")) {
        return State::toggle;
    }
    return std::nullopt;
}

std::optional<AppVolumeURLCommand> command(const Components& url) {
    using Command = AppVolumeURLCommand;
    const QString& path = url.path;
    if (path == QLatin1String("/panel")) {
        if (url.query) {
            return std::nullopt;
        }
        return Command{Command::Panel{}};
    }
    if (path == QLatin1String("/volume")) {
        const auto parameter = appAnd(url.query, "percent", false);
        const auto percent = parameter ? number(parameter->values[0], 0, 100) : std::nullopt;
        if (!percent) {
            return std::nullopt;
        }
        return Command{Command::Volume{parameter->app, *percent}};
    }
    if (path == QLatin1String("/mute")) {
        const auto parameter = appAnd(url.query, "state", false);
        const auto state = parameter ? muteState(parameter->values[0]) : std::nullopt;
        if (!state) {
            return std::nullopt;
        }
        return Command{Command::Mute{parameter->app, *state}};
    }
    if (path == QLatin1String("/boost")) {
        const auto parameter = appAnd(url.query, "factor", false);
        const auto factor = parameter ? number(parameter->values[0], 1, 4) : std::nullopt;
        if (!factor) {
            return std::nullopt;
        }
        return Command{Command::Boost{parameter->app, *factor}};
    }
    if (path == QLatin1String("/output")) {
        const auto parameter = appAnd(url.query, "device", true);
        if (!parameter ||
            !std::all_of(parameter->values.begin(), parameter->values.end(), isDeviceUID)) {
            return std::nullopt;
        }
        return Command{Command::Output{parameter->app, parameter->values}};
    }
    if (path == QLatin1String("/default-output")) {
        const auto values = parameters<1>(url.query, {{{"device", false}}});
        if (!values || !isDeviceUID((*values)[0][0])) {
            return std::nullopt;
        }
        return Command{Command::DefaultOutput{(*values)[0][0]}};
    }
    return std::nullopt;
}

} // namespace

std::optional<AppVolumeURLCommand> parse(const QString& url) {
    const auto components = split(url);
    if (!components) {
        return std::nullopt;
    }
    return command(*components);
}

} // namespace vellomira::AppVolumeURL
