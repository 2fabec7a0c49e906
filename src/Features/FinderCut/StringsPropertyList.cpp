#include "Features/FinderCut/StringsPropertyList.h"

#include <QStringDecoder>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <plist/plist.h>

namespace vellomira::StringsPropertyList {

namespace {

using Dictionary = std::map<QString, QString>;

// Owns a node tree made by libplist.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPointer = std::unique_ptr<void, PlistDeleter>;

// Looks the wanted keys up rather than reading every key back: libplist aborts the process
// when it hands out a key or value with an embedded NUL through its copying getters, and a
// damaged resource may well hold one.
std::optional<Dictionary> dictionaryOfStrings(plist_t root, const QStringList& keys) {
    if (root == nullptr || plist_get_node_type(root) != PLIST_DICT) {
        return std::nullopt;
    }
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(root, &iterator);
    if (iterator == nullptr) {
        return std::nullopt;
    }
    bool allStrings = true;
    for (;;) {
        plist_t value = nullptr;
        plist_dict_next_item(root, iterator, nullptr, &value);
        if (value == nullptr) {
            break;
        }
        if (plist_get_node_type(value) != PLIST_STRING) {
            allStrings = false;
            break;
        }
    }
    std::free(iterator);
    if (!allStrings) {
        return std::nullopt;
    }
    Dictionary result;
    for (const QString& key : keys) {
        const plist_t value = plist_dict_get_item(root, key.toUtf8().constData());
        if (value == nullptr) {
            continue;
        }
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(value, &length);
        if (text == nullptr ||
            length > static_cast<std::uint64_t>(std::numeric_limits<qsizetype>::max())) {
            return std::nullopt;
        }
        result[key] = QString::fromUtf8(text, static_cast<qsizetype>(length));
    }
    return result;
}

std::optional<Dictionary> parseBinary(const QByteArray& bytes, const QStringList& keys) {
    plist_t root = nullptr;
    plist_from_bin(bytes.constData(), static_cast<std::uint32_t>(bytes.size()), &root);
    const PlistPointer owner(root);
    return dictionaryOfStrings(root, keys);
}

std::optional<Dictionary> parseXml(const QString& text, const QStringList& keys) {
    // XML allows no NUL character; one would reach libplist's getters as an embedded NUL.
    if (text.contains(QChar(0))) {
        return std::nullopt;
    }
    const QByteArray utf8 = text.toUtf8();
    plist_t root = nullptr;
    plist_from_xml(utf8.constData(), static_cast<std::uint32_t>(utf8.size()), &root);
    const PlistPointer owner(root);
    return dictionaryOfStrings(root, keys);
}

// The old text form, as strings files are written:
//     /* comment */ "key" = "value"; // comment
//     unquoted_key = "value"; "shorthand";
// either bare or inside braces. Only strings may appear as keys and values: anything else
// would not make a dictionary of strings, so it ends the parse.
class TextParser {
public:
    explicit TextParser(QStringView text) : text_(text) {}

    std::optional<Dictionary> parse() {
        if (!skipSpaceAndComments()) {
            return std::nullopt;
        }
        const bool braced = peek() == u'{';
        if (braced) {
            ++position_;
        }
        Dictionary result;
        for (;;) {
            if (!skipSpaceAndComments()) {
                return std::nullopt;
            }
            if (atEnd()) {
                if (braced) {
                    return std::nullopt;
                }
                return result;
            }
            if (braced && peek() == u'}') {
                ++position_;
                if (!skipSpaceAndComments() || !atEnd()) {
                    return std::nullopt;
                }
                return result;
            }
            if (!parseEntry(result)) {
                return std::nullopt;
            }
        }
    }

private:
    bool atEnd() const { return position_ >= text_.size(); }
    QChar peek() const { return atEnd() ? QChar() : text_[position_]; }

    // False for a comment that never ends.
    bool skipSpaceAndComments() {
        while (!atEnd()) {
            const QChar c = peek();
            if (c.isSpace()) {
                ++position_;
            } else if (c == u'/' && position_ + 1 < text_.size() && text_[position_ + 1] == u'*') {
                const qsizetype end = text_.indexOf(u"*/", position_ + 2);
                if (end < 0) {
                    return false;
                }
                position_ = end + 2;
            } else if (c == u'/' && position_ + 1 < text_.size() && text_[position_ + 1] == u'/') {
                while (!atEnd() && peek() != u'\n' && peek() != u'\r') {
                    ++position_;
                }
            } else {
                break;
            }
        }
        return true;
    }

