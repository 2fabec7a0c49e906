#include "Features/ClipboardHistory/HistoryCoding.h"

#include "Features/ClipboardHistory/HistoryDecodingError.h"
#include "Features/ClipboardHistory/HistoryIndex.h"
#include "Features/ClipboardHistory/ItemClassifier.h"
#include "Features/ClipboardHistory/TextCharacters.h"
#include "Support/HexDigit.h"
#include "Support/Json.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vellomira {

namespace {

using json::Writer;
using rapidjson::Value;
using Error = HistoryDecodingError::Kind;

// ---- writing

void writeUuid(Writer& writer, const QUuid& uuid) {
    const QByteArray text = HistoryCoding::uuidText(uuid);
    writer.String(text.constData(), static_cast<rapidjson::SizeType>(text.size()));
}

void writeOptionalString(Writer& writer, const char* key, const std::optional<QString>& value) {
    if (value) {
        json::writeKey(writer, key);
        json::writeString(writer, *value);
    }
}

void writeColor(Writer& writer, const ColorValue& color) {
    writer.StartObject();
    json::writeKey(writer, "red");
    json::writeDouble(writer, color.red);
    json::writeKey(writer, "green");
    json::writeDouble(writer, color.green);
    json::writeKey(writer, "blue");
    json::writeDouble(writer, color.blue);
    json::writeKey(writer, "alpha");
    json::writeDouble(writer, color.alpha);
    writer.EndObject();
}

void writeIntegerMember(Writer& writer, const char* key, qint64 value) {
    json::writeKey(writer, key);
    writer.Int64(value);
}

void writeDetail(Writer& writer, const ItemDetail& detail) {
    writer.StartObject();
    switch (detail.kind()) {
    case ItemDetail::Kind::none:
        json::writeKey(writer, "none");
        writer.StartObject();
        break;
    case ItemDetail::Kind::lines:
        json::writeKey(writer, "lines");
        writer.StartObject();
        writeIntegerMember(writer, "_0", detail.count());
        break;
    case ItemDetail::Kind::pixels:
        json::writeKey(writer, "pixels");
        writer.StartObject();
        writeIntegerMember(writer, "width", detail.width());
        writeIntegerMember(writer, "height", detail.height());
        break;
    case ItemDetail::Kind::fileCount:
        json::writeKey(writer, "fileCount");
        writer.StartObject();
        writeIntegerMember(writer, "_0", detail.count());
        break;
    case ItemDetail::Kind::table:
        json::writeKey(writer, "table");
        writer.StartObject();
        writeIntegerMember(writer, "rows", detail.rows());
        writeIntegerMember(writer, "columns", detail.columns());
        break;
    case ItemDetail::Kind::events:
        json::writeKey(writer, "events");
        writer.StartObject();
        writeIntegerMember(writer, "_0", detail.count());
        break;
    case ItemDetail::Kind::color:
        json::writeKey(writer, "color");
        writer.StartObject();
        json::writeKey(writer, "_0");
        writeColor(writer, detail.colorValue());
        break;
    }
    writer.EndObject();
    writer.EndObject();
}

void writeItem(Writer& writer, const ClipboardItem& item) {
    writer.StartObject();
    json::writeKey(writer, "id");
    writeUuid(writer, item.id);
    json::writeKey(writer, "kind");
    writer.String(rawValue(item.kind));
    json::writeKey(writer, "detail");
    writeDetail(writer, item.detail);
    json::writeKey(writer, "isPrivate");
    writer.Bool(item.isPrivate);
    json::writeKey(writer, "text");
    json::writeString(writer, item.text);
    writeOptionalString(writer, "sourceBundleID", item.sourceBundleID);
    writeOptionalString(writer, "sourceName", item.sourceName);
    writeOptionalString(writer, "windowTitle", item.windowTitle);
    json::writeKey(writer, "firstCopiedAt");
    json::writeDouble(writer, item.firstCopiedAt.secondsSinceReferenceDate);
    json::writeKey(writer, "lastUsedAt");
    json::writeDouble(writer, item.lastUsedAt.secondsSinceReferenceDate);
    json::writeKey(writer, "fingerprint");
    json::writeString(writer, item.fingerprint);
    json::writeKey(writer, "pasteboardTypes");
    writer.StartArray();
    for (const QStringList& types : item.pasteboardTypes) {
        writer.StartArray();
        for (const QString& type : types) {
            json::writeString(writer, type);
        }
        writer.EndArray();
    }
    writer.EndArray();
    writeIntegerMember(writer, "byteCount", item.byteCount);
    json::writeKey(writer, "isFavorite");
    writer.Bool(item.isFavorite);
    writeOptionalString(writer, "linkTitle", item.linkTitle);
    writer.EndObject();
}

void writeList(Writer& writer, const ItemList& list) {
    writer.StartObject();
    json::writeKey(writer, "id");
    writeUuid(writer, list.id);
    json::writeKey(writer, "name");
    json::writeString(writer, list.name);
    json::writeKey(writer, "itemIDs");
    writer.StartArray();
    for (const QUuid& id : list.itemIDs) {
        writeUuid(writer, id);
    }
    writer.EndArray();
    writer.EndObject();
}

template <typename Write>
QByteArray encodeWith(Write&& write) {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    write(writer);
    return json::toByteArray(buffer);
}

// ---- reading

// Where the reader is, kept as a stack of keys and indexes and formatted only for an error.
class Path {
public:
    struct Segment {
        const char* key;
        qsizetype index;
    };

