#include "Support/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vellomira::json {

namespace {

// Builds the document from the parser's events, reading each number from its own text, and
// stops the parse once the nesting passes `maximumDepth`.
class ExactNumbers {
public:
    // `enclosing` levels of nesting around the value count towards the limit.
    explicit ExactNumbers(rapidjson::Document& document, int enclosing = 0)
        : document_(document), depth_(enclosing) {}

    bool RawNumber(const char* text, rapidjson::SizeType length, bool /*copy*/) {
        const char* end = text + length;
        const bool whole =
            std::find_if(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end;
        if (whole) {
            std::int64_t integer = 0;
            if (const auto result = std::from_chars(text, end, integer);
                result.ec == std::errc() && result.ptr == end) {
                return document_.Int64(integer);
            }
            std::uint64_t large = 0;
            if (const auto result = std::from_chars(text, end, large);
                result.ec == std::errc() && result.ptr == end) {
                return document_.Uint64(large);
            }
        }
        double value = 0;
        const auto result = std::from_chars(text, end, value);
        return result.ec == std::errc() && result.ptr == end && document_.Double(value);
    }

    bool Null() { return document_.Null(); }
    bool Bool(bool value) { return document_.Bool(value); }
    bool Int(int value) { return document_.Int(value); }
    bool Uint(unsigned value) { return document_.Uint(value); }
    bool Int64(std::int64_t value) { return document_.Int64(value); }
    bool Uint64(std::uint64_t value) { return document_.Uint64(value); }
    bool Double(double value) { return document_.Double(value); }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return document_.String(text, length, copy);
    }
    bool StartObject() { return enter() && document_.StartObject(); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) {
        return document_.Key(text, length, copy);
    }
    bool EndObject(rapidjson::SizeType count) {
        --depth_;
        return document_.EndObject(count);
    }
    bool StartArray() { return enter() && document_.StartArray(); }
    bool EndArray(rapidjson::SizeType count) {
        --depth_;
        return document_.EndArray(count);
    }

private:
    bool enter() { return ++depth_ <= maximumDepth; }

    rapidjson::Document& document_;
    int depth_ = 0;
};

template <unsigned extraFlags, typename Stream>
bool populate(rapidjson::Document& document, Stream& stream, int enclosing = 0) {
    bool parsed = false;
    auto generate = [&](rapidjson::Document& target) {
        ExactNumbers handler(target, enclosing);
        rapidjson::Reader parser;
        parsed = !parser
                      .Parse<parseFlags | rapidjson::kParseNumbersAsStringsFlag | extraFlags>(
                          stream, handler)
                      .IsError();
        return parsed;
    };
    document.Populate(generate);
    return parsed;
}

} // namespace

bool parse(rapidjson::Document& document, const QByteArray& bytes) {
    rapidjson::MemoryStream memory(bytes.constData(), static_cast<size_t>(bytes.size()));
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
    return populate<0>(document, stream);
}

bool parseInPlace(rapidjson::Document& document, QByteArray& buffer) {
    if (buffer.contains('\0')) {
        return false;
    }
    // The parser skips white space sixteen aligned bytes at a time and may read up to fifteen
    // bytes past the end of the text; spare capacity keeps those reads inside the buffer.
    buffer.reserve(buffer.size() + ValueStream::spareCapacity);
    rapidjson::InsituStringStream stream(buffer.data());
    return populate<rapidjson::kParseInsituFlag>(document, stream);
}

struct ValueStream::Streams {
    // `text` has spare capacity behind it for the parser's reads past the end (below).
    explicit Streams(const char* text) : stream(text) {}
    rapidjson::StringStream stream;
    // One parser for every value: it keeps its working stack between them.
    rapidjson::Reader parser;
};