    bool parseEntry(Dictionary& result) {
        std::optional<QString> key = parseString();
        if (!key || !skipSpaceAndComments()) {
            return false;
        }
        if (peek() == u';') {
            // A strings file may name a key alone; it stands for itself.
            ++position_;
            result[*key] = *key;
            return true;
        }
        if (peek() != u'=') {
            return false;
        }
        ++position_;
        if (!skipSpaceAndComments()) {
            return false;
        }
        std::optional<QString> value = parseString();
        if (!value || !skipSpaceAndComments() || peek() != u';') {
            return false;
        }
        ++position_;
        result[*key] = *value;
        return true;
    }

    static bool isUnquotedCharacter(QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
               u == u'_' || u == u'$' || u == u'+' || u == u'/' || u == u':' || u == u'.' ||
               u == u'-';
    }

    std::optional<QString> parseString() {
        const QChar first = peek();
        if (first == u'"' || first == u'\'') {
            return parseQuoted(first);
        }
        const qsizetype start = position_;
        while (!atEnd() && isUnquotedCharacter(peek())) {
            ++position_;
        }
        if (position_ == start) {
            return std::nullopt;
        }
        return text_.sliced(start, position_ - start).toString();
    }

    static int digitValue(QChar c, int base) {
        const char16_t u = c.unicode();
        int value = -1;
        if (u >= u'0' && u <= u'9') {
            value = u - u'0';
        } else if (u >= u'a' && u <= u'f') {
            value = u - u'a' + 10;
        } else if (u >= u'A' && u <= u'F') {
            value = u - u'A' + 10;
        }
        return value < base ? value : -1;
    }

    // Reads up to `maximum` digits of `base`; nothing when there is none.
    std::optional<char16_t> parseNumber(int base, int maximum) {
        int value = 0;
        int count = 0;
        while (count < maximum && !atEnd() && digitValue(peek(), base) >= 0) {
            value = value * base + digitValue(peek(), base);
            ++position_;
            ++count;
        }
        if (count == 0) {
            return std::nullopt;
        }
        return static_cast<char16_t>(value);
    }

    std::optional<QString> parseQuoted(QChar quote) {
        ++position_;
        QString result;
        for (;;) {
            if (atEnd()) {
                return std::nullopt;
            }
            const QChar c = text_[position_++];
            if (c == quote) {
                return result;
            }
            if (c != u'\\') {
                result.append(c);
                continue;
            }
            if (atEnd()) {
                return std::nullopt;
            }
            const QChar escaped = peek();
            switch (escaped.unicode()) {
            case u'a':
                result.append(QChar(7));
                break;
            case u'b':
                result.append(QChar(8));
                break;
            case u'f':
                result.append(QChar(12));
                break;
            case u'n':
                result.append(QChar(u'\n'));
                break;
            case u'r':
                result.append(QChar(u'\r'));
                break;
            case u't':
                result.append(QChar(u'\t'));
                break;
            case u'v':
                result.append(QChar(11));
                break;
            case u'U': {
                ++position_;
                const std::optional<char16_t> unit = parseNumber(16, 4);
                if (!unit) {
                    return std::nullopt;
                }
                result.append(QChar(*unit));
                continue;
            }
            default:
                if (digitValue(escaped, 8) >= 0) {
                    // Octal escapes name a byte of the old single-byte encoding; its ASCII
                    // half is all such files use.
                    result.append(QChar(*parseNumber(8, 3)));
                    continue;
                }
                result.append(escaped);
                break;
            }
            ++position_;
        }
    }

    QStringView text_;
    qsizetype position_ = 0;
};

std::optional<QString> decodeText(const QByteArray& bytes) {
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    qsizetype skip = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        skip = 3;
    } else if (bytes.startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
        skip = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
        skip = 2;
    }
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes).sliced(skip));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

std::optional<Dictionary> parse(const QByteArray& bytes, const QStringList& keys) {
    if (bytes.isEmpty() ||
        static_cast<quint64>(bytes.size()) > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    if (bytes.startsWith("bplist")) {
        return parseBinary(bytes, keys);
    }
    const std::optional<QString> text = decodeText(bytes);
    if (!text) {
        return std::nullopt;
    }
    if (text->trimmed().startsWith(u'<')) {
        // A text-form root in angle brackets would be data, never a dictionary, so this can
        // only be XML.
        return parseXml(*text, keys);
    }
    std::optional<Dictionary> all = TextParser(*text).parse();
    if (!all) {
        return std::nullopt;
    }
    Dictionary result;
    for (const QString& key : keys) {
        const auto found = all->find(key);
        if (found != all->end()) {
            result.insert(*found);
        }
    }
    return result;
}

} // namespace vellomira::StringsPropertyList
