#include "Features/FinderCut/StringsPropertyList.h"

#include <QStringDecoder>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <plist/plist.h>
#include <vector>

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

// libplist reads nested containers recursively, a stack frame per level, and checks each
// binary one against all of its ancestors: a deep chain of them overflows the stack or takes
// time quadratic in its depth, and a container referred to many times is read again each
// time. A strings resource is one dictionary of strings; anything else is refused before
// libplist reads it, so that it only ever reads one level of a bounded size.

// Deepest element nesting of an XML resource: plist, dict and string need three.
constexpr int maximumXmlDepth = 8;
// Most bytes of strings a binary resource may expand to: its strings, each counted as often
// as the dictionary refers to it. A Finder resource holds a few hundred kilobytes.
constexpr quint64 maximumBinaryStringBytes = 32 * 1024 * 1024;

// An unsigned big-endian integer of `size` bytes (1 to 8) at `offset`, when it lies inside
// `bytes`.
std::optional<quint64> bigEndian(QByteArrayView bytes, quint64 offset, quint64 size) {
    if (size < 1 || size > 8 || offset > static_cast<quint64>(bytes.size()) ||
        size > static_cast<quint64>(bytes.size()) - offset) {
        return std::nullopt;
    }
    quint64 value = 0;
    for (quint64 i = 0; i < size; ++i) {
        value = (value << 8) | static_cast<quint8>(bytes[static_cast<qsizetype>(offset + i)]);
    }
    return value;
}

// The binary form's objects, as far as telling a dictionary of strings apart needs: the
// trailer's tables, each object's kind, and the length a string or dictionary declares.
class BinaryObjects {
public:
    explicit BinaryObjects(QByteArrayView bytes) : bytes_(bytes) {}

    // False when the trailer does not describe tables inside the bytes.
    bool readTrailer() {
        constexpr quint64 headerSize = 8;
        constexpr quint64 trailerSize = 32;
        const auto size = static_cast<quint64>(bytes_.size());
        if (size < headerSize + trailerSize) {
            return false;
        }
        end_ = size - trailerSize;
        offsetSize_ = static_cast<quint8>(bytes_[static_cast<qsizetype>(end_ + 6)]);
        referenceSize_ = static_cast<quint8>(bytes_[static_cast<qsizetype>(end_ + 7)]);
        count_ = *bigEndian(bytes_, end_ + 8, 8);
        top_ = *bigEndian(bytes_, end_ + 16, 8);
        tableOffset_ = *bigEndian(bytes_, end_ + 24, 8);
        return offsetSize_ >= 1 && offsetSize_ <= 8 && referenceSize_ >= 1 && referenceSize_ <= 8 &&
               tableOffset_ <= end_ && top_ < count_ &&
               count_ <= (end_ - tableOffset_) / offsetSize_;
    }

    quint64 top() const { return top_; }
    quint64 referenceSize() const { return referenceSize_; }
    quint64 end() const { return end_; }

    // Where object `index` starts; nothing when that lies outside the objects.
    std::optional<quint64> offset(quint64 index) const {
        if (index >= count_) {
            return std::nullopt;
        }
        const std::optional<quint64> at =
            bigEndian(bytes_, tableOffset_ + index * offsetSize_, offsetSize_);
        if (!at || *at >= end_) {
            return std::nullopt;
        }
        return at;
    }

    // The kind (the marker's high four bits) and the declared length of the object at
    // `offset`, and where its content starts.
    struct Header {
        quint8 kind = 0;
        quint64 length = 0;
        quint64 content = 0;
    };
    std::optional<Header> header(quint64 at) const {
        const auto marker = static_cast<quint8>(bytes_[static_cast<qsizetype>(at)]);
        Header header{static_cast<quint8>(marker >> 4), static_cast<quint64>(marker & 0x0F),
                      at + 1};
        if (header.length == 0x0F) {
            // The length follows as an integer object of 1, 2, 4 or 8 bytes.
            const std::optional<quint64> lengthMarker = bigEndian(bytes_, at + 1, 1);
            if (!lengthMarker || (*lengthMarker >> 4) != 0x1 || (*lengthMarker & 0x0F) > 3) {
                return std::nullopt;
            }
            const quint64 lengthSize = quint64(1) << (*lengthMarker & 0x0F);
            const std::optional<quint64> length = bigEndian(bytes_, at + 2, lengthSize);
            if (!length) {
                return std::nullopt;
            }
            header.length = *length;
            header.content = at + 2 + lengthSize;
        }
        return header;
    }