    void pushKey(const char* key) { segments_.push_back({key, -1}); }
    void pushIndex(qsizetype index) { segments_.push_back({nullptr, index}); }
    void pop() { segments_.pop_back(); }

    QString text() const {
        QString result;
        for (const Segment& segment : segments_) {
            if (segment.key) {
                if (!result.isEmpty()) {
                    result += u'.';
                }
                result += QLatin1StringView(segment.key);
            } else {
                result += u'[' + QString::number(segment.index) + u']';
            }
        }
        return result;
    }

    [[noreturn]] void fail(Error kind, const QString& description) const {
        throw HistoryDecodingError(kind, text(), description);
    }

private:
    std::vector<Segment> segments_;
};

class Reader {
public:
    Path path;

    // The few values that entries repeat (the applications copied from, the lists of
    // pasteboard types), kept once and shared by every entry that has them: a history of
    // thousands of entries would otherwise hold a copy of each per entry.
    QString shared(QString text) {
        const auto found = sharedStrings_.constFind(text);
        if (found != sharedStrings_.cend()) {
            return *found;
        }
        sharedStrings_.insert(text);
        return text;
    }

    QList<QStringList> shared(QList<QStringList> types) {
        const auto found = sharedTypes_.constFind(types);
        if (found != sharedTypes_.cend()) {
            return *found;
        }
        sharedTypes_.insert(types);
        return types;
    }

    std::optional<QString> shared(std::optional<QString> text) {
        return text ? std::optional<QString>(shared(std::move(*text))) : std::nullopt;
    }

    const Value& object(const Value& value) {
        if (!value.IsObject()) {
            path.fail(Error::typeMismatch, QStringLiteral("Expected an object."));
        }
        return value;
    }

    const Value& array(const Value& value) {
        if (!value.IsArray()) {
            path.fail(Error::typeMismatch, QStringLiteral("Expected an array."));
        }
        return value;
    }

    // The value under a required key, with the key pushed on the path; pop it after use.
    const Value& member(const Value& object, const char* key) {
        const auto found = object.FindMember(key);
        if (found == object.MemberEnd()) {
            path.fail(Error::keyNotFound,
                      QStringLiteral("No value for the key \"%1\".").arg(QLatin1StringView(key)));
        }
        path.pushKey(key);
        return found->value;
    }

    template <typename Read>
    auto read(const Value& object, const char* key, Read&& read) {
        const Value& value = member(object, key);
        auto result = read(value);
        path.pop();
        return result;
    }

    std::optional<QString> optionalString(const Value& object, const char* key) {
        const auto found = object.FindMember(key);
        if (found == object.MemberEnd() || found->value.IsNull()) {
            return std::nullopt;
        }
        path.pushKey(key);
        QString result = string(found->value);
        path.pop();
        return result;
    }