ValueStream::ValueStream(const QByteArray& bytes) : valid_(!bytes.contains('\0')) {
    // The parser skips white space sixteen aligned bytes at a time and may read up to fifteen
    // bytes past the end of the text: without that much spare capacity, it reads a copy.
    const char* text = bytes.constData();
    if (bytes.capacity() - bytes.size() < spareCapacity) {
        copy_ = bytes;
        copy_.reserve(bytes.size() + spareCapacity);
        text = copy_.constData();
    }
    streams_ = std::make_unique<Streams>(text);
}

ValueStream::~ValueStream() = default;

char ValueStream::peek() {
    skipWhiteSpace();
    return valid_ ? streams_->stream.Peek() : '\0';
}

bool ValueStream::take(char expected) {
    if (peek() != expected || expected == '\0') {
        return false;
    }
    streams_->stream.Take();
    return true;
}

bool ValueStream::atEnd() {
    return valid_ && peek() == '\0';
}

bool ValueStream::parseValue(rapidjson::Document& document, int enclosing) {
    if (!valid_) {
        return false;
    }
    bool parsed = false;
    auto generate = [&](rapidjson::Document& target) {
        ExactNumbers handler(target, enclosing);
        parsed = !streams_->parser
                      .Parse<parseFlags | rapidjson::kParseNumbersAsStringsFlag |
                             rapidjson::kParseStopWhenDoneFlag>(streams_->stream, handler)
                      .IsError();
        return parsed;
    };
    document.Populate(generate);
    valid_ = parsed;
    return parsed;
}

void ValueStream::skipWhiteSpace() {
    // JSON's white space, no more: anything else is the start of the next token.
    for (char c = streams_->stream.Peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r';
         c = streams_->stream.Peek()) {
        streams_->stream.Take();
    }
}

QByteArray formatDouble(double value) {
    if (!std::isfinite(value)) {
        throw std::domain_error("JSON cannot hold a non-finite number");
    }
    if (value == 0) {
        // "-0" would read back as the integer 0; "-0.0" keeps the sign.
        return std::signbit(value) ? QByteArray("-0.0") : QByteArray("0");
    }
    // The shortest digits that read back as `value`, as d.ddde±x.
    char scientific[32];
    const auto written = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                                       std::chars_format::scientific);
    const char* end = written.ptr;
    const char* exponentMark = std::find(static_cast<const char*>(scientific), end, 'e');
    QByteArray digits;
    for (const char* c = scientific; c != exponentMark; ++c) {
        if (*c != '.') {
            digits.append(*c);
        }
    }
    const int exponent =
        std::atoi(QByteArray(exponentMark + 1, end - exponentMark - 1).constData());
    const int k = static_cast<int>(digits.size());
    // With value = 0.d1d2...dk × 10^n.
    const int n = exponent + 1;

    QByteArray text = value < 0 ? QByteArray("-") : QByteArray();
    if (k <= n && n <= 21) {
        text += digits + QByteArray(n - k, '0');
    } else if (0 < n && n <= 21) {
        text += digits.left(n) + '.' + digits.mid(n);
    } else if (-6 < n && n <= 0) {
        text += "0." + QByteArray(-n, '0') + digits;
    } else {
        text += digits.left(1);
        if (k > 1) {
            text += '.' + digits.mid(1);
        }
        text += 'e';
        text += n - 1 >= 0 ? '+' : '-';
        text += QByteArray::number(std::abs(n - 1));
    }
    return text;
}

void writeDouble(Writer& writer, double value) {
    const QByteArray text = formatDouble(value);
    writer.RawValue(text.constData(), static_cast<size_t>(text.size()), rapidjson::kNumberType);
}

void writeString(Writer& writer, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    writer.String(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()));
}

void writeKey(Writer& writer, const char* key) {
    writer.Key(key, static_cast<rapidjson::SizeType>(std::strlen(key)));
}

QString toQString(const rapidjson::Value& value) {
    return QString::fromUtf8(value.GetString(), static_cast<qsizetype>(value.GetStringLength()));
}

QByteArray toByteArray(const rapidjson::StringBuffer& buffer) {
    return QByteArray(buffer.GetString(), static_cast<qsizetype>(buffer.GetSize()));
}

} // namespace vellomira::json