    std::optional<quint64> reference(quint64 at) const {
        return bigEndian(bytes_, at, referenceSize_);
    }

private:
    QByteArrayView bytes_;
    quint64 end_ = 0;
    quint64 offsetSize_ = 0;
    quint64 referenceSize_ = 0;
    quint64 count_ = 0;
    quint64 top_ = 0;
    quint64 tableOffset_ = 0;
};

bool isBinaryDictionaryOfStrings(QByteArrayView bytes) {
    constexpr quint8 dictionaryKind = 0xD;
    constexpr quint8 asciiStringKind = 0x5;
    constexpr quint8 utf16StringKind = 0x6;
    constexpr quint8 utf8StringKind = 0x7;
    BinaryObjects objects(bytes);
    if (!objects.readTrailer()) {
        return false;
    }
    const std::optional<quint64> rootOffset = objects.offset(objects.top());
    const std::optional<BinaryObjects::Header> root =
        rootOffset ? objects.header(*rootOffset) : std::nullopt;
    if (!root || root->kind != dictionaryKind || root->content > objects.end()) {
        return false;
    }
    // Keys, then values: two references per entry, all inside the objects.
    const quint64 references = (objects.end() - root->content) / objects.referenceSize();
    if (root->length > references / 2) {
        return false;
    }
    quint64 stringBytes = 0;
    for (quint64 i = 0; i < 2 * root->length; ++i) {
        const std::optional<quint64> index =
            objects.reference(root->content + i * objects.referenceSize());
        const std::optional<quint64> at = index ? objects.offset(*index) : std::nullopt;
        const std::optional<BinaryObjects::Header> string = at ? objects.header(*at) : std::nullopt;
        if (!string || (string->kind != asciiStringKind && string->kind != utf16StringKind &&
                        string->kind != utf8StringKind)) {
            return false;
        }
        if (string->length > maximumBinaryStringBytes) {
            return false;
        }
        const quint64 length =
            string->kind == utf16StringKind ? 2 * string->length : string->length;
        if (length > maximumBinaryStringBytes - stringBytes) {
            return false;
        }
        stringBytes += length;
    }
    return true;
}

// Whether every element of the XML text lies within `maximumXmlDepth` elements and closes
// the element it names. Comments, character data, declarations and processing instructions
// open nothing.
bool xmlNestsWithinLimit(QStringView text) {
    std::vector<QStringView> open;
    qsizetype i = 0;
    const auto skipPast = [&](QStringView end) {
        const qsizetype at = text.indexOf(end, i);
        i = at < 0 ? text.size() : at + end.size();
    };
    while ((i = text.indexOf(u'<', i)) >= 0) {
        const QStringView rest = text.sliced(i);
        if (rest.startsWith(u"<!--")) {
            i += 4;
            skipPast(u"-->");
        } else if (rest.startsWith(u"<![CDATA[")) {
            skipPast(u"]]>");
        } else if (rest.startsWith(u"<?")) {
            skipPast(u"?>");
        } else if (rest.startsWith(u"<!")) {
            skipPast(u">");
        } else {
            const bool closing = rest.startsWith(u"</");
            const qsizetype nameStart = i + (closing ? 2 : 1);
            qsizetype nameEnd = nameStart;
            while (nameEnd < text.size() && !text[nameEnd].isSpace() && text[nameEnd] != u'>' &&
                   text[nameEnd] != u'/') {
                ++nameEnd;
            }
            const qsizetype close = text.indexOf(u'>', nameEnd);
            if (close < 0) {
                return true;
            }
            const QStringView name = text.sliced(nameStart, nameEnd - nameStart);
            if (closing) {
                if (open.empty() || open.back() != name) {
                    return false;
                }
                open.pop_back();
            } else if (text[close - 1] != u'/') {
                if (static_cast<int>(open.size()) == maximumXmlDepth) {
                    return false;
                }
                open.push_back(name);
            }
            i = close + 1;
        }
    }
    return true;
}

std::optional<Dictionary> parseBinary(const QByteArray& bytes, const QStringList& keys) {
    if (!isBinaryDictionaryOfStrings(bytes)) {
        return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_bin(bytes.constData(), static_cast<std::uint32_t>(bytes.size()), &root);
    const PlistPointer owner(root);
    return dictionaryOfStrings(root, keys);
}

std::optional<Dictionary> parseXml(const QString& text, const QStringList& keys) {
    // XML allows no NUL character; one would reach libplist's getters as an embedded NUL.
    if (text.contains(QChar(0)) || !xmlNestsWithinLimit(text)) {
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