    QString string(const Value& value) {
        if (!value.IsString()) {
            path.fail(Error::typeMismatch, QStringLiteral("Expected a string."));
        }
        return json::toQString(value);
    }

    qint64 integer(const Value& value) {
        if (!value.IsInt64()) {
            path.fail(Error::typeMismatch, QStringLiteral("Expected an integer."));
        }
        return value.GetInt64();
    }

    double number(const Value& value) {
        if (!value.IsNumber()) {
            path.fail(Error::typeMismatch, QStringLiteral("Expected a number."));
        }
        return value.GetDouble();
    }

    bool boolean(const Value& value) {
        if (!value.IsBool()) {
            path.fail(Error::typeMismatch, QStringLiteral("Expected a Boolean."));
        }
        return value.GetBool();
    }

    QUuid uuid(const Value& value) {
        if (!value.IsString()) {
            path.fail(Error::typeMismatch, QStringLiteral("Expected a UUID string."));
        }
        const auto uuid =
            HistoryCoding::parseUuid(std::string_view(value.GetString(), value.GetStringLength()));
        if (!uuid) {
            path.fail(Error::dataCorrupted, QStringLiteral("Attempted to decode UUID from "
                                                           "invalid UUID string."));
        }
        return *uuid;
    }

    ItemKind kind(const Value& value) {
        if (!value.IsString()) {
            path.fail(Error::typeMismatch, QStringLiteral("Expected a string."));
        }
        const auto kind =
            itemKindFromRawValue(std::string_view(value.GetString(), value.GetStringLength()));
        if (!kind) {
            path.fail(Error::dataCorrupted,
                      QStringLiteral("Cannot initialize ItemKind from invalid String value %1")
                          .arg(json::toQString(value)));
        }
        return *kind;
    }

    ColorValue color(const Value& value) {
        object(value);
        const auto component = [&](const char* key) {
            return read(value, key, [&](const Value& v) { return number(v); });
        };
        ColorValue color;
        color.red = component("red");
        color.green = component("green");
        color.blue = component("blue");
        color.alpha = component("alpha");
        return color;
    }

    PixelSize pixelSize(const Value& value) {
        object(value);
        const auto field = [&](const char* key) {
            return read(value, key, [&](const Value& v) { return integer(v); });
        };
        const qint64 width = field("width");
        const qint64 height = field("height");
        return PixelSize{width, height};
    }

    ItemDetail detail(const Value& value) {
        object(value);
        static constexpr std::array<const char*, 7> caseNames{
            "none", "lines", "pixels", "fileCount", "table", "events", "color"};
        const Value* payload = nullptr;
        std::size_t found = 0;
        int caseIndex = -1;
        for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) {
            const std::string_view key(it->name.GetString(), it->name.GetStringLength());
            for (std::size_t i = 0; i < caseNames.size(); ++i) {
                if (key == caseNames[i]) {
                    ++found;
                    caseIndex = static_cast<int>(i);
                    payload = &it->value;
                }
            }
        }
        if (found != 1) {
            path.fail(Error::typeMismatch,
                      QStringLiteral("Invalid number of keys found, expected one."));
        }
        path.pushKey(caseNames[static_cast<std::size_t>(caseIndex)]);
        object(*payload);
        const auto field = [&](const char* key) {
            return read(*payload, key, [&](const Value& v) { return integer(v); });
        };
        ItemDetail result;
        switch (static_cast<ItemDetail::Kind>(caseIndex)) {
        case ItemDetail::Kind::none:
            break;
        case ItemDetail::Kind::lines:
            result = ItemDetail::lines(field("_0"));
            break;
        case ItemDetail::Kind::pixels: {
            const qint64 width = field("width");
            result = ItemDetail::pixels(width, field("height"));
            break;
        }
        case ItemDetail::Kind::fileCount:
            result = ItemDetail::fileCount(field("_0"));
            break;
        case ItemDetail::Kind::table: {
            const qint64 rows = field("rows");
            result = ItemDetail::table(rows, field("columns"));
            break;
        }
        case ItemDetail::Kind::events:
            result = ItemDetail::events(field("_0"));
            break;
        case ItemDetail::Kind::color:
            result =
                ItemDetail::color(read(*payload, "_0", [&](const Value& v) { return color(v); }));
            break;
        }
        path.pop();
        return result;
    }

