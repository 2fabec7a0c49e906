#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

// The one JSON library of the program is RapidJSON: it keeps integers and doubles apart when
// reading and writes compact output in the order we call it. These helpers hold the few rules
// every saved form shares.
namespace vellomira::json {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Every saved form is read with these flags: UTF-8 validated, and nothing but white space after
// the value. Numbers are read by `parse` itself (below), not by the parser.
inline constexpr unsigned parseFlags = rapidjson::kParseValidateEncodingFlag;

// The deepest nesting of arrays and objects a document may have. No saved form goes deeper
// than a handful of levels; the parser recurses once per level, so a file of nothing but
// brackets would otherwise overflow the stack on every start that reads it.
inline constexpr int maximumDepth = 32;

// Parses `bytes` into `document`; false when the text is not one well-formed JSON value, or
// nests deeper than `maximumDepth`.
// Numbers are read from their own text with the standard library, which rounds every spelling
// correctly (RapidJSON's own exact reading gets some spellings of zero wrong, "0e72" among
// them). A number without fraction or exponent that fits 64 bits stays an integer, so 40.0 and
// 4e1 never pass where an integer is required. A number too large for a double is an error.
bool parse(rapidjson::Document& document, const QByteArray& bytes);

// The same, parsing in place inside `buffer`: strings are not copied again, so large documents
// read faster. The document points into `buffer`, which must outlive it and not change.
// A text that holds a zero byte is refused (in-place parsing would stop there).
bool parseInPlace(rapidjson::Document& document, QByteArray& buffer);

// Reads a document a value at a time, for documents too large to hold parsed whole: the caller
// steps over the structure around the values with `take`, and parses each value it wants into
// a document of its own with the rules of `parse`. `bytes` must outlive the stream and not
// change; with `spareCapacity` bytes reserved behind its text it is read where it is, otherwise
// from a copy. Once a parse fails, or when the text holds a zero byte, the stream reads as
// ended and every parse fails.
class ValueStream {
public:
    static constexpr qsizetype spareCapacity = 32;

    explicit ValueStream(const QByteArray& bytes);
    ~ValueStream();
    ValueStream(const ValueStream&) = delete;
    ValueStream& operator=(const ValueStream&) = delete;

    // The next character after white space, or '\0' at the end.
    char peek();
    // Steps over `expected` (after white space); false, stepping over nothing, when another
    // character comes.
    bool take(char expected);
    // True when nothing but white space is left.
    bool atEnd();
    // Parses the value that starts here (after white space) and stops right after it.
    // `enclosing` levels of nesting around it count towards `maximumDepth`.
    bool parseValue(rapidjson::Document& document, int enclosing);

private:
    void skipWhiteSpace();

    struct Streams;
    QByteArray copy_;
    std::unique_ptr<Streams> streams_;
    bool valid_ = true;
};

// Writes a finite double in its shortest form that reads back as the same double, laid out as
// JavaScript prints numbers: plain digits from 1e-6 up to 1e21 ("787000000", "0.25",
// "0.000001"), an exponent outside ("1e-7", "1.5e+21"). JSON has no form for infinities or
// NaN: those throw std::domain_error, so a caller never produces a document it cannot read.
void writeDouble(Writer& writer, double value);
// The text writeDouble writes.
QByteArray formatDouble(double value);

void writeString(Writer& writer, const QString& text);
void writeKey(Writer& writer, const char* key);

// Text of a JSON string value (which must be a string).
QString toQString(const rapidjson::Value& value);

QByteArray toByteArray(const rapidjson::StringBuffer& buffer);

} // namespace vellomira::json