    QList<QStringList> pasteboardTypes(const Value& value) {
        array(value);
        QList<QStringList> result;
        result.reserve(value.Size());
        for (rapidjson::SizeType i = 0; i < value.Size(); ++i) {
            path.pushIndex(i);
            const Value& inner = array(value[i]);
            QStringList types;
            types.reserve(inner.Size());
            for (rapidjson::SizeType j = 0; j < inner.Size(); ++j) {
                path.pushIndex(j);
                types.append(shared(string(inner[j])));
                path.pop();
            }
            result.append(std::move(types));
            path.pop();
        }
        return shared(std::move(result));
    }

    // The members of an entry in one pass: documents this program wrote list them in the
    // order of `itemKeys`, so each name is found at the first try, and any other order still
    // reads. The first of repeated keys counts, as a look-up by name would find it.
    static constexpr std::array<std::string_view, 15> itemKeys{
        "id",         "kind",        "detail",
        "isPrivate",  "text",        "sourceBundleID",
        "sourceName", "windowTitle", "firstCopiedAt",
        "lastUsedAt", "fingerprint", "pasteboardTypes",
        "byteCount",  "isFavorite",  "linkTitle"};

    std::array<const Value*, 15> itemMembers(const Value& object) {
        std::array<const Value*, 15> found{};
        std::size_t expected = 0;
        for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member) {
            const std::string_view name(member->name.GetString(), member->name.GetStringLength());
            for (std::size_t tried = 0; tried < itemKeys.size(); ++tried) {
                const std::size_t index = (expected + tried) % itemKeys.size();
                if (itemKeys[index] == name) {
                    if (!found[index]) {
                        found[index] = &member->value;
                    }
                    expected = index + 1;
                    break;
                }
            }
        }
        return found;
    }

    template <typename ReadValue>
    auto required(const std::array<const Value*, 15>& members, std::size_t index,
                  ReadValue&& readValue) {
        const char* key = itemKeys[index].data();
        if (!members[index]) {
            path.fail(Error::keyNotFound,
                      QStringLiteral("No value for the key \"%1\".").arg(QLatin1StringView(key)));
        }
        path.pushKey(key);
        auto result = readValue(*members[index]);
        path.pop();
        return result;
    }

    std::optional<QString> optional(const std::array<const Value*, 15>& members,
                                    std::size_t index) {
        if (!members[index] || members[index]->IsNull()) {
            return std::nullopt;
        }
        path.pushKey(itemKeys[index].data());
        QString result = string(*members[index]);
        path.pop();
        return result;
    }

    ClipboardItem item(const Value& value) {
        object(value);
        const auto m = itemMembers(value);
        ClipboardItem item;
        item.id = required(m, 0, [&](const Value& v) { return uuid(v); });
        item.kind = required(m, 1, [&](const Value& v) { return kind(v); });
        item.detail = required(m, 2, [&](const Value& v) { return detail(v); });
        item.isPrivate = required(m, 3, [&](const Value& v) { return boolean(v); });
        item.text = required(m, 4, [&](const Value& v) { return string(v); });
        // Entries of files kept before their text was cut like any other held every path, and
        // the index is written whole at every change.
        if ((item.kind == ItemKind::file || item.kind == ItemKind::files ||
             item.kind == ItemKind::folder) &&
            item.text.size() > ItemClassifier::maximumTextLength) {
            item.text = TextCharacters::prefix(item.text, ItemClassifier::maximumTextLength);
        }
        item.sourceBundleID = shared(optional(m, 5));
        item.sourceName = shared(optional(m, 6));
        item.windowTitle = optional(m, 7);
        item.firstCopiedAt = Date{required(m, 8, [&](const Value& v) { return number(v); })};
        item.lastUsedAt = Date{required(m, 9, [&](const Value& v) { return number(v); })};
        item.fingerprint = required(m, 10, [&](const Value& v) { return string(v); });
        item.pasteboardTypes = required(m, 11, [&](const Value& v) { return pasteboardTypes(v); });
        item.byteCount = required(m, 12, [&](const Value& v) { return integer(v); });
        item.isFavorite = required(m, 13, [&](const Value& v) { return boolean(v); });
        item.linkTitle = optional(m, 14);
        return item;
    }

    ItemList list(const Value& value) {
        object(value);
        ItemList list;
        list.id = read(value, "id", [&](const Value& v) { return uuid(v); });
        list.name = read(value, "name", [&](const Value& v) { return string(v); });
        list.itemIDs = read(value, "itemIDs", [&](const Value& v) {
            array(v);
            QList<QUuid> ids;
            ids.reserve(v.Size());
            for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
                path.pushIndex(i);
                ids.append(uuid(v[i]));
                path.pop();
            }
            return ids;
        });
        return list;
    }

    template <typename Element, typename ReadOne>
    QList<Element> elements(const Value& value, ReadOne&& readOne) {
        array(value);
        QList<Element> result;
        result.reserve(value.Size());
        for (rapidjson::SizeType i = 0; i < value.Size(); ++i) {
            path.pushIndex(i);
            result.append(readOne(value[i]));
            path.pop();
        }
        return result;
    }

    HistoryIndex index(const Value& value) {
        object(value);
        HistoryIndex index;
        index.version = read(value, "version", [&](const Value& v) { return integer(v); });
        index.items = read(value, "items", [&](const Value& v) {
            return elements<ClipboardItem>(v, [&](const Value& e) { return item(e); });
        });
        index.lists = read(value, "lists", [&](const Value& v) {
            return elements<ItemList>(v, [&](const Value& e) { return list(e); });
        });
        return index;
    }

private:
    QSet<QString> sharedStrings_;
    QSet<QList<QStringList>> sharedTypes_;
};

// Parsed in place: strings then stay where they are instead of being copied once more into the
// document. `buffer` is changed; a caller that keeps its text passes a copy.
template <typename Read>
auto decodeWith(QByteArray buffer, Read&& read) {
    rapidjson::Document document;
    const bool parsed = json::parseInPlace(document, buffer);
    if (!parsed) {
        throw HistoryDecodingError(Error::notJSON, QString(),
                                   QStringLiteral("The data is not valid JSON."));
    }
    Reader reader;
    return read(reader, static_cast<const Value&>(document));
}

constexpr char hexDigits[] = "0123456789ABCDEF";

} // namespace

namespace HistoryCoding {

QByteArray uuidText(const QUuid& uuid) {
    const QByteArray bytes = uuid.toRfc4122();
    QByteArray text(36, Qt::Uninitialized);
    int out = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text[out++] = '-';
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text[out++] = hexDigits[byte >> 4];
        text[out++] = hexDigits[byte & 0xF];
    }
    return text;
}

std::optional<QUuid> parseUuid(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    char bytes[16];
    int byteIndex = 0;
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        const int high = hexDigitValue(text[i]);
        const int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes[byteIndex++] = static_cast<char>(high << 4 | low);
        i += 2;
    }
    return QUuid::fromRfc4122(QByteArrayView(bytes, 16));
}

QByteArray encode(const ColorValue& color) {
    return encodeWith([&](Writer& writer) { writeColor(writer, color); });
}

QByteArray encode(const PixelSize& size) {
    return encodeWith([&](Writer& writer) {
        writer.StartObject();
        writeIntegerMember(writer, "width", size.width);
        writeIntegerMember(writer, "height", size.height);
        writer.EndObject();
    });
}

QByteArray encode(const ItemDetail& detail) {
    return encodeWith([&](Writer& writer) { writeDetail(writer, detail); });
}

QByteArray encode(const ClipboardItem& item) {
    return encodeWith([&](Writer& writer) { writeItem(writer, item); });
}

QByteArray encode(const ItemList& list) {
    return encodeWith([&](Writer& writer) { writeList(writer, list); });
}

ColorValue decodeColorValue(const QByteArray& json) {
    return decodeWith(json, [](Reader& reader, const Value& value) { return reader.color(value); });
}

PixelSize decodePixelSize(const QByteArray& json) {
    return decodeWith(json,
                      [](Reader& reader, const Value& value) { return reader.pixelSize(value); });
}

ItemDetail decodeItemDetail(const QByteArray& json) {
    return decodeWith(json,
                      [](Reader& reader, const Value& value) { return reader.detail(value); });
}

ClipboardItem decodeClipboardItem(const QByteArray& json) {
    return decodeWith(json, [](Reader& reader, const Value& value) { return reader.item(value); });
}

ItemList decodeItemList(const QByteArray& json) {
    return decodeWith(json, [](Reader& reader, const Value& value) { return reader.list(value); });
}

} // namespace HistoryCoding

QByteArray HistoryIndex::encoded() const {
    return encodeWith([&](Writer& writer) {
        writer.StartObject();
        writeIntegerMember(writer, "version", version);
        json::writeKey(writer, "items");
        writer.StartArray();
        for (const ClipboardItem& item : items) {
            writeItem(writer, item);
        }
        writer.EndArray();
        json::writeKey(writer, "lists");
        writer.StartArray();
        for (const ItemList& list : lists) {
            writeList(writer, list);
        }
        writer.EndArray();
        writer.EndObject();
    });
}

// Reads the index member by member and its entries one at a time, each parsed on its own into
// a document that is then reused: a history of ten thousand entries is read without ever
// holding the parsed form of all of them (several megabytes of fresh memory, which the start
// of the program pays for page by page). Succeeds only for a document laid out as the program
// writes it and free of faults; for anything else it gives up, and the whole document is read
// as before, which then reports the fault as it always has.
std::optional<HistoryIndex> HistoryCoding::decodeIndexStreaming(const QByteArray& bytes) {
    json::ValueStream stream(bytes);
    Reader reader;
    rapidjson::MemoryPoolAllocator<> allocator;
    rapidjson::Document value(&allocator);
    std::optional<qint64> version;
    std::optional<QList<ClipboardItem>> items;
    std::optional<QList<ItemList>> lists;
    // The value starts here; the object around it is one level deep.
    const auto next = [&](int enclosing) {
        allocator.Clear();
        return stream.parseValue(value, enclosing);
    };
    const auto key = [&]() -> std::optional<QByteArray> {
        if (!next(1) || !value.IsString() || !stream.take(':')) {
            return std::nullopt;
        }
        return QByteArray(value.GetString(), value.GetStringLength());
    };
    try {
        if (!stream.take('{')) {
            return std::nullopt;
        }
        bool first = true;
        while (!stream.take('}')) {
            if (!first && !stream.take(',')) {
                return std::nullopt;
            }
            first = false;
            const std::optional<QByteArray> name = key();
            if (!name) {
                return std::nullopt;
            }
            // A key given twice is read the way the whole document reads it.
            if (*name == "version") {
                if (version || !next(1)) {
                    return std::nullopt;
                }
                reader.path.pushKey("version");
                version = reader.integer(value);
                reader.path.pop();
            } else if (*name == "items") {
                if (items || !stream.take('[')) {
                    return std::nullopt;
                }
                items.emplace();
                reader.path.pushKey("items");
                for (rapidjson::SizeType i = 0; !stream.take(']'); ++i) {
                    if ((i > 0 && !stream.take(',')) || !next(2)) {
                        return std::nullopt;
                    }
                    reader.path.pushIndex(i);
                    items->append(reader.item(value));
                    reader.path.pop();
                }
                reader.path.pop();
            } else if (*name == "lists") {
                if (lists || !next(1)) {
                    return std::nullopt;
                }
                reader.path.pushKey("lists");
                lists = reader.elements<ItemList>(
                    value, [&](const Value& element) { return reader.list(element); });
                reader.path.pop();
            } else if (!next(1)) {
                return std::nullopt;
            }
        }
    } catch (const HistoryDecodingError&) {
        return std::nullopt;
    }
    if (!stream.atEnd() || !version || !items || !lists) {
        return std::nullopt;
    }
    return HistoryIndex{*version, std::move(*items), std::move(*lists)};
}

HistoryIndex HistoryIndex::decoded(QByteArray json) {
    json.reserve(json.size() + json::ValueStream::spareCapacity);
    if (std::optional<HistoryIndex> streamed = HistoryCoding::decodeIndexStreaming(json)) {
        return std::move(*streamed);
    }
    return decodeWith(std::move(json),
                      [](Reader& reader, const Value& value) { return reader.index(value); });
}

} // namespace vellomira
